// The remote's chords in the event stream of one input device: which keys
// are held, and when a letter or digit goes down under Ctrl+Alt+Shift.
// The stream is the kernel's (struct input_event's type, code and value),
// so this piece needs no device to be tested.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "platform/Types.h"

namespace plat::evdev {

// The event codes of <linux/input-event-codes.h> that the piece reads.
constexpr std::uint16_t kEvSyn = 0x00, kEvKey = 0x01, kEvMsc = 0x04;
constexpr std::uint16_t kSynReport = 0, kSynDropped = 3;

class ChordRecogniser {
 public:
  // Feeds one event. Returns the chord (a TShortCut: the letter's or
  // digit's virtual key with Ctrl, Alt and Shift) when this event is the
  // press of its key while Ctrl, Alt and Shift are held, on the left or
  // the right, and no Windows key. Auto-repeat (value 2) of a held key,
  // scan codes (MSC_SCAN) and other events play nothing: a button held
  // down plays once. After SYN_DROPPED the kernel lost events: everything
  // up to the next SYN_REPORT is ignored, and the held keys are what
  // Resync says or what later releases tell.
  std::optional<TShortCut> Feed(std::uint16_t type, std::uint16_t code, std::int32_t value);

  // The keys that the device reports as down (after a loss of events).
  void Resync(const std::set<std::uint16_t>& down);
  // Forgets every held key (the device went away).
  void Reset();

  bool Held(std::uint16_t code) const { return down_.count(code) != 0; }
  // True while Ctrl, Alt or Shift of this device is down.
  bool ModifiersHeld() const;

 private:
  std::set<std::uint16_t> down_;
  bool dropping_ = false;
};

// The virtual key of a letter or digit key as a US keyboard has it
// (KEY_A gives 'A', KEY_1 gives '1'); 0 for every other key. The receiver
// sends its chords as key positions of a US keyboard.
std::uint8_t VirtualKeyOfPosition(std::uint16_t code);

}  // namespace plat::evdev
