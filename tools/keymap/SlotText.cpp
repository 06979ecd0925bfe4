// How the key map tool spells keys and the bytes of the file.
#include "tools/keymap/SlotText.h"

#include <cstdio>

#include "keys/Playback.h"

namespace keymap {

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Hex2(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", value & 0xFF);
  return buffer;
}

namespace {

// What users call the keys whose character says little.
std::string VkName(int vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x6F);
  if (vk >= 0x60 && vk <= 0x69) return "Num" + std::to_string(vk - 0x60);
  switch (vk) {
    case 0x03: return "Break";
    case 0x08: return "Backspace";
    case 0x09: return "Tab";
    case 0x0C: return "Clear";
    case 0x0D: return "Enter";
    case 0x10: return "Shift";
    case 0x11: return "Ctrl";
    case 0x12: return "Alt";
    case 0x13: return "Pause";
    case 0x14: return "CapsLock";
    case 0x1B: return "Esc";
    case 0x20: return "Space";
    case 0x21: return "PageUp";
    case 0x22: return "PageDown";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2C: return "PrintScreen";
    case 0x2D: return "Insert";
    case 0x2E: return "Delete";
    case 0x5B: return "LeftWin";
    case 0x5C: return "RightWin";
    case 0x5D: return "Menu";
    case 0x5F: return "Sleep";
    case 0x6A: return "Num*";
    case 0x6B: return "Num+";
    case 0x6D: return "Num-";
    case 0x6E: return "Num.";
    case 0x6F: return "Num/";
    case 0x90: return "NumLock";
    case 0x91: return "ScrollLock";
    case 0xA6: return "BrowserBack";
    case 0xA7: return "BrowserForward";
    case 0xA8: return "BrowserRefresh";
    case 0xA9: return "BrowserStop";
    case 0xAA: return "BrowserSearch";
    case 0xAB: return "BrowserFavorites";
    case 0xAC: return "BrowserHome";
    case 0xAD: return "VolumeMute";
    case 0xAE: return "VolumeDown";
    case 0xAF: return "VolumeUp";
    case 0xB0: return "NextTrack";
    case 0xB1: return "PrevTrack";
    case 0xB2: return "MediaStop";
    case 0xB3: return "PlayPause";
    case 0xB4: return "Mail";
    case 0xB5: return "MediaSelect";
    case 0xB6: return "LaunchApp1";
    case 0xB7: return "LaunchApp2";
    case 0xBA: return ";:";
    case 0xBB: return "=+";
    case 0xBC: return ",<";
    case 0xBD: return "-_";
    case 0xBE: return ".>";
    case 0xBF: return "/?";
    case 0xC0: return "`~";
    case 0xDB: return "[{";
    case 0xDC: return "\\|";
    case 0xDD: return "]}";
    case 0xDE: return "'\"";
    default: return "";
  }
}

}  // namespace

std::string TypedText(const keys::KeySlot& slot) {
  if (slot.KEY == 0) return "";
  return keys::TypedKeyText(slot.WIN, slot.CTRL, slot.ALT, slot.SHIFT, slot.KEY);
}

std::string VkText(const keys::KeySlot& slot) {
  const std::int32_t key = slot.KEY;
  if (key == 0) return "-";
  std::string text = Hex2(key);
  const std::string name = VkName(key & 0xFF);
  if (!name.empty()) text += " " + name;
  // Only the low 8 bits are typed.
  if (key < 0 || key > 0xFF) text += " (KEY " + std::to_string(key) + ")";
  return text;
}

// Why a value was not taken, for the list below the table; empty when it was.
std::string Why(ini::ValueSource source, const std::string& found) {
  switch (source) {
    case ini::ValueSource::Empty: return "is empty";
    case ini::ValueSource::NotANumber: return "\"" + Printable(found) + "\" is not a number";
    case ini::ValueSource::OutOfRange: return "\"" + Printable(found) + "\" does not fit in 32 bits";
    default: return "";
  }
}

std::string HoldWhy(keys::HoldValue value, const std::string& found) {
  const std::string quoted = "\"" + Printable(found) + "\"";
  switch (value) {
    case keys::HoldValue::Empty: return Why(ini::ValueSource::Empty, found);
    case keys::HoldValue::NotANumber: return Why(ini::ValueSource::NotANumber, found);
    case keys::HoldValue::OutOfRange: return Why(ini::ValueSource::OutOfRange, found);
    case keys::HoldValue::NotAMode: return quoted + " is not repeat, once or long";
    case keys::HoldValue::TooShort: return quoted + " is below " + std::to_string(keys::kMinLongMs);
    case keys::HoldValue::TooLong: return quoted + " is above " + std::to_string(keys::kMaxLongMs);
    default: return "";
  }
}

}  // namespace keymap
