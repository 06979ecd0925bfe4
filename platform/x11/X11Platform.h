// The desktop backend of the platform layer: Qt 6 for the message loop,
// the window, the boxes and the tray; Xlib and XTEST for the remote's hot
// keys and the typed keys; POSIX for files, commands and the instance lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace plat::x11 {

// Needs the QApplication to exist already. `args` are the program's
// arguments after its own name.
std::unique_ptr<Backend> CreateX11Backend(std::vector<std::string> args);

// The message about a Wayland session, in UTF-8.
extern const char kWaylandNotice[];

}  // namespace plat::x11
