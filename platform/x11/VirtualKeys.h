// Windows virtual-key codes, as the key map stores them, to X keysyms, so
// that one ZEMRO2.ini types the same keys on both systems.
#pragma once

#include <cstdint>
#include <vector>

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

// The other way, for the key map editor's record: the virtual key of a key
// that the user pressed. The keysym as the event gives it comes first
// (letters in either case, the keypad as NumLock makes it, the media keys,
// Super); where it names none (Shift+1 gives "exclam", a Russian group
// Cyrillic letters), the first of `plainKeysyms` that does, the key's
// keysyms without modifiers in each layout group; else the key's place on a
// PC keyboard (`keycode`, for a layout without Latin letters). 0 for none.
// Left and right modifiers give their own codes (0xA0 to 0xA5), as
// Windows reports them to a keyboard hook.
std::uint8_t VirtualKeyForKey(unsigned keycode, unsigned long keysym, const std::vector<unsigned long>& plainKeysyms);

}  // namespace plat::x11
