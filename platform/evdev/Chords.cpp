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

std::optional<TShortCut> ChordRecogniser::Feed(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  if (type == kEvSyn) {
    if (code == kSynDropped) dropping_ = true;
    else if (code == kSynReport) dropping_ = false;
    return std::nullopt;
  }
  if (dropping_ || type != kEvKey) return std::nullopt;
  if (value == 0) {
    down_.erase(code);
    return std::nullopt;
  }
  if (value != 1) return std::nullopt;  // auto-repeat
  down_.insert(code);
  const std::uint8_t vk = VirtualKeyOfPosition(code);
  if (vk == 0) return std::nullopt;
  const bool ctrl = Held(KEY_LEFTCTRL) || Held(KEY_RIGHTCTRL);
  const bool alt = Held(KEY_LEFTALT) || Held(KEY_RIGHTALT);
  const bool shift = Held(KEY_LEFTSHIFT) || Held(KEY_RIGHTSHIFT);
  const bool win = Held(KEY_LEFTMETA) || Held(KEY_RIGHTMETA);
  if (!ctrl || !alt || !shift || win) return std::nullopt;
  return static_cast<TShortCut>(vk | kShortCutCtrl | kShortCutAlt | kShortCutShift);
}

void ChordRecogniser::Resync(const std::set<std::uint16_t>& down) {
  down_ = down;
  dropping_ = false;
}

void ChordRecogniser::Reset() {
  down_.clear();
  dropping_ = false;
}

}  // namespace plat::evdev
