// The system's entry point of the desktop program.
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "platform/evdev/DeviceKeyboard.h"
#include "platform/evdev/Pairing.h"
#include "platform/x11/Session.h"
#include "platform/x11/X11Platform.h"

int main(int argc, char** argv) {
  const auto env = plat::x11::SystemEnvironment();
  if (argc == 2 && std::string(argv[1]) == "--pair") return plat::evdev::PairInTerminal(env);
  const auto display = env("DISPLAY");
  const bool x11 = display && !display->empty();
  // The paired receiver read at the device level works in any session.
  const bool device = plat::evdev::ChooseStart(plat::evdev::ProbeStart(env, plat::evdev::PathsFrom(env)).facts).keys ==
                      plat::evdev::KeysBy::Device;
  // Otherwise the hot keys and the typing go through X; on Wayland through
  // XWayland, where the window and the tray should be X clients too. Only
  // for us: the commands that the remote starts get the session's own
  // choice.
  const bool choose = x11 && !device && !env("QT_QPA_PLATFORM");
  if (!x11 && !plat::x11::IsWaylandSession(env)) {
    if (!device) {
      std::fprintf(stderr, "zemro2: no X display (DISPLAY is not set), and no paired remote receiver to read; "
                           "pair it with zemro2 --pair\n");
      return 1;
    }
    // A text console: no window or tray, and the messages on stderr.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  if (choose) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication application(argc, argv);
  if (choose) ::unsetenv("QT_QPA_PLATFORM");
  QApplication::setApplicationName("zemro2");
  QApplication::setDesktopFileName("zemro2");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    auto backend = plat::x11::CreateX11Backend(std::move(args));
    app::ProgramMain(backend->Roles());
  } catch (const std::exception& e) {
    // Only a platform that cannot even start ends up here; the program's
    // own failures are shown by ProgramMain.
    std::fprintf(stderr, "zemro2: %s\n", e.what());
    return 1;
  }
  return 0;
}
