#include "keys/Playback.h"

namespace keys {

SlotPlayback PlaySlot(const KeySlot& slot, std::int32_t receivedHotKey) {
  SlotPlayback play;
  play.keys = SlotTransitions(slot.CTRL, slot.SHIFT, slot.ALT, slot.WIN, slot.KEY);
  play.command = slot.EXEC;
  // The typed combination is shown only when a key was typed, but its text
  // is built all the same.
  play.typed = {slot.KEY != 0, TypedKeyText(slot.WIN, slot.CTRL, slot.ALT, slot.SHIFT, slot.KEY)};
  play.received = ReceivedKeyText(receivedHotKey);
  play.launched = {!slot.EXEC.empty(), slot.EXEC};
  return play;
}

std::vector<plat::KeyTransition> SlotTransitions(bool ctrl, bool shift, bool alt, bool win,
                                                 std::int32_t key) {
  std::vector<plat::KeyTransition> out;
  if (key == 0) return out;
  const auto vk = static_cast<std::uint8_t>(key & 0xFF);
  if (ctrl) out.push_back({kVkControl, 0x1D, false});
  if (shift) out.push_back({kVkShift, 0x2A, false});
  if (alt) out.push_back({kVkMenu, 0x38, false});
  if (win) out.push_back({kVkLWin, 0, false});
  out.push_back({vk, 0, false});
  out.push_back({vk, 0, true});
  if (win) out.push_back({kVkLWin, 0, true});
  if (alt) out.push_back({kVkMenu, 0xB8, true});
  if (shift) out.push_back({kVkShift, 0xAA, true});
  if (ctrl) out.push_back({kVkControl, 0x9D, true});
  return out;
}

plat::AnsiString KeyChar(std::int32_t value) {
  const char c = static_cast<char>(value & 0xFF);
  return c == 0 ? plat::AnsiString() : plat::AnsiString(1, c);
}

plat::AnsiString TypedKeyText(bool win, bool ctrl, bool alt, bool shift, std::int32_t key) {
  plat::AnsiString text;
  if (win) text += "Win+";
  if (ctrl) text += "Ctrl+";
  if (alt) text += "Alt+";
  if (shift) text += "Shift+";
  return text + KeyChar(key);
}

plat::AnsiString ReceivedKeyText(std::int32_t receivedHotKey) {
  return "Ctrl+Alt+Shift+" + KeyChar(receivedHotKey);
}

}  // namespace keys
