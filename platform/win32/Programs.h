// Which programs have windows: the one in front, and every one with a
// window open. Asked when needed; nothing here follows the system.
#pragma once

#include <vector>

#include "platform/Types.h"

namespace plat::win {

// The executable's file name ("vlc.exe", UTF-8) of the process whose window
// is in front; empty when there is none or the system does not say.
std::vector<AnsiString> ProgramsInFront();

// The executables of the visible, unowned top-level windows with a title,
// other than this process's own, each once, in the windows' order.
std::vector<AnsiString> OpenPrograms();

}  // namespace plat::win
