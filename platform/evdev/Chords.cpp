#include "platform/evdev/Chords.h"

#include <linux/input-event-codes.h>

#include "platform/evdev/KeyCodes.h"

namespace plat::evdev {

std::uint8_t VirtualKeyOfPosition(std::uint16_t code) {
  for (int vk = '0'; vk <= 'Z'; ++vk)
    if ((vk <= '9' || vk >= 'A') && UsKeyCode(static_cast<std::uint8_t>(vk)) == code) return static_cast<std::uint8_t>(vk);
  return 0;
}

bool ChordRecogniser::ModifiersHeld() const {
  for (std::uint16_t code : {KEY_LEFTCTRL, KEY_RIGHTCTRL, KEY_LEFTALT, KEY_RIGHTALT, KEY_LEFTSHIFT, KEY_RIGHTSHIFT})
    if (Held(code)) return true;
  return false;
}

std::optional<TShortCut> ChordRecogniser::ChordOf(std::uint16_t code) const {
  const std::uint8_t vk = VirtualKeyOfPosition(code);
  if (vk == 0) return std::nullopt;
  const bool ctrl = Held(KEY_LEFTCTRL) || Held(KEY_RIGHTCTRL);
  const bool alt = Held(KEY_LEFTALT) || Held(KEY_RIGHTALT);
  const bool shift = Held(KEY_LEFTSHIFT) || Held(KEY_RIGHTSHIFT);
  const bool win = Held(KEY_LEFTMETA) || Held(KEY_RIGHTMETA);
  if (!ctrl || !alt || !shift || win) return std::nullopt;
  return static_cast<TShortCut>(vk | kShortCutCtrl | kShortCutAlt | kShortCutShift);
}

std::vector<ChordEvent> ChordRecogniser::ReleaseGone() {
  std::vector<ChordEvent> out;
  for (auto it = held_.begin(); it != held_.end();) {
    if (down_.count(it->first)) {
      ++it;
      continue;
    }
    out.push_back({it->second, HotKeyPhase::Release});
    it = held_.erase(it);
  }
  return out;
}

std::optional<ChordEvent> ChordRecogniser::Feed(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  if (type == kEvSyn) {
    if (code == kSynDropped) dropping_ = true;
    else if (code == kSynReport) dropping_ = false;
    return std::nullopt;
  }
  if (dropping_ || type != kEvKey) return std::nullopt;
  const auto held = held_.find(code);
  if (value == 0) {
    down_.erase(code);
    if (held == held_.end()) return std::nullopt;
    const TShortCut chord = held->second;
    held_.erase(held);
    return ChordEvent{chord, HotKeyPhase::Release};
  }
  if (value == 2 && held != held_.end()) return ChordEvent{held->second, HotKeyPhase::Repeat};
  if (value != 1 && value != 2) return std::nullopt;
  down_.insert(code);
  const auto chord = ChordOf(code);
  if (!chord) return std::nullopt;
  held_[code] = *chord;
  return ChordEvent{*chord, value == 1 ? HotKeyPhase::Press : HotKeyPhase::Repeat};
}

std::vector<ChordEvent> ChordRecogniser::Resync(const std::set<std::uint16_t>& down) {
  down_ = down;
  dropping_ = false;
  return ReleaseGone();
}

std::vector<ChordEvent> ChordRecogniser::Reset() {
  down_.clear();
  dropping_ = false;
  return ReleaseGone();
}

}  // namespace plat::evdev
