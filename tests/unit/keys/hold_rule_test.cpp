// The rule of a held button, driven as a backend drives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "keys/HoldRule.h"

namespace {

using keys::HoldMode;
using keys::HoldPlay;

// Near these ends of the 64-bit clock, adding LONG_MS to kLast - 100 or subtracting kFirst from
// kLast does not fit the signed type, so the cases that use them pin down the answer there.
constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min();

// Wake stands in an event list for wakes that Drive does not make itself, such as early, late or
// unasked ones.
enum class Ev { Press, Repeat, Release, Wake };

struct Event {
  Ev ev;
  std::int64_t time;
};

struct Play {
  HoldPlay play;
  std::int64_t time;
  bool operator==(const Play& o) const { return play == o.play && time == o.time; }
};

// GoogleTest prints a failed comparison through this, for example as long@600. The array is
// indexed by the enumerator's number, so it must follow the order of HoldPlay, and a value added
// there needs a name here.
std::ostream& operator<<(std::ostream& out, const Play& p) {
  const char* names[] = {"none", "first", "long"};
  return out << names[static_cast<int>(p.play)] << "@" << p.time;
}

// The kernel's auto-repeat: the press, a repeat every 33 ms from 250 ms on,
// the release at `releaseAt`; all from `at`.
std::vector<Event> Held(std::int64_t at, std::int64_t releaseAt) {
  std::vector<Event> events = {{Ev::Press, at}};
  // The bound is strict, so no repeat falls on the release: Held(0, 1000) repeats at 250, 283 and
  // so on to 976, and a short hold such as Held(0, 200) has no repeat at all.
  for (std::int64_t t = at + 250; t < releaseAt; t += 33) events.push_back({Ev::Repeat, t});
  events.push_back({Ev::Release, releaseAt});
  return events;
}

// Nothing is sorted here, so the caller keeps the times in order. A braced first argument, as in
// Then({0}, Every(...)), gives the compiler no T, which then comes from b alone.
template <typename T>
std::vector<T> Then(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Times from `from` to `to` in steps of `step`.
std::vector<std::int64_t> Every(std::int64_t from, std::int64_t step, std::int64_t to) {
  std::vector<std::int64_t> times;
  // `to` is included only if a step lands on it: Every(250, 33, 999) ends at 976. A step of 0
  // would never end the loop.
  for (std::int64_t t = from; t <= to; t += step) times.push_back(t);
  return times;
}

std::vector<Play> Firsts(const std::vector<std::int64_t>& times) {
  std::vector<Play> plays;
  for (std::int64_t t : times) plays.push_back({HoldPlay::First, t});
  return plays;
}

// The long-press values are filled in here too. Drive reports a wake asked for in this mode, so a
// rule that acted on them would be caught.
keys::HoldSetting Repeating(std::uint32_t holdOffMs) { return {HoldMode::Repeat, holdOffMs, 600, true}; }
keys::HoldSetting Once() { return {HoldMode::Once, 150, 600, true}; }
keys::HoldSetting Long(std::int32_t longMs = 600, bool longDoes = true) {
  return {HoldMode::Long, 150, longMs, longDoes};
}

struct Case {
  const char* name;
  keys::HoldSetting setting;
  std::vector<Event> events;
  // The backend calls Wake at each time the rule names, before the next
  // event; false: a backend that never wakes the rule.
  bool wakes;
  std::vector<Play> plays;
};

// Runs the events and returns what played when; checks on the way that
// the rule asks for a wake only while a long press is open.
std::vector<Play> Drive(const Case& c) {
  keys::HoldRule rule(c.setting);
  std::vector<Play> plays;
  std::optional<std::int64_t> wakeAt;
  // Only a press opens a long press again after the long action played.
  auto take = [&](const keys::HoldStep& step, std::int64_t time, bool press = false) {
    if (step.play != HoldPlay::None) plays.push_back({step.play, time});
    wakeAt = step.wakeAt;
    // A press while the button is down can do two things in one step: after a missed wake, the
    // press at 2000 plays the long action of the press at 0 and opens a new long press, due at
    // 2600.
    const bool longPlayed = step.play == HoldPlay::Long && !press;
    // rule.Down() is read after the call that made the step, so it tells the state the event left
    // behind: a release that still asks for a wake is reported.
    if (wakeAt && (c.setting.mode != HoldMode::Long || !rule.Down() || longPlayed))
      ADD_FAILURE() << c.name << ": a wake asked for at " << *wakeAt << " after the event at " << time;
  };
  for (const Event& e : c.events) {
    // Due wakes go first, also one due at the same moment as the event: with a press at 0, the
    // long action is recorded at 600 and not at the repeat at 613. A wake still open after the
    // last event is not delivered.
    for (int n = 0; c.wakes && wakeAt && *wakeAt <= e.time; ++n) {
      // A rule that answers each wake with a time already due would keep this loop going for ever,
      // so a fourth due wake before one event is reported and the event itself comes next.
      if (n == 3) {
        ADD_FAILURE() << c.name << ": the rule keeps asking for a wake at " << *wakeAt;
        break;
      }
      const std::int64_t at = *wakeAt;
      take(rule.Wake(at), at);
    }
    switch (e.ev) {
      case Ev::Press: take(rule.Press(e.time), e.time, true); break;
      case Ev::Repeat: take(rule.Repeat(e.time), e.time); break;
      case Ev::Release: take(rule.Release(e.time), e.time); break;
      case Ev::Wake: take(rule.Wake(e.time), e.time); break;
    }
  }
  return plays;
}

// A clock that steps back restarts the hold-off from the lower reading: after a play at 1200 and a
// repeat at 1190, the repeat at 1339 is silent and 1340 plays. In long mode a press at 1000 and a
// repeat at 990 move the wake from 1600 to 1590.
TEST(HoldRule, WhatPlaysWhen) {
  const Play longAt600{HoldPlay::Long, 600};
  // In repeat mode the hold-off runs from the last play, and the next play then waits for a real
  // repeat. With DELAY 150 the repeat at 250 plays, the hold-off ends at 400, and the first repeat
  // after that is at 415.
  const Case cases[] = {
      // HOLD=repeat: the press, then the first repeat after each hold-off.
      {"repeat, kernel repeats, DELAY 150", Repeating(150), Held(0, 1000), true,
       Firsts({0, 250, 415, 580, 745, 910})},
      {"repeat, kernel repeats, DELAY 50", Repeating(50), Held(0, 1000), true,
       Firsts({0, 250, 316, 382, 448, 514, 580, 646, 712, 778, 844, 910, 976})},
      {"repeat, hold-off of 1 ms: every repeat", Repeating(1), Held(0, 1000), true,
       Firsts(Then({0}, Every(250, 33, 999)))},
      {"repeat, the hold-off's last moment and its end", Repeating(150),
       {{Ev::Press, 0}, {Ev::Repeat, 149}, {Ev::Repeat, 150}, {Ev::Repeat, 299}, {Ev::Repeat, 300}}, true,
       Firsts({0, 150, 300})},
      {"repeat, a short press", Repeating(150), {{Ev::Press, 0}, {Ev::Release, 80}}, true, Firsts({0})},
      {"repeat, release ends it; the next press plays at once", Repeating(400),
       {{Ev::Press, 0}, {Ev::Release, 100}, {Ev::Press, 200}, {Ev::Repeat, 450}, {Ev::Repeat, 600}}, true,
       Firsts({0, 200, 600})},
      {"repeat, no wake-ups: a held button waits for its repeats", Repeating(150),
       {{Ev::Press, 0}, {Ev::Wake, 200}, {Ev::Wake, 5000}, {Ev::Release, 6000}}, true, Firsts({0})},

      // HOLD=once: one play per press.
      {"once, kernel repeats", Once(), Held(0, 3000), true, Firsts({0})},
      {"once, a press after the release plays again", Once(), Then(Held(0, 700), Held(800, 1500)), true,
       Firsts({0, 800})},

      // HOLD=long.
      {"long, a short press plays the first action at the release", Long(), {{Ev::Press, 0}, {Ev::Release, 300}},
       true, Firsts({300})},
      {"long, released with the kernel's repeats before LONG_MS", Long(), Held(0, 500), true, Firsts({500})},
      {"long, held: the long action at LONG_MS, once", Long(), Held(0, 3000), true, {longAt600}},
      {"long, held, no wake-ups: at the first repeat after LONG_MS", Long(), Held(0, 3000), false,
       {{HoldPlay::Long, 613}}},
      {"long, released 1 ms before LONG_MS", Long(), {{Ev::Press, 0}, {Ev::Release, 599}}, false, Firsts({599})},
      {"long, released at LONG_MS, no wake-up", Long(), {{Ev::Press, 0}, {Ev::Release, 600}}, false, {longAt600}},
      {"long, wakes too early play nothing", Long(),
       {{Ev::Press, 0}, {Ev::Wake, 300}, {Ev::Wake, 599}, {Ev::Wake, 600}, {Ev::Wake, 601}, {Ev::Release, 900}},
       false, {longAt600}},
      {"long, a late wake plays it then", Long(), {{Ev::Press, 0}, {Ev::Wake, 2000}, {Ev::Release, 2100}}, false,
       {{HoldPlay::Long, 2000}}},
      {"long, LONG_MS 5000", Long(5000),
       Then({{Ev::Press, 0}, {Ev::Release, 4999}}, Held(10000, 16000)), true,
       {{HoldPlay::First, 4999}, {HoldPlay::Long, 15000}}},
      {"long, LONG_MS 100", Long(100), Then({{Ev::Press, 0}, {Ev::Release, 99}}, Held(1000, 1300)), true,
       {{HoldPlay::First, 99}, {HoldPlay::Long, 1100}}},
      {"long, one short and one long press", Long(), Then(Held(0, 200), Held(1000, 2000)), true,
       {{HoldPlay::First, 200}, {HoldPlay::Long, 1600}}},
      {"long, an empty long action: nothing when held, not the first either", Long(600, false),
       Held(0, 3000), true, {}},
      {"long, an empty long action: a short press still plays the first", Long(600, false),
       {{Ev::Press, 0}, {Ev::Release, 300}}, true, Firsts({300})},

      // Events that a backend may get wrong or lose.
      {"repeat, release without press", Repeating(150), {{Ev::Release, 100}, {Ev::Release, 200}}, true, {}},
      {"once, release without press", Once(), {{Ev::Release, 100}}, true, {}},
      {"long, release without press", Long(), {{Ev::Release, 100}, {Ev::Release, 1000}}, true, {}},
      {"repeat, repeats without a press: the first counts as one", Repeating(150),
       {{Ev::Repeat, 500}, {Ev::Repeat, 533}, {Ev::Repeat, 650}}, true, Firsts({500, 650})},
      {"once, repeats without a press", Once(), {{Ev::Repeat, 500}, {Ev::Repeat, 533}, {Ev::Release, 900}}, true,
       Firsts({500})},
      {"long, repeats without a press: LONG_MS from the first", Long(),
       {{Ev::Repeat, 500}, {Ev::Repeat, 533}, {Ev::Release, 1200}}, true, {{HoldPlay::Long, 1100}}},
      {"repeat, a press while down (a lost release)", Repeating(150),
       {{Ev::Press, 0}, {Ev::Press, 40}, {Ev::Repeat, 100}, {Ev::Repeat, 190}}, true, Firsts({0, 40, 190})},
      {"once, a press while down", Once(), {{Ev::Press, 0}, {Ev::Repeat, 300}, {Ev::Press, 1000}}, true,
       Firsts({0, 1000})},
      {"long, a press while down before LONG_MS", Long(), {{Ev::Press, 0}, {Ev::Press, 300}, {Ev::Release, 1000}},
       true, {{HoldPlay::First, 300}, {HoldPlay::Long, 900}}},
      {"long, a press while down after a missed wake", Long(),
       {{Ev::Press, 0}, {Ev::Press, 2000}, {Ev::Release, 2100}}, false,
       {{HoldPlay::Long, 2000}, {HoldPlay::First, 2100}}},
      {"repeat, the clock steps back a little", Repeating(150),
       {{Ev::Press, 1000}, {Ev::Repeat, 1200}, {Ev::Repeat, 1190}, {Ev::Repeat, 1339}, {Ev::Repeat, 1340}}, true,
       Firsts({1000, 1200, 1340})},
      {"long, the clock steps back a little: the wake moves with it", Long(),
       {{Ev::Press, 1000}, {Ev::Repeat, 990}, {Ev::Release, 3000}}, true, {{HoldPlay::Long, 1590}}},
      {"long, a release that steps back is still a short press", Long(), {{Ev::Press, 1000}, {Ev::Release, 995}},
       true, Firsts({995})},
      {"repeat, the clock jumps back by much: it goes on from there", Repeating(150),
       {{Ev::Press, 5000000}, {Ev::Repeat, 5000200}, {Ev::Repeat, 100}, {Ev::Repeat, 249}, {Ev::Repeat, 250}},
       true, Firsts({5000000, 5000200, 250})},
      {"repeat, a huge gap", Repeating(150), {{Ev::Press, 0}, {Ev::Repeat, 1000000000000}}, true,
       Firsts({0, 1000000000000})},
      {"repeat, from the clock's first reading to its last", Repeating(150),
       {{Ev::Press, kFirst}, {Ev::Repeat, kFirst + 149}, {Ev::Repeat, kLast}}, true, Firsts({kFirst, kLast})},
      {"long, a huge gap before the release", Long(), {{Ev::Press, 0}, {Ev::Release, 1000000000000}}, false,
       {{HoldPlay::Long, 1000000000000}}},
      {"long, pressed at the clock's end: the wake is its last reading", Long(),
       {{Ev::Press, kLast - 100}, {Ev::Release, kLast}}, true, {{HoldPlay::Long, kLast}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Drive(c), c.plays) << c.name;
}

// Checks the returned steps themselves, of which Drive keeps only the plays and the latest wake.
// The rule names the same absolute time, 10000 + 750 = 10750, until the long action has played.
TEST(HoldRule, AsksForTheWakeAtLongMs) {
  keys::HoldRule rule(Long(750));
  EXPECT_EQ(rule.Press(10000), (keys::HoldStep{HoldPlay::None, 10750}));
  EXPECT_EQ(rule.Repeat(10250), (keys::HoldStep{HoldPlay::None, 10750}));
  // An early wake plays nothing and must name the time again, because a backend like Drive keeps
  // only the latest answer.
  EXPECT_EQ(rule.Wake(10700), (keys::HoldStep{HoldPlay::None, 10750}));
  EXPECT_EQ(rule.Wake(10750), (keys::HoldStep{HoldPlay::Long, std::nullopt}));
  EXPECT_EQ(rule.Repeat(10783), (keys::HoldStep{}));
  // The long action has already played for this press, so the release must not play the first one
  // as well.
  EXPECT_EQ(rule.Release(11000), (keys::HoldStep{}));
  EXPECT_FALSE(rule.Down());
}

}  // namespace
