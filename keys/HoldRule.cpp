#include "keys/HoldRule.h"

#include <algorithm>
#include <limits>

#include "keys/Dispatch.h"

namespace keys {
namespace {

constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

// `to - from` for `to` at or after `from`, 0 before it; the largest time
// where the difference does not fit.
std::int64_t Since(std::int64_t from, std::int64_t to) {
  if (to <= from) return 0;
  const std::uint64_t d = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  return d > static_cast<std::uint64_t>(kLatest) ? kLatest : static_cast<std::int64_t>(d);
}

// `time + ms` for ms >= 0, held at the latest time.
std::int64_t Later(std::int64_t time, std::int64_t ms) { return time > kLatest - ms ? kLatest : time + ms; }

}  // namespace

HoldSetting HoldSettingOf(const KeyMap& map, int slot) {
  const SlotHold& hold = map.hold[slot];
  return {hold.mode, HoldOffInterval(map.DELAY[slot]), hold.longMs, map.LongSlot(slot).HasAction()};
}

void HoldRule::Advance(std::int64_t time) {
  if (clockSet_) now_ = Later(now_, Since(lastTime_, time));
  else now_ = time;
  clockSet_ = true;
  lastTime_ = time;
}

HoldPlay HoldRule::Start() {
  down_ = true;
  pressedAt_ = now_;
  longDone_ = false;
  if (setting_.mode == HoldMode::Long) return HoldPlay::None;
  playedAt_ = now_;
  return HoldPlay::First;
}

HoldPlay HoldRule::End() {
  // Released before LONG_MS, the first action; held to it, the long one.
  const bool shortPress = LongPending() && now_ < LongAt();
  const HoldPlay play = shortPress ? HoldPlay::First : LongDue();
  down_ = false;
  return play;
}

std::int64_t HoldRule::LongAt() const { return Later(pressedAt_, std::max<std::int64_t>(setting_.longMs, 0)); }

bool HoldRule::LongPending() const { return setting_.mode == HoldMode::Long && down_ && !longDone_; }

HoldPlay HoldRule::LongDue() {
  if (!LongPending() || now_ < LongAt()) return HoldPlay::None;
  longDone_ = true;
  // A long action that does nothing still takes the place of the first.
  return setting_.longDoes ? HoldPlay::Long : HoldPlay::None;
}

HoldStep HoldRule::Answer(HoldPlay play) const {
  HoldStep step;
  step.play = play;
  if (LongPending()) step.wakeAt = Later(lastTime_, Since(now_, LongAt()));
  return step;
}

HoldStep HoldRule::Press(std::int64_t time) {
  Advance(time);
  // A press while the button is down: the release in between was lost.
  const HoldPlay ended = End();
  const HoldPlay started = Start();
  return Answer(ended != HoldPlay::None ? ended : started);
}

HoldStep HoldRule::Repeat(std::int64_t time) {
  Advance(time);
  if (!down_) return Answer(Start());
  switch (setting_.mode) {
    case HoldMode::Repeat:
      if (Since(playedAt_, now_) < static_cast<std::int64_t>(setting_.holdOffMs)) return Answer(HoldPlay::None);
      playedAt_ = now_;
      return Answer(HoldPlay::First);
    case HoldMode::Once: return Answer(HoldPlay::None);
    case HoldMode::Long: return Answer(LongDue());
  }
  return Answer(HoldPlay::None);
}

HoldStep HoldRule::Release(std::int64_t time) {
  Advance(time);
  return Answer(End());
}

HoldStep HoldRule::Wake(std::int64_t time) {
  Advance(time);
  return Answer(LongDue());
}

}  // namespace keys
