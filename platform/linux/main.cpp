// The system's entry point of the desktop program.
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "lib/cmdline/DesktopOptions.h"
#include "platform/evdev/DeviceKeyboard.h"
#include "platform/evdev/Pairing.h"
#include "platform/linux/Session.h"
#include "platform/linux/DesktopPlatform.h"
#include "zemro2_config.h"

int main(int argc, char** argv) {
  // Questions about the program are answered before anything needs a display.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const cmdline::Program& program = cmdline::DesktopProgram();
  const cmdline::Request request = cmdline::ParseCommandLine(args, program);
  if (const std::optional<cmdline::Answer> answer =
          cmdline::AnswerFor(request, program, std::to_string(ZEMRO2_PROGRAM_VERSION))) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return answer->exitCode;
  }
  const auto env = plat::desktop::SystemEnvironment();
  if (request.Has(cmdline::kPair)) return plat::evdev::PairInTerminal(env);
  const auto display = env("DISPLAY");
  const bool x11 = display && !display->empty();
  // The paired receiver read at the device level works in any session.
  // The key map and the devices are looked at once; the backend takes the
  // same look.
  const plat::evdev::StartProbe probe = plat::evdev::ProbeStart(env, plat::evdev::PathsFrom(env));
  const bool device = plat::evdev::ChooseStart(probe.facts).keys == plat::evdev::KeysBy::Device;
  // Otherwise the hot keys and the typing go through X; on Wayland through
  // XWayland, where the window and the tray should be X clients too. Only
  // for us: the commands that the remote starts get the session's own
  // choice.
  const bool choose = x11 && !device && !env("QT_QPA_PLATFORM");
  const bool setup = request.Has(cmdline::kSetup);
  if (!x11 && !plat::desktop::IsWaylandSession(env)) {
    if (!device && !setup) {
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
  if (setup && !plat::desktop::WindowsShow()) {
    // Neither here nor in the running copy: an editor that no one sees
    // would keep the remote's buttons from playing.
    std::fprintf(stderr, "zemro2: the key map editor needs a desktop session (X11 or Wayland) to show its "
                         "window, and there is none here; run zemro2 --setup in the desktop, or edit %s "
                         "and check it with zemro2-keymap\n",
                 plat::evdev::PathsFrom(env).keyMap.c_str());
    return 1;
  }
  if (!plat::desktop::LoadQtTranslations())
    std::fprintf(stderr, "zemro2: Qt's Russian translations (qtbase_ru.qm) are not installed; "
                         "its dialogs' buttons stay English\n");
  QApplication::setApplicationName("zemro2");
  QApplication::setDesktopFileName("zemro2");
  try {
    auto backend = plat::desktop::CreateDesktopBackend(std::move(args), probe);
    app::ProgramMain(backend->Roles());
  } catch (const std::exception& e) {
    // Only a platform that cannot even start ends up here; the program's
    // own failures are shown by ProgramMain.
    std::fprintf(stderr, "zemro2: %s\n", e.what());
    return 1;
  }
  return 0;
}
