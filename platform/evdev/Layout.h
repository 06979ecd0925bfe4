// Where the user's layout has each letter and digit. Linux key codes are
// key positions (KEY_Z types "y" on a German layout), while a key map slot
// means a letter, as on Windows: so the key is looked up in the session's
// layout, compiled with libxkbcommon, and in its first Latin layout when
// there are several (Russian and US: the US one).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/evdev/KeyboardConfig.h"

namespace plat::evdev {

class LetterKeys {
 public:
  // Compiles the configuration; nothing when libxkbcommon cannot.
  static std::optional<LetterKeys> Compile(const KeyboardConfig& config);
  // The US keyboard, with no lookup.
  LetterKeys() = default;

  // The key code (KEY_*) that types the letter or digit (virtual keys 'A'
  // to 'Z' and '0' to '9') on the first Latin layout, its lowest level
  // first; where no layout is Latin, or it lacks the character, the US
  // position. 0 for other codes.
  std::uint16_t KeyFor(std::uint8_t vk) const;

  // The layout that the letters come from ("fr", "de(nodeadkeys)"); empty
  // for the US positions.
  const std::string& Source() const { return source_; }

 private:
  std::map<std::uint8_t, std::uint16_t> keys_;
  std::string source_;
};

}  // namespace plat::evdev
