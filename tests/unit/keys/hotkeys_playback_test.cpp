#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "keys/HotKeys.h"
#include "keys/Playback.h"

namespace {

using plat::KeyTransition;

TEST(HotKeyTable, SlotsAndShortCutsMatchTheReceiver) {
  struct Case {
    std::int32_t slot;
    std::int32_t shortCut;
  } cases[] = {
      {0, 0xE041},  {4, 0xE045},  {5, 0xE031},  {13, 0xE039}, {14, 0xE046},
      {15, 0xE030}, {16, 0xE047}, {31, 0xE056},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys::SlotToShortCut(c.slot), c.shortCut) << c.slot;
    EXPECT_EQ(keys::ShortCutToSlot(c.shortCut), c.slot) << std::hex << c.shortCut;
  }
  for (std::int32_t slot : {-1, 32, 1000, -2147483647 - 1}) EXPECT_EQ(keys::SlotToShortCut(slot), 0);
  for (std::int32_t value : {0xE057, 0x0041, 0xE02F, 0, -1, 0x1E041, 0xC041})
    EXPECT_EQ(keys::ShortCutToSlot(value), -1) << std::hex << value;
}

TEST(HotKeyTable, IsAOneToOneMapOverAllSlots) {
  for (std::int32_t slot = 0; slot < 32; ++slot) {
    const std::int32_t sc = keys::SlotToShortCut(slot);
    EXPECT_EQ(sc & 0xFF00, 0xE000);
    EXPECT_EQ(keys::ShortCutToSlot(sc), slot);
  }
}

TEST(HoldOff, NeverZeroNeverWeeks) {
  EXPECT_EQ(keys::HoldOffInterval(150), 150u);
  EXPECT_EQ(keys::HoldOffInterval(1), 1u);
  EXPECT_EQ(keys::HoldOffInterval(0), 1u);
  EXPECT_EQ(keys::HoldOffInterval(-1), 1u);
  EXPECT_EQ(keys::HoldOffInterval(-2147483647 - 1), 1u);
  EXPECT_EQ(keys::HoldOffInterval(2147483647), 2147483647u);
}

TEST(TrayImage, ByKindOfAction) {
  EXPECT_EQ(keys::TrayImageFor(0x41, false), 2);
  EXPECT_EQ(keys::TrayImageFor(0, true), 3);
  EXPECT_EQ(keys::TrayImageFor(0x41, true), 4);
  EXPECT_EQ(keys::TrayImageFor(-1, true), 4);
}

// The playback table: rows in order, each with the modifier it depends on.
enum Mod { kAlways = -1, kCtrl = 0, kShift = 1, kAlt = 2, kWin = 3 };
struct Row {
  Mod condition;
  int vk;  // -1: the low byte of KEY
  std::uint8_t scan;
  bool up;
};
const Row kTable[] = {
    {kCtrl, 0x11, 0x1D, false},  {kShift, 0x10, 0x2A, false}, {kAlt, 0x12, 0x38, false},
    {kWin, 0x5B, 0, false},      {kAlways, -1, 0, false},     {kAlways, -1, 0, true},
    {kWin, 0x5B, 0, true},       {kAlt, 0x12, 0xB8, true},    {kShift, 0x10, 0xAA, true},
    {kCtrl, 0x11, 0x9D, true},
};

TEST(Playback, TransitionsFollowTheTableForEveryModifierSetAndKey) {
  for (std::int32_t key : {0, 0x41, 0x70, 256, -1}) {
    for (int mods = 0; mods < 16; ++mods) {
      const bool flag[4] = {(mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0, (mods & 8) != 0};
      std::vector<KeyTransition> expected;
      if (key != 0) {
        for (const Row& row : kTable) {
          if (row.condition != kAlways && !flag[row.condition]) continue;
          const auto vk = static_cast<std::uint8_t>(row.vk < 0 ? (key & 0xFF) : row.vk);
          expected.push_back({vk, row.scan, row.up});
        }
      }
      EXPECT_EQ(keys::SlotTransitions(flag[kCtrl], flag[kShift], flag[kAlt], flag[kWin], key), expected)
          << "key " << key << " mods " << mods;
    }
  }
}

TEST(Playback, AllFourModifiersGiveTenTransitions) {
  const std::vector<KeyTransition> expected = {
      {0x11, 0x1D, false}, {0x10, 0x2A, false}, {0x12, 0x38, false}, {0x5B, 0, false},
      {0x41, 0, false},    {0x41, 0, true},     {0x5B, 0, true},     {0x12, 0xB8, true},
      {0x10, 0xAA, true},  {0x11, 0x9D, true},
  };
  EXPECT_EQ(keys::SlotTransitions(true, true, true, true, 0x41), expected);
}

TEST(StatusTexts, KeyCharactersAndWordOrder) {
  struct Case {
    bool win, ctrl, alt, shift;
    std::int32_t key;
    const char* typed;
  } cases[] = {
      {true, true, true, true, 0x41, "Win+Ctrl+Alt+Shift+A"},
      {false, false, false, false, 0x42, "B"},
      {false, true, false, false, 0x70, "Ctrl+p"},          // F1 is not named
      {false, false, false, false, 0xC0, "\xC0"},           // Cyrillic capital A in 1251
      {false, true, false, true, 256, "Ctrl+Shift+"},       // low byte 0: no character
      {false, false, false, false, 256, ""},
      {false, false, false, false, 0, ""},
      {false, false, true, false, -1, "Alt+\xFF"},
      {false, false, false, false, 0x141, "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys::TypedKeyText(c.win, c.ctrl, c.alt, c.shift, c.key), c.typed) << c.key;
  }
  EXPECT_EQ(keys::ReceivedKeyText(0xE042), "Ctrl+Alt+Shift+B");
  EXPECT_EQ(keys::ReceivedKeyText(0xE037), "Ctrl+Alt+Shift+7");
  EXPECT_EQ(keys::KeyChar(0x0D), "\r");
}

}  // namespace
