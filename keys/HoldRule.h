// What one held button of the remote plays, worked out as data: the rule
// of its slot's HOLD, fed with the button's press, repeats and release and
// with the wake-ups that the rule asks for.
//
// Each input backend keeps one HoldRule per claimed button and reports
// to it:
//   Press    the button went down (the first hot key of a hold);
//   Repeat   it is still down (the keyboard's or the kernel's auto-repeat);
//   Release  it came up. A backend reports a release whenever it knows one,
//            from an up event, from a query of the key's state or from the
//            end of the repeats: the Windows hot keys, for one, never say
//            that a button came up, and a HOLD=long slot then plays its
//            first action only when the backend reports the release;
//   Wake     the time that the last answer's wakeAt named has come; each
//            answer replaces the time before, and an early or extra Wake
//            plays nothing.
// Times are milliseconds of one clock that runs forward; a clock of 32 bits
// is widened before it is given. A step back of the clock counts as no time
// at all, and the rule goes on from the new reading.
//
// Each answer names what to play at once (at most one action) and when to
// call Wake next. Every event of the button goes to its rule, also while
// the dispatcher is busy: the 150 ms until the keys are typed, the tray
// image and the hold-off across all buttons stay with the dispatcher, which
// may still drop a play that another button's hold-off covers.
#pragma once

#include <cstdint>
#include <optional>

#include "keys/KeyMap.h"

namespace keys {

// What a HoldRule plays: nothing, the slot's own action, or its long action.
enum class HoldPlay { None, First, Long };

struct HoldStep {
  HoldPlay play = HoldPlay::None;
  // The time at which the rule wants a Wake; none while it waits for the
  // button alone.
  std::optional<std::int64_t> wakeAt;
  bool operator==(const HoldStep& o) const { return play == o.play && wakeAt == o.wakeAt; }
};

// The part of a slot that the rule needs.
struct HoldSetting {
  HoldMode mode = HoldMode::Repeat;
  std::uint32_t holdOffMs = 1;        // the pace of a repeating button: HoldOffInterval(DELAY)
  std::int32_t longMs = kDefaultLongMs;
  bool longDoes = false;              // the long action types a key or starts a command
};

HoldSetting HoldSettingOf(const KeyMap& map, int slot);

// HOLD=repeat: plays at the press, and again at the first repeat at or
//   after the end of the hold-off that the last play began; the repeats
//   before it are dropped.
// HOLD=once: plays at the press; repeats play nothing.
// HOLD=long: plays nothing at the press. Released before LONG_MS, it plays
//   the first action at the release; held to LONG_MS, the long action,
//   once, at the first Wake, repeat or release at or after that time, and
//   nothing more until the release.
// In every mode a repeat without a press (the press was lost, or came
// before the rule) counts as the press, a release without a press does
// nothing, and a press while the button is down counts as its release and
// a new press at the same time.
class HoldRule {
 public:
  explicit HoldRule(const HoldSetting& setting) : setting_(setting) {}

  HoldStep Press(std::int64_t time);
  HoldStep Repeat(std::int64_t time);
  HoldStep Release(std::int64_t time);
  HoldStep Wake(std::int64_t time);

  bool Down() const { return down_; }

 private:
  // Moves the rule's own clock to `time`; it never runs backwards.
  void Advance(std::int64_t time);
  HoldPlay Start();
  HoldPlay End();
  // HOLD=long, the button down, the long press not yet decided.
  bool LongPending() const;
  std::int64_t LongAt() const;  // on the rule's clock
  // The long action when its time has come and it has not played.
  HoldPlay LongDue();
  HoldStep Answer(HoldPlay play) const;

  HoldSetting setting_;
  bool clockSet_ = false;
  std::int64_t lastTime_ = 0;  // the last time given
  std::int64_t now_ = 0;       // the rule's clock: forward steps only
  bool down_ = false;
  bool longDone_ = false;      // HOLD=long: the long press has been decided
  std::int64_t pressedAt_ = 0;  // on the rule's clock
  std::int64_t playedAt_ = 0;
};

}  // namespace keys
