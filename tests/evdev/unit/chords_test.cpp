// The remote's chords in a device's event stream, as a receiver and as a
// plain keyboard send them.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

#include "platform/evdev/Chords.h"

namespace {

using plat::evdev::ChordRecogniser;
using plat::TShortCut;

struct Ev {
  std::uint16_t type, code;
  std::int32_t value;
};
Ev Key(std::uint16_t code, int value) { return {EV_KEY, code, value}; }
Ev Scan(int value) { return {EV_MSC, MSC_SCAN, value}; }
const Ev kSyn{EV_SYN, SYN_REPORT, 0};
const Ev kDropped{EV_SYN, SYN_DROPPED, 0};

constexpr TShortCut kCAS = plat::kShortCutCtrl | plat::kShortCutAlt | plat::kShortCutShift;

std::vector<Ev> Down(std::initializer_list<std::uint16_t> codes) {
  std::vector<Ev> out;
  for (auto c : codes) out.insert(out.end(), {Scan(c), Key(c, 1), kSyn});
  return out;
}

struct Case {
  const char* what;
  std::vector<std::vector<Ev>> parts;
  std::vector<TShortCut> chords;
};

std::vector<Ev> Cat(const std::vector<std::vector<Ev>>& parts) {
  std::vector<Ev> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Chords, TableOfStreams) {
  const Case cases[] = {
      {"left modifiers and a letter, as the receiver sends it",
       {Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_A})}, {TShortCut(kCAS | 'A')}},
      {"right modifiers count too", {Down({KEY_RIGHTCTRL, KEY_RIGHTALT, KEY_RIGHTSHIFT, KEY_7})}, {TShortCut(kCAS | '7')}},
      {"mixed sides", {Down({KEY_LEFTCTRL, KEY_RIGHTALT, KEY_LEFTSHIFT, KEY_0})}, {TShortCut(kCAS | '0')}},
      {"Ctrl+Alt without Shift is no chord", {Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_A})}, {}},
      {"with the Windows key held it is another combination",
       {Down({KEY_LEFTMETA, KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_A})}, {}},
      {"a key that is no letter or digit", {Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_F5})}, {}},
      {"auto-repeat of a held button plays once",
       {Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_B}), {Key(KEY_B, 2), kSyn, Key(KEY_B, 2), kSyn}},
       {TShortCut(kCAS | 'B')}},
      {"two buttons in a row, the modifiers held",
       {Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_C}), {Key(KEY_C, 0), kSyn}, Down({KEY_D})},
       {TShortCut(kCAS | 'C'), TShortCut(kCAS | 'D')}},
      {"a modifier let go of ends the chord",
       {Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT}), {Key(KEY_LEFTALT, 0), kSyn}, Down({KEY_E})}, {}},
      {"events lost: nothing until the next report, then the releases tell",
       {Down({KEY_LEFTCTRL, KEY_LEFTALT}), {kDropped, Key(KEY_LEFTSHIFT, 1), Key(KEY_F, 1), kSyn}, Down({KEY_G})},
       {}},
      {"after the loss the stream counts again",
       {{kDropped, Key(KEY_A, 1), kSyn}, Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_H})}, {TShortCut(kCAS | 'H')}},
  };
  for (const Case& c : cases) {
    ChordRecogniser r;
    std::vector<TShortCut> got;
    for (const Ev& e : Cat(c.parts))
      if (auto chord = r.Feed(e.type, e.code, e.value)) got.push_back(*chord);
    EXPECT_EQ(got, c.chords) << c.what;
  }
}

TEST(Chords, ResyncTakesTheDevicesState) {
  ChordRecogniser r;
  r.Feed(EV_KEY, KEY_LEFTCTRL, 1);
  r.Feed(EV_SYN, SYN_DROPPED, 0);
  r.Resync({KEY_LEFTCTRL, KEY_LEFTALT, KEY_RIGHTSHIFT});
  EXPECT_TRUE(r.ModifiersHeld());
  EXPECT_EQ(r.Feed(EV_KEY, KEY_V, 1), std::optional<TShortCut>(kCAS | 'V'));
  r.Reset();
  EXPECT_FALSE(r.ModifiersHeld());
  EXPECT_EQ(r.Feed(EV_KEY, KEY_V, 1), std::nullopt);
}

TEST(Chords, PositionsOfTheUsKeyboard) {
  EXPECT_EQ(plat::evdev::VirtualKeyOfPosition(KEY_Q), 'Q');
  EXPECT_EQ(plat::evdev::VirtualKeyOfPosition(KEY_Z), 'Z');
  EXPECT_EQ(plat::evdev::VirtualKeyOfPosition(KEY_1), '1');
  EXPECT_EQ(plat::evdev::VirtualKeyOfPosition(KEY_0), '0');
  EXPECT_EQ(plat::evdev::VirtualKeyOfPosition(KEY_SEMICOLON), 0);
  EXPECT_EQ(plat::evdev::VirtualKeyOfPosition(KEY_F1), 0);
}

}  // namespace
