// Steps of the start-up as the Windows backend sees them. The program
// itself records nothing: the hook is null. The benchmark's build of the
// program sets it, to see where the start-up's time goes.
#pragma once

namespace plat::win {

extern void (*g_startupTrace)(const char* step) noexcept;

inline void TraceStep(const char* step) noexcept {
  if (g_startupTrace) g_startupTrace(step);
}

}  // namespace plat::win
