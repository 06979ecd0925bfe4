// The command line of the desktop program zemro2: one table, read by its
// entry point and printed as its usage.
#pragma once

#include "lib/cmdline/Options.h"

namespace cmdline {

// The desktop program's own options, as Option::id. --help and --version
// are every program's and are not listed here.
enum DesktopOption {
  // New options join here and in the table in DesktopOptions.cpp.
  kSetup,
  kPair,
};

const Program& DesktopProgram();

}  // namespace cmdline
