// The five tray images: 16 x 16, fully opaque, the program's emblem in the
// middle of a square whose colour tells the state.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/Types.h"
#include "platform/win32/Handles.h"

namespace plat::win {

// 0 white, 1 red, 2 blue, 3 green, 4 blue on the left and green on the
// right. The emblem comes from the application's icon; without one the
// squares stay plain.
std::vector<UniqueIcon> MakeTrayImages(HINSTANCE instance);

}  // namespace plat::win
