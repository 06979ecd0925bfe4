// The desktop backend's pure pieces: virtual keys.
#include <gtest/gtest.h>
// After gtest: X.h's macros (None) would break it; keysyms alone do not.
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "platform/x11/VirtualKeys.h"

namespace plat::x11 {
namespace {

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

TEST(VirtualKeys, WhatTheEditorRecordsOfAPressedKey) {
  const std::vector<unsigned long> us = {XK_1};  // the plain keysym of the key, one layout
  struct Case {
    unsigned keycode;
    unsigned long keysym;
    std::vector<unsigned long> plain;
    int vk;
  } cases[] = {
      {38, XK_a, {XK_a}, 'A'},
      {38, XK_A, {XK_a}, 'A'},                        // with Shift
      {10, XK_exclam, us, '1'},                       // Shift+1: the key, not the sign
      {38, XK_Cyrillic_ef, {XK_Cyrillic_ef, XK_a}, 'A'},  // a Russian group in front, Latin behind
      {38, XK_Cyrillic_ef, {XK_Cyrillic_ef}, 'A'},    // a Russian-only layout: the key's place
      {87, XK_KP_1, {XK_KP_End}, 0x61},               // the keypad with NumLock on
      {87, XK_KP_End, {XK_KP_End}, 0},                // and off: no code of its own
      {133, XK_Super_L, {XK_Super_L}, 0x5B},
      {172, XF86XK_AudioPlay, {XF86XK_AudioPlay}, 0xB3},
      {50, XK_Shift_L, {XK_Shift_L}, 0xA0},
      {62, XK_Shift_R, {XK_Shift_R}, 0xA1},
      {37, XK_Control_L, {XK_Control_L}, 0xA2},
      {64, XK_Alt_L, {XK_Alt_L}, 0xA4},
      {107, XK_Print, {XK_Print}, 0x2C},
      {23, XK_ISO_Left_Tab, {XK_Tab}, 0x09},          // Shift+Tab
      {71, XK_F5, {XK_F5}, 0x74},
      {92, XK_ISO_Level3_Shift, {XK_ISO_Level3_Shift}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VirtualKeyForKey(c.keycode, c.keysym, c.plain), c.vk) << std::hex << c.keysym;
}

}  // namespace
}  // namespace plat::x11
