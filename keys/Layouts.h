// Layouts: slots that play instead of the everywhere map's while a given
// program is in front, or while a mode is on.
//
// In the key map file a layout is a section LAYOUT_<n> and its slots are
// sections LAYOUT_<n>.KEY_<m>, with the keys of a KEY_<m> section:
//
//   [LAYOUT_1]
//   NAME=Видео          ; shown in the status window and the tray's hint
//   PROGRAM=vlc.exe, vlc ; the program's names, any of them matches
//   MODE=               ; a mode's name: plays only while that mode is on
//   [LAYOUT_1.KEY_18]
//   KEY=39
//
// PROGRAM's names match the program in front without regard to case (of
// the Latin letters), without a folder and without ".exe", so that one
// file serves Windows ("vlc.exe") and Linux ("vlc"). A layout without
// PROGRAM plays in front of every program while its MODE is on.
//
// A slot that a layout leaves empty (no KEY, no EXEC, no SWITCH) plays the
// next layout that has it, and at last the everywhere map's. Loading only
// reads these sections: the start-up rewrite leaves them byte for byte, and
// a file without them plays as it always did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keys/KeyMap.h"
#include "lib/ini/IniFile.h"

namespace keys {

struct Layout {
  plat::AnsiString section;  // "LAYOUT_1"
  plat::AnsiString name;     // NAME; else the first program; else the mode (1251)
  // PROGRAM's names as they match: UTF-8, lower case, no folder, no ".exe".
  std::vector<std::string> programs;
  plat::AnsiString mode;     // MODE (1251); empty: in every mode
  KeyMap map;                // its slots; KEY 0 and DELAY 150 where not given
  bool hasSlot[kSlotCount] = {};  // the file has a section for the slot
  bool operator==(const Layout& o) const;
};

// The first mode, which is on at the start and has no layouts of its own.
extern const char kFirstModeName[];  // "Обычный" (1251)

struct Layouts {
  std::vector<Layout> list;  // in the order of the file
  // The modes that the mode button steps through: kFirstModeName, then
  // each MODE that a layout names, in the order of the file.
  std::vector<plat::AnsiString> modes{kFirstModeName};
  bool Empty() const { return list.empty(); }
  // Some layout asks for the program in front.
  bool NeedsProgram() const;
  // The next mode after `mode`, round to the first.
  std::size_t NextMode(std::size_t mode) const { return modes.empty() ? 0 : (mode + 1) % modes.size(); }
};

// What is wrong with a layout's sections, for the key map tool.
struct LayoutProblem {
  enum class Kind {
    NoLayout,      // LAYOUT_n.KEY_m without its LAYOUT_n
    BadSlot,       // LAYOUT_n.<anything but KEY_1 .. KEY_32>
    NeverPlays,    // a layout without PROGRAM and without MODE
    EmptyProgram,  // PROGRAM names nothing
  };
  Kind kind;
  plat::AnsiString section;
};

struct LayoutsReport {
  std::vector<LayoutProblem> problems;
  // Per layout, in the order of Layouts::list: what loading made of each
  // slot section's values (only where hasSlot).
  std::vector<KeyMapReport> slots;
};

// Reads the layouts of an open file; reads only.
void LoadLayouts(ini::IniFile& ini, Layouts& layouts, LayoutsReport* report = nullptr);

// n of a layout's section "LAYOUT_<n>" (any case); none for any other.
std::optional<int> LayoutSectionNumber(const plat::AnsiString& section);

// A name of the program in front as PROGRAM's names match it.
std::string ProgramKey(const std::string& name);

// Which layout plays `slot` for the program in front (its names) while
// mode `mode` is on: the index in layouts.list, or -1 for the everywhere
// map. A layout of that program and that mode goes first, then one of that
// program for every mode, then one of that mode for every program; among
// equals the first in the file. Only a layout whose slot does something
// plays it.
int ChooseLayout(const Layouts& layouts, int slot, const std::vector<std::string>& programsInFront,
                 std::size_t mode);

}  // namespace keys
