// The fixed table of the remote's hot keys: Ctrl+Alt+Shift plus a letter or
// digit, one for each slot of the key map.
#pragma once

#include <cstdint>

namespace keys {

// Slots 0-4 are A-E, 5-13 the digits 1-9, 14 F, 15 the digit 0 and 16-31
// G-V; the value is 0xE000 plus the character's code. 0 for any other slot.
std::int32_t SlotToShortCut(std::int32_t slot);
// The inverse on the 32 hot keys; -1 for every other value.
std::int32_t ShortCutToSlot(std::int32_t shortCut);

// The tray image that flashes while a slot's hold-off runs: 2 for a key
// combination only, 3 for a command only, 4 for both.
int TrayImageFor(std::int32_t key, bool hasCommand);

}  // namespace keys

namespace keys {
// The hold-off timer's interval for a slot's DELAY. A timer of 0 ms never
// fires and a negative value read as unsigned is weeks long, so 0 and below
// mean "no hold-off of its own": the timer ends it at once (1 ms), and the
// buttons are taken again as soon as the playback has run.
std::uint32_t HoldOffInterval(std::int32_t delay);
}  // namespace keys
