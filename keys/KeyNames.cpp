#include "keys/KeyNames.h"

#include <algorithm>

#include "keys/KeyTexts.h"
#include "lib/codepage/CodePage.h"
#include "lib/ini/IniFile.h"

namespace keys {
namespace {

std::string U(const char* cp1251) { return codepage::Cp1251ToUtf8(cp1251); }

std::vector<NamedKey> BuildTable() {
  namespace t = text;
  std::vector<NamedKey> k;
  for (char c = 'A'; c <= 'Z'; ++c) k.push_back({static_cast<std::uint8_t>(c), std::string(1, c)});
  for (char c = '0'; c <= '9'; ++c) k.push_back({static_cast<std::uint8_t>(c), std::string(1, c)});
  for (int f = 1; f <= 24; ++f) k.push_back({static_cast<std::uint8_t>(0x6F + f), "F" + std::to_string(f)});
  const NamedKey named[] = {
      {0x0D, "Enter"}, {0x1B, "Esc"}, {0x20, U(t::kKeySpace)}, {0x09, "Tab"}, {0x08, "Backspace"},
      {0x21, "Page Up"}, {0x22, "Page Down"}, {0x24, "Home"}, {0x23, "End"},
      {0x25, U(t::kKeyLeft)}, {0x26, U(t::kKeyUp)}, {0x27, U(t::kKeyRight)}, {0x28, U(t::kKeyDown)},
      {0x2D, "Insert"}, {0x2E, "Delete"},
      // The media, volume and browser keys, which most keyboards lack.
      {0xB3, U(t::kKeyPlayPause)}, {0xB2, U(t::kKeyMediaStop)}, {0xB0, U(t::kKeyNextTrack)},
      {0xB1, U(t::kKeyPrevTrack)}, {0xAF, U(t::kKeyVolumeUp)}, {0xAE, U(t::kKeyVolumeDown)},
      {0xAD, U(t::kKeyVolumeMute)}, {0xB5, U(t::kKeyMediaSelect)},
      {0xA6, U(t::kKeyBrowserBack)}, {0xA7, U(t::kKeyBrowserForward)}, {0xA8, U(t::kKeyBrowserRefresh)},
      {0xA9, U(t::kKeyBrowserStop)}, {0xAA, U(t::kKeyBrowserSearch)}, {0xAB, U(t::kKeyBrowserFavorites)},
      {0xAC, U(t::kKeyBrowserHome)}, {0xB4, U(t::kKeyMail)}, {0xB6, U(t::kKeyMyComputer)},
      {0xB7, U(t::kKeyCalculator)}, {0x5F, U(t::kKeySleep)},
      {0x5B, "Win"}, {0x5C, U(t::kKeyRightWin)}, {0x5D, "Menu"},
      {0x10, "Shift"}, {0x11, "Ctrl"}, {0x12, "Alt"},
      {0xA0, U(t::kKeyLeftShift)}, {0xA1, U(t::kKeyRightShift)}, {0xA2, U(t::kKeyLeftCtrl)},
      {0xA3, U(t::kKeyRightCtrl)}, {0xA4, U(t::kKeyLeftAlt)}, {0xA5, U(t::kKeyRightAlt)},
      {0x2C, "Print Screen"}, {0x13, "Pause"}, {0x03, "Break"}, {0x14, "Caps Lock"}, {0x90, "Num Lock"},
      {0x91, "Scroll Lock"}, {0x0C, "Clear"}, {0x29, "Select"}, {0x2A, "Print"}, {0x2B, "Execute"},
      {0x2F, "Help"},
      {0x6A, "Num *"}, {0x6B, "Num +"}, {0x6C, U(t::kKeyNumSeparator)}, {0x6D, "Num -"}, {0x6E, "Num ."},
      {0x6F, "Num /"},
      // The punctuation keys, by their signs on a US keyboard.
      {0xBA, ";"}, {0xBB, "="}, {0xBC, ","}, {0xBD, "-"}, {0xBE, "."}, {0xBF, "/"}, {0xC0, "`"},
      {0xDB, "["}, {0xDC, "\\"}, {0xDD, "]"}, {0xDE, "'"},
      // The extra key beside the left Shift of European keyboards.
      {0xE2, "< >"},
  };
  k.insert(k.end(), std::begin(named), std::end(named));
  for (int n = 0; n <= 9; ++n)
    k.push_back({static_cast<std::uint8_t>(0x60 + n), "Num " + std::to_string(n)});
  return k;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// The generic modifier of a key, or 0 for a key that is none.
std::uint8_t ModifierOf(std::uint8_t vk) {
  switch (vk) {
    case 0x10: case 0xA0: case 0xA1: return 0x10;
    case 0x11: case 0xA2: case 0xA3: return 0x11;
    case 0x12: case 0xA4: case 0xA5: return 0x12;
    case 0x5B: case 0x5C: return 0x5B;
  }
  return 0;
}

void SetFlag(Combination& c, std::uint8_t modifier) {
  switch (modifier) {
    case 0x10: c.shift = true; break;
    case 0x11: c.ctrl = true; break;
    case 0x12: c.alt = true; break;
    case 0x5B: c.win = true; break;
  }
}

}  // namespace

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> table = BuildTable();
  return table;
}

std::string NameOfKey(std::int32_t key) {
  const auto vk = static_cast<std::uint8_t>(key & 0xFF);
  if (vk == 0) return "";
  for (const auto& k : NamedKeys())
    if (k.vk == vk) return k.name;
  return U(text::kKeyCode) + std::to_string(vk);
}

std::optional<std::uint8_t> KeyByName(const std::string& name) {
  const std::string n = Trim(name);
  for (const auto& k : NamedKeys())
    if (SameName(k.name, n)) return k.vk;
  const std::string code = U(text::kKeyCode);
  if (n.compare(0, code.size(), code) == 0) {
    const auto value = ini::ParseInteger(n.substr(code.size()));
    if (value && *value > 0 && *value < 256) return static_cast<std::uint8_t>(*value);
  }
  return std::nullopt;
}

std::string CombinationText(const Combination& c) {
  if (c.key == 0) return "";
  std::string text;
  if (c.win) text += "Win+";
  if (c.ctrl) text += "Ctrl+";
  if (c.alt) text += "Alt+";
  if (c.shift) text += "Shift+";
  return text + NameOfKey(c.key);
}

std::optional<Combination> ParseCombination(const std::string& text) {
  Combination c;
  std::string rest = Trim(text);
  if (rest.empty()) return c;
  // A key's own name may hold a '+' ("Num +", "Громкость +"), so modifiers
  // are taken off the front only while the rest is not a name by itself.
  for (;;) {
    if (auto vk = KeyByName(rest)) {
      c.key = *vk;
      return c;
    }
    const auto plus = rest.find('+');
    if (plus == std::string::npos) return std::nullopt;
    const auto modifier = KeyByName(rest.substr(0, plus));
    if (!modifier || ModifierOf(*modifier) == 0) return std::nullopt;
    SetFlag(c, ModifierOf(*modifier));
    rest = Trim(rest.substr(plus + 1));
  }
}

void ComboRecorder::Start() {
  state_ = State::Waiting;
  downModifiers_.clear();
  pressed_.clear();
  result_ = Combination();
}

void ComboRecorder::Cancel() {
  if (state_ == State::Waiting) state_ = State::Idle;
}

bool ComboRecorder::Key(std::uint8_t vk, bool up) {
  if (state_ != State::Waiting) return false;
  const std::uint8_t modifier = ModifierOf(vk);
  if (modifier == 0) {
    if (up) return false;  // a key that went down before the record
    for (auto m : downModifiers_) SetFlag(result_, m);
    result_.key = vk;
    state_ = State::Done;
    return true;
  }
  const auto held = std::find(downModifiers_.begin(), downModifiers_.end(), modifier);
  if (!up) {
    if (held == downModifiers_.end()) downModifiers_.push_back(modifier);
    if (std::find(pressed_.begin(), pressed_.end(), modifier) == pressed_.end()) pressed_.push_back(modifier);
    return false;
  }
  if (held == downModifiers_.end()) return false;  // held before the record
  downModifiers_.erase(held);
  if (!downModifiers_.empty()) return false;
  // Modifiers alone: the first one pressed is the key typed.
  result_.key = pressed_.front();
  for (std::size_t i = 1; i < pressed_.size(); ++i) SetFlag(result_, pressed_[i]);
  state_ = State::Done;
  return true;
}

}  // namespace keys
