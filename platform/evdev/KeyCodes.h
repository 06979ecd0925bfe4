// Windows virtual-key codes, as the key map stores them, to the kernel's
// key codes (KEY_*), which are key positions. Keys whose meaning does not
// depend on the layout (media, volume, navigation, F-keys, Win, the
// modifiers) have a fixed code; letters and digits are looked up in the
// user's layout (Layout.h), with the US positions as the last resort.
#pragma once

#include <cstdint>

namespace plat::evdev {

// The fixed key code of a virtual key; 0 for letters, digits and the
// punctuation keys, which move with the layout, and for codes that name no
// key.
std::uint16_t FixedKeyCode(std::uint8_t vk);

// Where a US keyboard has the letter or digit; 0 for other codes.
std::uint16_t UsKeyCode(std::uint8_t vk);

}  // namespace plat::evdev
