// The desktop program's side of the platform layer on Linux: Qt 6 for the
// message loop, the window, the boxes and the tray; POSIX for files,
// commands and the instance lock; the remote's keys through RemoteKeys
// (the paired receiver at the device level, or X11's hot keys and XTEST,
// chosen at start).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace plat::evdev {
struct StartProbe;
}

namespace plat::desktop {

// Qt's own texts (the buttons of its boxes, its file dialog) in Russian,
// as the program's own are, whatever the system's language; false where
// Qt's translations are not installed (they stay English then).
bool LoadQtTranslations();

// Whether Qt's platform shows windows to anyone: not on a text console,
// where the program runs offscreen. Needs the QApplication.
bool WindowsShow();

// Needs the QApplication to exist already. `args` are the program's
// arguments after its own name; `probe` is what the session offers for the
// remote's keys, looked at once before Qt started.
std::unique_ptr<Backend> CreateDesktopBackend(std::vector<std::string> args, const evdev::StartProbe& probe);

}  // namespace plat::desktop
