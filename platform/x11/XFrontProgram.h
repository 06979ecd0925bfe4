// The program in front on an X11 desktop, as the window manager tells it
// through the EWMH properties of the root window: the active window
// (_NET_ACTIVE_WINDOW) and the managed ones (_NET_CLIENT_LIST), each
// named by its WM_CLASS. A connection of its own, asked only when the
// program wants to know; no events are followed.
#pragma once

#include <memory>

#include "platform/linux/FrontProgram.h"

namespace plat::x11 {

// Null when there is no X server to connect to.
std::unique_ptr<desktop::FrontProgram> OpenXFrontProgram();

}  // namespace plat::x11
