// How the key map tool spells keys and the bytes of the file.
#pragma once

#include <string>

#include "keys/KeyMap.h"

namespace keymap {

// Control characters and bytes outside ASCII as \xNN: the status window
// shows the code page 1251 character, which a console need not.
std::string Printable(const std::string& text);
// "0x41": the low 8 bits.
std::string Hex2(int value);
// What the status window shows as typed for a slot's own action or its
// long action (Slot(s) or LongSlot(s)); empty when it types nothing.
std::string TypedText(const keys::KeySlot& slot);
// The code sent and the key's name, "0xAF VolumeUp"; "-" for none.
std::string VkText(const keys::KeySlot& slot);

// Why a value was not taken, for the lists of defaults; empty when it was.
std::string Why(ini::ValueSource source, const std::string& found);
// The same for HOLD's and SWITCH's keys.
std::string HoldWhy(keys::HoldValue value, const std::string& found);

}  // namespace keymap
