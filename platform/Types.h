// Basic types shared by the logic and every platform backend.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

// Texts are byte strings in the Windows Cyrillic code page (1251). The
// backends convert to UTF-16 where the system shows text.
using AnsiString = std::string;

// The framework's exception: a message and nothing else. Every failure that
// the program reports to the user travels as one of these.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const AnsiString& message) : std::runtime_error(message) {}
  AnsiString Message() const { return what(); }
};

// The text of the standard error box: the message with a full stop added.
// An empty message stays empty rather than showing a lone ".".
inline AnsiString ErrorBoxText(const AnsiString& message) {
  return message.empty() ? message : message + ".";
}

// A hot key value: low byte the virtual-key code, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt.
using TShortCut = std::uint16_t;
constexpr TShortCut kShortCutShift = 0x2000;
constexpr TShortCut kShortCutCtrl = 0x4000;
constexpr TShortCut kShortCutAlt = 0x8000;

// One key transition for the system's input stream.
struct KeyTransition {
  std::uint8_t vk = 0;
  std::uint8_t scan = 0;
  bool up = false;
  bool operator==(const KeyTransition& o) const {
    return vk == o.vk && scan == o.scan && up == o.up;
  }
};

// Show modes for started programs.
enum class ShowMode { Hide = 0, ShowNormal = 1 };

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

}  // namespace plat
