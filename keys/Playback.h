// What playing a slot does, worked out as data: the key transitions to send,
// the command to start and the status view's three edits.
#pragma once

#include <cstdint>
#include <vector>

#include "keys/KeyMap.h"
#include "platform/Types.h"

namespace keys {

// One edit of the status view as the playback leaves it.
struct EditView {
  bool visible = false;
  plat::AnsiString text;
  bool operator==(const EditView& o) const { return visible == o.visible && text == o.text; }
};

struct SlotPlayback {
  std::vector<plat::KeyTransition> keys;  // sent first; none for KEY 0
  plat::AnsiString command;               // then started; empty for none
  EditView typed;                         // PRHK: the combination typed
  plat::AnsiString received;              // INHK's text (the dispatcher shows it)
  EditView launched;                      // EXEC: the command started
};

// Everything that playing `slot` for the received hot key does.
SlotPlayback PlaySlot(const KeySlot& slot, std::int32_t receivedHotKey);

constexpr std::uint8_t kVkShift = 0x10;
constexpr std::uint8_t kVkControl = 0x11;
constexpr std::uint8_t kVkMenu = 0x12;
constexpr std::uint8_t kVkLWin = 0x5B;

// Modifiers go down Ctrl, Shift, Alt, Win and come up in reverse, around one
// press and release of the low 8 bits of `key`. Ctrl, Shift and Alt carry the
// left keys' set-1 make codes going down and break codes coming up; the
// Windows key and the main key carry scan code 0. Nothing at all for key 0.
std::vector<plat::KeyTransition> SlotTransitions(bool ctrl, bool shift, bool alt, bool win,
                                                 std::int32_t key);

// One character whose code page 1251 code is the low 8 bits of the value;
// empty when those bits are 0. Virtual-key codes are not turned into names:
// F1 (0x70) shows as "p".
plat::AnsiString KeyChar(std::int32_t value);

// "Win+Ctrl+Alt+Shift+" as flagged, then the key's character.
plat::AnsiString TypedKeyText(bool win, bool ctrl, bool alt, bool shift, std::int32_t key);

// "Ctrl+Alt+Shift+" and the received hot key's character.
plat::AnsiString ReceivedKeyText(std::int32_t receivedHotKey);

}  // namespace keys
