// What the dispatcher does with a hot key that arrives, worked out as data:
// whether it is taken, which slot it plays, how long the hold-off lasts and
// which tray image flashes meanwhile.
#pragma once

#include <cstdint>

#include "keys/KeyMap.h"

namespace keys {

// The tray images: 0 idle, 2 a key combination only, 3 a command only, 4
// both.
constexpr int kIdleTrayImage = 0;

struct Dispatch {
  enum class Outcome {
    Dropped,   // the playback or the hold-off still runs: no trace at all
    NoSlot,    // taken, but the hot key belongs to no slot: nothing plays
    Accepted,  // the slot plays 150 ms later
  };
  Outcome outcome = Outcome::Dropped;
  // For NoSlot and Accepted: what the form records as ReceivedHotKey and
  // CurrentSlot (-1 for NoSlot).
  std::int32_t receivedHotKey = 0;
  std::int32_t slot = -1;
  // For Accepted: the hold-off timer's interval and the tray image.
  std::uint32_t holdOffMs = 0;
  int trayImage = kIdleTrayImage;
};

// `playbackPending` and `holdOffRunning`: TimerPressKey and TimerDelay are
// enabled.
Dispatch DispatchHotKey(bool playbackPending, bool holdOffRunning, std::int32_t hotKey, const KeyMap& map);
// The same for the slot that the hot key plays, taken from a layout or
// from a long press; null for a hot key that belongs to no slot.
Dispatch DispatchSlot(bool playbackPending, bool holdOffRunning, std::int32_t hotKey, const KeySlot* slot);

// The tray image that flashes while a slot's hold-off runs.
int TrayImageFor(const KeySlot& slot);

// The hold-off timer's interval for a slot's DELAY. A timer of 0 ms never
// fires and a negative value read as unsigned is weeks long, so 0 and below
// mean "no hold-off of its own": the timer ends it at once (1 ms), and the
// buttons are taken again as soon as the playback has run.
std::uint32_t HoldOffInterval(std::int32_t delay);

}  // namespace keys
