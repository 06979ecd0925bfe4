// Keys in words, both ways: the names of every key that the program can
// type, the text of a combination ("Ctrl+Shift+F5", "Громкость +"), and the
// same table read backwards for what the user picks or records.
//
// Every text here is UTF-8, as the editor's window takes it; the Russian
// names live in keys/KeyTexts.h in code page 1251 like all of the program's
// texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keys {

// One key with its name, in the order of the editor's drop-down.
struct NamedKey {
  std::uint8_t vk;   // the virtual-key code typed
  std::string name;  // UTF-8
};

// Every key the program can type: letters, digits, F1-F24, navigation,
// numpad, the media, volume and browser keys, Win, the modifiers.
const std::vector<NamedKey>& NamedKeys();

// The name of the low 8 bits of a KEY value; "Код 123" for a code without
// a name, empty for 0 (nothing is typed).
std::string NameOfKey(std::int32_t key);

// The text without the blanks and tabs at either end.
std::string Trim(const std::string& s);
// The code of a name from the table (ASCII letters in any case, blanks
// around it ignored), or of "Код 123"; nothing for any other text.
std::optional<std::uint8_t> KeyByName(const std::string& name);

// What one slot types: the modifier flags and KEY.
struct Combination {
  bool ctrl = false, alt = false, shift = false, win = false;
  std::int32_t key = 0;
  bool operator==(const Combination& o) const {
    return ctrl == o.ctrl && alt == o.alt && shift == o.shift && win == o.win && key == o.key;
  }
  bool operator!=(const Combination& o) const { return !(*this == o); }
};

// "Win+Ctrl+Alt+Shift+" as flagged (the order of the status view), then the
// key's name. Empty when KEY is 0: the slot types nothing, whatever its
// flags say.
std::string CombinationText(const Combination& combination);
// The text back: modifiers in any order and case, each followed by '+',
// then one key name. Empty text is "types nothing". Nothing when a part is
// not a name.
std::optional<Combination> ParseCombination(const std::string& text);

// The record step: takes the next combination pressed on the keyboard, as
// the window reports its key transitions (virtual-key codes; left and right
// modifiers are the same modifier).
//   Idle --Start--> Waiting --a key that is no modifier goes down--> Done
//   Waiting --every modifier pressed has come up again--> Done (the first
//     modifier pressed is the key, the others its flags: Win alone, say)
//   Waiting --Cancel--> Idle;  Done --Start--> Waiting
// Keys that were already down when the record started (the Enter that
// pressed the button) are not part of it.
class ComboRecorder {
 public:
  enum class State { Idle, Waiting, Done };

  void Start();
  void Cancel();
  // A key went down (up = false) or up. True when this completed the
  // combination.
  bool Key(std::uint8_t vk, bool up);

  State GetState() const { return state_; }
  // The combination, once Done.
  const Combination& Result() const { return result_; }

 private:
  State state_ = State::Idle;
  std::vector<std::uint8_t> downModifiers_;  // in the order pressed
  std::vector<std::uint8_t> pressed_;        // every modifier pressed during the record
  Combination result_;
};

}  // namespace keys
