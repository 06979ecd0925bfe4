// The remote's chords in the event stream of one input device: which keys
// are held, and when a letter or digit goes down under Ctrl+Alt+Shift.
// The stream is the kernel's (struct input_event's type, code and value),
// so this piece needs no device to be tested.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/Platform.h"
#include "platform/Types.h"

namespace plat::evdev {

// The event codes of <linux/input-event-codes.h> that the piece reads.
constexpr std::uint16_t kEvSyn = 0x00, kEvKey = 0x01, kEvMsc = 0x04;
constexpr std::uint16_t kSynReport = 0, kSynDropped = 3;

// A chord's button went down, repeats (the kernel's auto-repeat) or came up.
struct ChordEvent {
  TShortCut chord;
  HotKeyPhase phase;
  bool operator==(const ChordEvent& o) const { return chord == o.chord && phase == o.phase; }
};

class ChordRecogniser {
 public:
  // Feeds one event. A chord (a TShortCut: the letter's or digit's
  // virtual key with Ctrl, Alt and Shift) goes down when its key is
  // pressed (value 1) while Ctrl, Alt and Shift are held, on the left or
  // the right, and no Windows key. From then on the key's auto-repeat
  // (value 2) is the chord's Repeat and its release (value 0) the chord's
  // Release, whatever the modifiers do meanwhile. A repeat of the letter
  // under the three modifiers whose press went unseen counts as held from
  // there. Scan codes (MSC_SCAN) and other events give nothing. After
  // SYN_DROPPED the kernel lost events: everything up to the next
  // SYN_REPORT is ignored, and the held keys are what Resync says or what
  // later releases tell.
  std::optional<ChordEvent> Feed(std::uint16_t type, std::uint16_t code, std::int32_t value);

  // The keys that the device reports as down (after a loss of events);
  // the releases of the held chords whose keys are no longer among them.
  std::vector<ChordEvent> Resync(const std::set<std::uint16_t>& down);
  // Forgets every held key (the device went away); the releases of the
  // chords that were held.
  std::vector<ChordEvent> Reset();

  bool Held(std::uint16_t code) const { return down_.count(code) != 0; }
  // True while Ctrl, Alt or Shift of this device is down.
  bool ModifiersHeld() const;

 private:
  std::optional<TShortCut> ChordOf(std::uint16_t code) const;
  // The releases of the held chords whose keys `down_` no longer has.
  std::vector<ChordEvent> ReleaseGone();

  std::set<std::uint16_t> down_;
  bool dropping_ = false;
  // The chords whose keys are down, by their keys.
  std::map<std::uint16_t, TShortCut> held_;
};

// The virtual key of a letter or digit key as a US keyboard has it
// (KEY_A gives 'A', KEY_1 gives '1'); 0 for every other key. The receiver
// sends its chords as key positions of a US keyboard.
std::uint8_t VirtualKeyOfPosition(std::uint16_t code);

}  // namespace plat::evdev
