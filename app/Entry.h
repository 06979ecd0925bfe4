// The program's entry, called by the backend's system entry point.
#pragma once

#include "platform/Platform.h"

namespace app {
// Runs the whole program on the given platform; always returns 0.
int ProgramMain(const plat::Platform& platform);
}  // namespace app
