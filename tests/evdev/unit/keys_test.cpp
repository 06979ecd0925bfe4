// Virtual keys to the kernel's key codes: the fixed ones, and letters
// through the session's layout.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "platform/evdev/KeyCodes.h"
#include "platform/evdev/Layout.h"

namespace {

using namespace plat::evdev;

TEST(KeyCodes, FixedKeys) {
  const std::pair<int, int> cases[] = {
      {0x70, KEY_F1},       {0x74, KEY_F5},        {0x87, KEY_F24},         {0xAD, KEY_MUTE},
      {0xAE, KEY_VOLUMEDOWN}, {0xAF, KEY_VOLUMEUP}, {0xB0, KEY_NEXTSONG},    {0xB1, KEY_PREVIOUSSONG},
      {0xB2, KEY_STOPCD},   {0xB3, KEY_PLAYPAUSE}, {0x21, KEY_PAGEUP},      {0x22, KEY_PAGEDOWN},
      {0x24, KEY_HOME},     {0x25, KEY_LEFT},      {0x28, KEY_DOWN},        {0x0D, KEY_ENTER},
      {0x5B, KEY_LEFTMETA}, {0x5C, KEY_RIGHTMETA}, {0x11, KEY_LEFTCTRL},    {0x10, KEY_LEFTSHIFT},
      {0x12, KEY_LEFTALT},  {0x1B, KEY_ESC},       {0x20, KEY_SPACE},       {0x60, KEY_KP0},
      // Letters, digits and codes that name no key have no fixed code.
      {'A', 0},             {'5', 0},              {0x00, 0},               {0xFF, 0},
  };
  for (auto [vk, code] : cases) EXPECT_EQ(FixedKeyCode(static_cast<std::uint8_t>(vk)), code) << std::hex << vk;
}

struct LayoutCase {
  const char* what;
  KeyboardConfig config;
  std::vector<std::pair<char, int>> keys;
  const char* source;
};

TEST(Layout, LettersOnTheFirstLatinLayout) {
  const LayoutCase cases[] = {
      {"US", {"", {"us"}, {""}, ""}, {{'A', KEY_A}, {'Z', KEY_Z}, {'1', KEY_1}, {'M', KEY_M}}, "us"},
      {"AZERTY: A and Q, Z and W swap, M beside L, digits on shift",
       {"pc105", {"fr"}, {""}, ""},
       {{'A', KEY_Q}, {'Q', KEY_A}, {'Z', KEY_W}, {'W', KEY_Z}, {'M', KEY_SEMICOLON}, {'1', KEY_1}, {'0', KEY_0}},
       "fr"},
      {"QWERTZ: Y and Z swap", {"", {"de"}, {"nodeadkeys"}, ""},
       {{'Z', KEY_Y}, {'Y', KEY_Z}, {'A', KEY_A}, {'5', KEY_5}}, "de(nodeadkeys)"},
      {"Russian and US: the US layout", {"", {"ru", "us"}, {"", ""}, "grp:alt_shift_toggle"},
       {{'A', KEY_A}, {'Z', KEY_Z}, {'Q', KEY_Q}}, "us"},
      {"Russian and French: the French layout", {"", {"ru", "fr"}, {"", ""}, ""}, {{'A', KEY_Q}}, "fr"},
      {"Russian alone: the US positions", {"", {"ru"}, {""}, ""}, {{'A', KEY_A}, {'Z', KEY_Z}, {'1', KEY_1}}, ""},
  };
  for (const LayoutCase& c : cases) {
    auto keys = LetterKeys::Compile(c.config);
    ASSERT_TRUE(keys) << c.what;
    EXPECT_EQ(keys->Source(), c.source) << c.what;
    for (auto [ch, code] : c.keys) EXPECT_EQ(keys->KeyFor(static_cast<std::uint8_t>(ch)), code) << c.what << ": " << ch;
  }
  EXPECT_FALSE(LetterKeys::Compile({"", {"no-such-layout"}, {""}, ""})) << "a layout that does not exist";
  EXPECT_EQ(LetterKeys().KeyFor('Y'), KEY_Y);
}

}  // namespace
