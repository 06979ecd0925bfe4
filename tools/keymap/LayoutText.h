// How the key map tool shows the layouts per program and per mode.
#pragma once

#include "keys/KeyMap.h"
#include "keys/Layouts.h"

namespace keymap {

// Each layout with the programs and the mode it plays for, the slots it
// plays and the values that fell back to their defaults; then what is
// wrong with the layouts' sections.
void PrintLayouts(const keys::KeyMap& everywhere, const keys::Layouts& layouts, const keys::LayoutsReport& report);

}  // namespace keymap
