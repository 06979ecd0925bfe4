/*
 * Checks the path of a received hot key from its code to what is played and shown. The code maps
 * to one of 32 slots, DispatchHotKey decides whether the key passes and which hold-off and tray
 * image follow, and PlaySlot turns the slot into key transitions, a command and status texts. Each
 * test builds its own inputs, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "keys/Dispatch.h"
#include "keys/HotKeys.h"
#include "keys/Playback.h"

namespace {

using plat::KeyTransition;

// The low byte is the character's code, but the slots do not follow its order. The samples sit
// where the order breaks: E at 4 is followed by 1 at 5, and 9 at 13 by F, 0 and G.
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
  // Near misses among these: 0xE057 is one past the last short cut, 0xE02F one below the digit 0,
  // 0xC041 lacks a modifier bit, and 0x1E041 has a bit that narrowing to 16 bits would lose.
  for (std::int32_t value : {0xE057, 0x0041, 0xE02F, 0, -1, 0x1E041, 0xC041})
    EXPECT_EQ(keys::ShortCutToSlot(value), -1) << std::hex << value;
}

// Two slots with the same short cut could not both come back from ShortCutToSlot, so the round
// trip rules out duplicates.
TEST(HotKeyTable, IsAOneToOneMapOverAllSlots) {
  for (std::int32_t slot = 0; slot < 32; ++slot) {
    const std::int32_t sc = keys::SlotToShortCut(slot);
    EXPECT_EQ(sc & 0xFF00, 0xE000);
    EXPECT_EQ(keys::ShortCutToSlot(sc), slot);
  }
}

// A negative delay taken as unsigned would be huge, -1 giving 4294967295 ms or about seven weeks,
// so values below 1 become 1.
TEST(HoldOff, NeverZeroNeverWeeks) {
  EXPECT_EQ(keys::HoldOffInterval(150), 150u);
  EXPECT_EQ(keys::HoldOffInterval(1), 1u);
  EXPECT_EQ(keys::HoldOffInterval(0), 1u);
  EXPECT_EQ(keys::HoldOffInterval(-1), 1u);
  EXPECT_EQ(keys::HoldOffInterval(-2147483647 - 1), 1u);
  EXPECT_EQ(keys::HoldOffInterval(2147483647), 2147483647u);
}

// A key map with one slot of each kind; the other slots are empty.
keys::KeyMap SampleMap() {
  keys::KeyMap map;
  map.KEY[0] = 0x41;  // A: a key only
  map.DELAY[0] = 150;
  map.EXEC[1] = "calc.exe";  // B: a command only
  map.DELAY[1] = 3000;
  map.KEY[2] = 0xB3;  // C: both
  map.EXEC[2] = "player.exe";
  map.DELAY[2] = -1;
  return map;
}

// The gate comes before the slot: a dropped key leaves no recorded hot key, while W passes and is
// recorded although no slot has it. The tray image is 2 for a key, 3 for a command and 4 for both.
TEST(Dispatch, TheGateTheSlotTheHoldOffAndTheTrayImage) {
  using Outcome = keys::Dispatch::Outcome;
  const keys::KeyMap map = SampleMap();
  struct Case {
    const char* name;
    bool pending, holdOff;
    std::int32_t hotKey;
    Outcome outcome;
    std::int32_t slot;
    std::uint32_t holdOffMs;
    int trayImage;
  } cases[] = {
      {"key only", false, false, 0xE041, Outcome::Accepted, 0, 150, 2},
      {"command only", false, false, 0xE042, Outcome::Accepted, 1, 3000, 3},
      {"key and command, negative delay", false, false, 0xE043, Outcome::Accepted, 2, 1, 4},
      {"playback pending", true, false, 0xE041, Outcome::Dropped, -1, 0, 0},
      {"hold-off running", false, true, 0xE041, Outcome::Dropped, -1, 0, 0},
      {"both running", true, true, 0xE041, Outcome::Dropped, -1, 0, 0},
      {"no slot: W", false, false, 0xE057, Outcome::NoSlot, -1, 0, 0},
  };
  for (const auto& c : cases) {
    const keys::Dispatch d = keys::DispatchHotKey(c.pending, c.holdOff, c.hotKey, map);
    EXPECT_EQ(d.outcome, c.outcome) << c.name;
    EXPECT_EQ(d.slot, c.slot) << c.name;
    EXPECT_EQ(d.holdOffMs, c.holdOffMs) << c.name;
    EXPECT_EQ(d.trayImage, c.trayImage) << c.name;
    // The received hot key is recorded exactly when the gate lets it pass.
    EXPECT_EQ(d.receivedHotKey, c.outcome == Outcome::Dropped ? 0 : c.hotKey) << c.name;
  }
}

// Each key or modifier counts twice, down and up, so Win+D gives 4. KEY 0 sends nothing, not even
// the Ctrl set with it, though the text still shows Ctrl+. KEY 256 is not 0, so with Ctrl and Alt
// it gives 6, yet it adds no character.
TEST(Playback, WhatASlotPlaysAndShows) {
  struct Case {
    const char* name;
    bool ctrl, alt, shift, win;
    std::int32_t key;
    const char* exec;
    std::int32_t received;
    std::size_t transitions;
    keys::EditView typed;
    const char* receivedText;
    keys::EditView launched;
  } cases[] = {
      {"default map, B", false, false, false, false, 0x42, "", 0xE042, 2, {true, "B"}, "Ctrl+Alt+Shift+B", {false, ""}},
      {"command only, modifiers set", true, false, false, false, 0, "\"C:\\Tools\\p.exe\" /next", 0xE043, 0,
       {false, "Ctrl+"}, "Ctrl+Alt+Shift+C", {true, "\"C:\\Tools\\p.exe\" /next"}},
      {"key and command", false, false, false, true, 0x44, "notepad.exe", 0xE031, 4, {true, "Win+D"},
       "Ctrl+Alt+Shift+1", {true, "notepad.exe"}},
      {"KEY 256 counts as a key", true, true, false, false, 256, "", 0xE041, 6, {true, "Ctrl+Alt+"},
       "Ctrl+Alt+Shift+A", {false, ""}},
      {"F1 shows as p", true, false, false, false, 0x70, "", 0xE037, 4, {true, "Ctrl+p"}, "Ctrl+Alt+Shift+7",
       {false, ""}},
  };
  for (const auto& c : cases) {
    const std::string exec = c.exec;
    const keys::KeySlot slot{c.ctrl, c.alt, c.shift, c.win, c.key, 150, exec};
    const keys::SlotPlayback play = keys::PlaySlot(slot, c.received);
    EXPECT_EQ(play.keys.size(), c.transitions) << c.name;
    EXPECT_EQ(play.command, exec) << c.name;
    EXPECT_EQ(play.typed, c.typed) << c.name;
    EXPECT_EQ(play.received, c.receivedText) << c.name;
    EXPECT_EQ(play.launched, c.launched) << c.name;
  }
}

// Modifiers go down before the key and come up after it in reverse order, so they are held for the
// whole keystroke. For Ctrl, Shift and Alt the release carries the scan code plus 0x80: 0x1D
// becomes 0x9D.
TEST(Playback, AllFourModifiersGiveTenTransitions) {
  const std::vector<KeyTransition> expected = {
      {0x11, 0x1D, false}, {0x10, 0x2A, false}, {0x12, 0x38, false}, {0x5B, 0, false},
      {0x41, 0, false},    {0x41, 0, true},     {0x5B, 0, true},     {0x12, 0xB8, true},
      {0x10, 0xAA, true},  {0x11, 0x9D, true},
  };
  EXPECT_EQ(keys::SlotTransitions(true, true, true, true, 0x41), expected);
}

// Only the low byte of the key chooses the character: 0x141 shows as A, 256 as nothing. The words
// run Win, Ctrl, Alt, Shift, which is not the order in which SlotTransitions presses them.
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
