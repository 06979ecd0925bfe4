// The remote's chords in a device's event stream, as a receiver and as a
// plain keyboard send them.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

#include "platform/evdev/Chords.h"

namespace {

using plat::HotKeyPhase;
using plat::evdev::ChordEvent;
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
      {"auto-repeat of a held button is no new press",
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
      if (auto chord = r.Feed(e.type, e.code, e.value); chord && chord->phase == HotKeyPhase::Press)
        got.push_back(chord->chord);
    EXPECT_EQ(got, c.chords) << c.what;
  }
}

// A held button: its press, the kernel's repeats and its release, whatever
// the modifiers do meanwhile.
TEST(Chords, PhasesOfAHeldButton) {
  constexpr TShortCut B = kCAS | 'B', C = kCAS | 'C';
  const auto P = HotKeyPhase::Press, R = HotKeyPhase::Repeat, U = HotKeyPhase::Release;
  struct PhaseCase {
    const char* what;
    std::vector<std::vector<Ev>> parts;
    std::vector<ChordEvent> events;
  };
  const auto cas = Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT});
  const PhaseCase cases[] = {
      {"press, repeats, release", {cas, Down({KEY_B}), {Key(KEY_B, 2), kSyn, Key(KEY_B, 2), kSyn, Key(KEY_B, 0), kSyn}},
       {{B, P}, {B, R}, {B, R}, {B, U}}},
      {"the modifiers let go of first: the letter's release still ends it",
       {cas, Down({KEY_B}), {Key(KEY_LEFTCTRL, 0), Key(KEY_B, 2), Key(KEY_B, 0), kSyn}}, {{B, P}, {B, R}, {B, U}}},
      {"a repeat whose press went unseen counts as held", {cas, {Key(KEY_B, 2), kSyn, Key(KEY_B, 0), kSyn}},
       {{B, R}, {B, U}}},
      {"repeats and releases of other keys say nothing",
       {cas, Down({KEY_B}), {Key(KEY_LEFTSHIFT, 2), Key(KEY_F5, 1), Key(KEY_F5, 2), Key(KEY_F5, 0), Key(KEY_LEFTALT, 0)}},
       {{B, P}}},
      {"two buttons at once each come up", {cas, Down({KEY_B, KEY_C}), {Key(KEY_C, 2), Key(KEY_B, 0), Key(KEY_C, 0)}},
       {{B, P}, {C, P}, {C, R}, {B, U}, {C, U}}},
  };
  for (const PhaseCase& c : cases) {
    ChordRecogniser r;
    std::vector<ChordEvent> got;
    for (const Ev& e : Cat(c.parts))
      if (auto event = r.Feed(e.type, e.code, e.value)) got.push_back(*event);
    EXPECT_EQ(got, c.events) << c.what;
  }
}

// A held chord whose release was lost comes up when the device says so or goes.
TEST(Chords, LostReleases) {
  constexpr TShortCut B = kCAS | 'B';
  ChordRecogniser r;
  for (const Ev& e : Down({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_B})) r.Feed(e.type, e.code, e.value);
  EXPECT_TRUE(r.Resync({KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_B}).empty());
  EXPECT_EQ(r.Resync({KEY_LEFTCTRL}), (std::vector<ChordEvent>{{B, HotKeyPhase::Release}}));
  for (const Ev& e : Down({KEY_LEFTALT, KEY_LEFTSHIFT, KEY_B})) r.Feed(e.type, e.code, e.value);
  EXPECT_EQ(r.Reset(), (std::vector<ChordEvent>{{B, HotKeyPhase::Release}}));
  EXPECT_TRUE(r.Reset().empty());
}

TEST(Chords, ResyncTakesTheDevicesState) {
  ChordRecogniser r;
  r.Feed(EV_KEY, KEY_LEFTCTRL, 1);
  r.Feed(EV_SYN, SYN_DROPPED, 0);
  r.Resync({KEY_LEFTCTRL, KEY_LEFTALT, KEY_RIGHTSHIFT});
  EXPECT_TRUE(r.ModifiersHeld());
  EXPECT_EQ(r.Feed(EV_KEY, KEY_V, 1), (std::optional<ChordEvent>({kCAS | 'V', HotKeyPhase::Press})));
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
