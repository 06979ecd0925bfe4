// The desktop backend of the platform layer: Qt 6 for the message loop,
// the window, the boxes and the tray; for the remote's keys either the
// paired receiver at the device level (evdev and uinput, any session) or
// Xlib and XTEST (an X11 session), chosen at start; POSIX for files,
// commands and the instance lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace plat::evdev {
struct StartProbe;
}

namespace plat::desktop {

// Needs the QApplication to exist already. `args` are the program's
// arguments after its own name; `probe` is what the session offers for the
// remote's keys, looked at once before Qt started.
std::unique_ptr<Backend> CreateDesktopBackend(std::vector<std::string> args, const evdev::StartProbe& probe);

}  // namespace plat::desktop
