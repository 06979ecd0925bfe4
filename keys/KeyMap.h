// The key map: what each of the 32 remote buttons does.
#pragma once

#include <cstdint>

#include "platform/Files.h"
#include "platform/Types.h"
#include "lib/ini/IniFile.h"

namespace keys {

constexpr int kSlotCount = 32;

// One slot of the key map: entry s of each of the seven arrays, read in
// place. It lives no longer than the map it views.
struct KeySlot {
  bool CTRL, ALT, SHIFT, WIN;
  std::int32_t KEY;
  std::int32_t DELAY;
  const plat::AnsiString& EXEC;

  // A slot does something when it types a key or starts a command.
  bool HasAction() const { return KEY != 0 || !EXEC.empty(); }
};

// Seven parallel arrays; slot s is entry s of each. All zero before loading.
struct KeyMap {
  bool CTRL[kSlotCount] = {};
  bool ALT[kSlotCount] = {};
  bool SHIFT[kSlotCount] = {};
  bool WIN[kSlotCount] = {};
  std::int32_t KEY[kSlotCount] = {};
  std::int32_t DELAY[kSlotCount] = {};
  plat::AnsiString EXEC[kSlotCount];

  // `slot` from 0 to kSlotCount - 1.
  KeySlot Slot(int slot) const {
    return {CTRL[slot], ALT[slot], SHIFT[slot], WIN[slot], KEY[slot], DELAY[slot], EXEC[slot]};
  }
  bool HasAction(int slot) const { return Slot(slot).HasAction(); }

  bool operator==(const KeyMap& o) const {
    for (int s = 0; s < kSlotCount; ++s) {
      if (CTRL[s] != o.CTRL[s] || ALT[s] != o.ALT[s] || SHIFT[s] != o.SHIFT[s] || WIN[s] != o.WIN[s] ||
          KEY[s] != o.KEY[s] || DELAY[s] != o.DELAY[s] || EXEC[s] != o.EXEC[s]) {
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

// What loading made of one slot's values, for the key map tool.
struct SlotReport {
  plat::AnsiString comment;                 // as read (and written back)
  plat::AnsiString found[kReadKeyCount];    // the value in the file, if any
  ini::ValueSource source[kReadKeyCount] = {};  // File, or why the default was taken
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

}  // namespace keys
