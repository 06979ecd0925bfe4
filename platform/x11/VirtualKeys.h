// Windows virtual-key codes, as the key map stores them, to X keysyms, so
// that one ZEMRO2.ini types the same keys on both systems.
#pragma once

#include <cstdint>

namespace plat::x11 {

// The keysym of a virtual key; 0 (NoSymbol) for codes that name no key.
// Letters give the lower-case keysym: the case comes from Shift, as on
// Windows. The Windows keys are Super, Alt is the left Alt (Meta on some
// layouts), and the media and browser keys are the XF86 ones.
unsigned long KeysymForVirtualKey(std::uint8_t vk);

// The keycode that a PC keyboard's letter or digit key has under the evdev
// driver, for a layout that has no Latin letters at all (a Russian-only
// layout still has the keys); 0 for other codes.
unsigned PcKeycodeForVirtualKey(std::uint8_t vk);

}  // namespace plat::x11
