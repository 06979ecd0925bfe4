// The desktop backend's pure pieces: texts for display, command words and
// virtual keys.
#include <gtest/gtest.h>
// After gtest: X.h's macros (None) would break it; keysyms alone do not.
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/x11/CommandWords.h"
#include "platform/x11/DisplayText.h"
#include "platform/x11/VirtualKeys.h"

namespace plat::x11 {
namespace {

TEST(DisplayText, Utf8StaysAndAnythingElseIsCodePage1251) {
  struct Case {
    std::string bytes, shown;
  } cases[] = {
      {"ZEMRO2 (QX-7/T)", "ZEMRO2 (QX-7/T)"},
      {"\xC2\xFB\xF5\xEE\xE4", "Выход"},                  // 1251
      {"Выход", "Выход"},                                  // UTF-8 as written on Linux
      {"Ctrl+\xC0", "Ctrl+А"},                            // key character 0xC0
      {"\xA8\xB8\xB9\x88\x98", "Ёё№€\xC2\x98"},           // the upper half's odd ones
      {"\xC3\xA9t\xE9", "Г©tй"},                          // one bad sequence: the whole text is 1251
      {"\xC0\x80", "А\xD0\x82"},                          // an overlong NUL is no UTF-8
      {"\xED\xA0\x80", "н\xC2\xA0\xD0\x82"},               // nor is a surrogate
      {"\xF4\x90\x80\x80", "ф\xD1\x92\xD0\x82\xD0\x82"},  // nor anything above U+10FFFF
      {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},           // four bytes are fine
      {"\xE2\x82", "в‚"},                                 // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayUtf8(c.bytes), c.shown) << c.bytes;
}

TEST(CommandWords, PosixQuotingWithoutAShell) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* line;
    std::optional<Words> words;
  } cases[] = {
      {"xdg-open http://example.org", Words{"xdg-open", "http://example.org"}},
      {"  vlc\t--fullscreen  \n", Words{"vlc", "--fullscreen"}},
      {"\"/opt/My Player/player\" --play", Words{"/opt/My Player/player", "--play"}},
      {"sh -c 'echo $HOME | wc'", Words{"sh", "-c", "echo $HOME | wc"}},
      {"a\\ b c\\\\d", Words{"a b", "c\\d"}},
      {"\"x \\\"y\\\" \\$z \\a\"", Words{"x \"y\" $z \\a"}},
      {"pre'mid'\"post\" ''", Words{"premidpost", ""}},
      {"$HOME ~ * `id`", Words{"$HOME", "~", "*", "`id`"}},
      {"one\\\ntwo", Words{"onetwo"}},
      {"", Words{}},
      {"   ", Words{}},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"trailing\\", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandWords(c.line), c.words) << c.line;
}

TEST(VirtualKeys, KeysymsOfTheKeysASlotCanType) {
  struct Case {
    int vk;
    unsigned long keysym;
  } cases[] = {
      {0x41, XK_a},          {0x5A, XK_z},           {0x30, XK_0},
      {0x39, XK_9},          {0x70, XK_F1},          {0x87, XK_F24},
      {0x21, XK_Prior},      {0x22, XK_Next},        {0x0D, XK_Return},
      {0x25, XK_Left},       {0x60, XK_KP_0},        {0x11, XK_Control_L},
      {0x10, XK_Shift_L},    {0x12, XK_Alt_L},       {0x5B, XK_Super_L},
      {0x5C, XK_Super_R},    {0x5D, XK_Menu},        {0xAD, XF86XK_AudioMute},
      {0xAE, XF86XK_AudioLowerVolume}, {0xAF, XF86XK_AudioRaiseVolume},
      {0xB0, XF86XK_AudioNext},        {0xB1, XF86XK_AudioPrev},
      {0xB2, XF86XK_AudioStop},        {0xB3, XF86XK_AudioPlay},
      {0xBA, XK_semicolon},  {0xC0, XK_grave},       {0x00, 0},
      {0x07, 0},      {0xFF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(KeysymForVirtualKey(c.vk), c.keysym) << std::hex << c.vk;
}

TEST(VirtualKeys, TheReceiversKeysOnAPcKeyboard) {
  EXPECT_EQ(PcKeycodeForVirtualKey('A'), 38u);
  EXPECT_EQ(PcKeycodeForVirtualKey('Q'), 24u);
  EXPECT_EQ(PcKeycodeForVirtualKey('V'), 55u);
  EXPECT_EQ(PcKeycodeForVirtualKey('1'), 10u);
  EXPECT_EQ(PcKeycodeForVirtualKey('0'), 19u);
  EXPECT_EQ(PcKeycodeForVirtualKey(0x70), 0u);
}

}  // namespace
}  // namespace plat::x11
