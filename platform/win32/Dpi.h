// The window is designed at 96 dpi; on a monitor of another scale every
// size of it is multiplied by dpi / 96.
#pragma once

#include <windows.h>

namespace plat::win {

constexpr UINT kDesignDpi = 96;

// A 96-dpi length at `dpi`, rounded to the nearest pixel; at 96 dpi it is
// the length itself.
inline int Scale(int value, UINT dpi) { return ::MulDiv(value, static_cast<int>(dpi), kDesignDpi); }

// The DPI of the monitor that the window is on. Before Windows 10 (1607)
// the system can tell only its own DPI, the one of the primary monitor.
UINT WindowDpi(HWND hwnd);

// The system's small and large icon sizes at `dpi`: the notification area
// and a window's caption ask for the small one.
int SmallIconSize(UINT dpi);
int LargeIconSize(UINT dpi);

}  // namespace plat::win
