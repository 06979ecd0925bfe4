#include "keys/HotKeys.h"

namespace keys {
namespace {
constexpr std::int32_t kCtrlAltShift = 0xE000;

// The receiver's order: the digits 1-9 sit between E and F, and 0 follows F.
constexpr char kSlotChars[] = "ABCDE123456789F0GHIJKLMNOPQRSTUV";
static_assert(sizeof(kSlotChars) == 33, "32 slots");
}  // namespace

std::int32_t SlotToShortCut(std::int32_t slot) {
  if (slot < 0 || slot > 31) return 0;
  return kCtrlAltShift + kSlotChars[slot];
}

std::int32_t ShortCutToSlot(std::int32_t shortCut) {
  for (std::int32_t slot = 0; slot < 32; ++slot) {
    if (SlotToShortCut(slot) == shortCut) return slot;
  }
  return -1;
}

}  // namespace keys
