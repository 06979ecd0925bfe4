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

}  // namespace keys
