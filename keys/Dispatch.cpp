#include "keys/Dispatch.h"

#include "keys/HotKeys.h"

namespace keys {

Dispatch DispatchHotKey(bool playbackPending, bool holdOffRunning, std::int32_t hotKey, const KeyMap& map) {
  const int index = ShortCutToSlot(hotKey);
  if (index == -1) return DispatchSlot(playbackPending, holdOffRunning, hotKey, nullptr);
  const KeySlot slot = map.Slot(index);
  return DispatchSlot(playbackPending, holdOffRunning, hotKey, &slot);
}

Dispatch DispatchSlot(bool playbackPending, bool holdOffRunning, std::int32_t hotKey, const KeySlot* slotOf) {
  Dispatch d;
  // Buttons that arrive while the last one is still being played are
  // dropped, not queued.
  if (playbackPending || holdOffRunning) return d;
  d.receivedHotKey = hotKey;
  d.slot = slotOf ? ShortCutToSlot(hotKey) : -1;
  if (d.slot == -1) {
    d.outcome = Dispatch::Outcome::NoSlot;
    return d;
  }
  const KeySlot& slot = *slotOf;
  d.outcome = Dispatch::Outcome::Accepted;
  d.holdOffMs = HoldOffInterval(slot.DELAY);
  d.trayImage = TrayImageFor(slot);
  return d;
}

int TrayImageFor(const KeySlot& slot) {
  const bool hasCommand = !slot.EXEC.empty();
  if (slot.KEY != 0 && hasCommand) return 4;
  return hasCommand ? 3 : 2;
}

std::uint32_t HoldOffInterval(std::int32_t delay) {
  return delay <= 0 ? 1u : static_cast<std::uint32_t>(delay);
}

}  // namespace keys
