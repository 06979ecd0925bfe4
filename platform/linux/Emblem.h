// The program's emblem on the desktop: the window's icon and the five tray
// images.
#pragma once

#include <QIcon>
#include <vector>

namespace plat::desktop {

// The emblem at 16 and 32 pixels.
QIcon ProgramIcon();

// Five 16 x 16 images, fully opaque, the emblem on a square whose colour
// tells the state: 0 white, 1 red, 2 blue, 3 green, 4 blue on the left and
// green on the right.
std::vector<QIcon> TrayImages();

}  // namespace plat::desktop
