// The key map: what each of the 32 remote buttons does.
#pragma once

#include <cstdint>

#include "platform/Files.h"
#include "platform/Types.h"
#include "lib/ini/IniFile.h"

namespace keys {

constexpr int kSlotCount = 32;

// What a held button does (HOLD): plays again at its hold-off's pace,
// plays once per press, or plays a second action once it is held LONG_MS.
enum class HoldMode { Repeat, Once, Long };
// HOLD's word for a mode: "repeat", "once", "long".
const char* HoldModeName(HoldMode mode);
constexpr std::int32_t kDefaultLongMs = 600;
constexpr std::int32_t kMinLongMs = 100;
constexpr std::int32_t kMaxLongMs = 5000;

// The second action of a HOLD=long slot: LONG_CTRL ... LONG_EXEC.
struct LongAction {
  bool CTRL = false, ALT = false, SHIFT = false, WIN = false;
  std::int32_t KEY = 0;
  plat::AnsiString EXEC;
  bool operator==(const LongAction& o) const {
    return CTRL == o.CTRL && ALT == o.ALT && SHIFT == o.SHIFT && WIN == o.WIN && KEY == o.KEY && EXEC == o.EXEC;
  }
};

// A slot's optional keys for a held button. A file without them gives
// these defaults: the slot repeats, as the program always did on Windows.
struct SlotHold {
  HoldMode mode = HoldMode::Repeat;
  std::int32_t longMs = kDefaultLongMs;  // kMinLongMs to kMaxLongMs
  LongAction longAction;
  bool operator==(const SlotHold& o) const {
    return mode == o.mode && longMs == o.longMs && longAction == o.longAction;
  }
};

// One slot of the key map: entry s of each of the seven arrays, read in
// place. It lives no longer than the map it views.
struct KeySlot {
  bool CTRL, ALT, SHIFT, WIN;
  std::int32_t KEY;
  std::int32_t DELAY;
  const plat::AnsiString& EXEC;
  bool SWITCH = false;  // it also switches to the next mode

  // A slot does something when it types a key, starts a command or
  // switches the mode.
  bool HasAction() const { return KEY != 0 || !EXEC.empty() || SWITCH; }
};

// A slot's action as a value of its own, to be played later than the map
// it came from may live.
struct SlotAction {
  bool CTRL = false, ALT = false, SHIFT = false, WIN = false;
  std::int32_t KEY = 0;
  std::int32_t DELAY = 0;
  plat::AnsiString EXEC;
  bool SWITCH = false;

  static SlotAction Of(const KeySlot& s) { return {s.CTRL, s.ALT, s.SHIFT, s.WIN, s.KEY, s.DELAY, s.EXEC, s.SWITCH}; }
  KeySlot View() const { return {CTRL, ALT, SHIFT, WIN, KEY, DELAY, EXEC, SWITCH}; }
};

// Seven parallel arrays; slot s is entry s of each. All zero before loading,
// and `hold` its defaults.
struct KeyMap {
  bool CTRL[kSlotCount] = {};
  bool ALT[kSlotCount] = {};
  bool SHIFT[kSlotCount] = {};
  bool WIN[kSlotCount] = {};
  std::int32_t KEY[kSlotCount] = {};
  std::int32_t DELAY[kSlotCount] = {};
  plat::AnsiString EXEC[kSlotCount];
  SlotHold hold[kSlotCount];
  bool SWITCH[kSlotCount] = {};  // the optional SWITCH=1: the mode button

  // `slot` from 0 to kSlotCount - 1.
  KeySlot Slot(int slot) const {
    return {CTRL[slot], ALT[slot], SHIFT[slot], WIN[slot], KEY[slot], DELAY[slot], EXEC[slot], SWITCH[slot]};
  }
  // The long action as a slot of its own, with the slot's DELAY.
  KeySlot LongSlot(int slot) const {
    const LongAction& a = hold[slot].longAction;
    return {a.CTRL, a.ALT, a.SHIFT, a.WIN, a.KEY, DELAY[slot], a.EXEC, false};
  }
  // The slot does something: its own action, or a long press's.
  bool HasAction(int slot) const {
    return Slot(slot).HasAction() || (hold[slot].mode == HoldMode::Long && LongSlot(slot).HasAction());
  }

  bool operator==(const KeyMap& o) const {
    for (int s = 0; s < kSlotCount; ++s) {
      if (CTRL[s] != o.CTRL[s] || ALT[s] != o.ALT[s] || SHIFT[s] != o.SHIFT[s] || WIN[s] != o.WIN[s] ||
          KEY[s] != o.KEY[s] || DELAY[s] != o.DELAY[s] || EXEC[s] != o.EXEC[s] || !(hold[s] == o.hold[s]) ||
          SWITCH[s] != o.SWITCH[s]) {
        return false;
      }
    }
    return true;
  }
};

struct SlotDefault {
  std::int32_t key;
  const char* comment;
};
extern const SlotDefault kSlotDefaults[kSlotCount];
constexpr std::int32_t kDefaultDelay = 150;

// "KEY_1" for slot 0 ... "KEY_32" for slot 31.
plat::AnsiString SectionName(int slot);

// The keys that loading reads, in the order it reads them.
enum KeyName { kComment, kCtrl, kAlt, kShift, kWin, kKey, kExec, kDelay, kReadKeyCount };
extern const char* const kKeyNames[kReadKeyCount];
// The value written to BREAK in every slot: 64 minus signs.
extern const char kBreakLine[];

// The optional keys of a held button, which loading reads and never
// writes: a file keeps them as the user wrote them, and a file without them
// loads as it always did.
enum HoldKeyName { kHold, kLongMs, kLongCtrl, kLongAlt, kLongShift, kLongWin, kLongKey, kLongExec, kHoldKeyCount };
extern const char* const kHoldKeyNames[kHoldKeyCount];

// The optional key of the mode button, read like HOLD's keys.
extern const char kSwitchKeyName[];  // "SWITCH"

// What loading made of one optional key's value.
enum class HoldValue {
  Absent,      // no such key: its default, as intended
  Taken,       // the value was used
  Empty,       // HOLD or a number without a value: the default
  NotANumber,  // a number key whose value breaks the integer rule: the default
  OutOfRange,  // a well-formed number outside 32 bits: the default
  NotAMode,    // HOLD other than repeat, once or long: repeat
  TooShort,    // LONG_MS below kMinLongMs: kDefaultLongMs
  TooLong,     // LONG_MS above kMaxLongMs: kDefaultLongMs
};

// What loading made of one slot's values, for the key map tool.
struct SlotReport {
  plat::AnsiString comment;                 // as read (and written back)
  plat::AnsiString found[kReadKeyCount];    // the value in the file, if any
  ini::ValueSource source[kReadKeyCount] = {};  // File, or why the default was taken
  plat::AnsiString holdFound[kHoldKeyCount];  // the optional keys' values in the file
  HoldValue hold[kHoldKeyCount] = {};
  plat::AnsiString switchFound;  // SWITCH's value in the file, if any
  HoldValue switchValue = HoldValue::Absent;

  // A value of an optional key was there and not taken.
  bool HoldRefused(HoldKeyName k) const { return hold[k] != HoldValue::Absent && hold[k] != HoldValue::Taken; }
};
struct KeyMapReport {
  SlotReport slots[kSlotCount];
};

// Reads every slot from the file and writes each value straight back, in
// the documented order. Throws plat::Exception("Unable to write to <file>")
// when the file cannot be written; slots not yet loaded then stay zero.
void LoadKeyMap(plat::FileSystem& files, const plat::AnsiString& fileName, KeyMap& map,
                KeyMapReport* report = nullptr);
// The reads and writes alone, on an open file, without UpdateFile: with a
// Preview IniFile this shows what a start would make of a file.
void LoadKeyMap(ini::IniFile& ini, KeyMap& map, KeyMapReport* report);
// Reads the slots of a layout's sections (`prefix` "LAYOUT_1." before each
// "KEY_n") without writing anything: KEY 0 and DELAY 150 where not given.
// `present[s]` says whether the section of slot s is in the file.
void ReadLayoutSlots(ini::IniFile& ini, const plat::AnsiString& prefix, const bool present[kSlotCount],
                     KeyMap& map, KeyMapReport* report);

}  // namespace keys
