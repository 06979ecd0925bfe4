// The program in front where the compositor itself tells it over D-Bus:
// KWin (KDE Plasma), through a small script that the program loads into
// it while it follows, and GNOME Shell, through the extension that the
// package installs and the user enables once. Both call the same object,
// which the program registers on the session bus:
//   service and interface org.zemro2.FrontProgram, path /org/zemro2/FrontProgram
//   Front(s desktopFile, s class, s instance)  the window that became active
//   Windows(s ids)                             every window's ids, one a line
#pragma once

#include <QDBusConnection>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/FrontProgram.h"

namespace plat::desktop {

inline constexpr char kFrontService[] = "org.zemro2.FrontProgram";
inline constexpr char kFrontPath[] = "/org/zemro2/FrontProgram";
// GNOME Shell's extensions' ids, as packaging/gnome-shell installs them:
// the one for GNOME Shell 42 to 44, and the one for 45 and later.
inline constexpr char kGnomeExtension[] = "zemro2-front@zemro2.org";
inline constexpr char kGnomeExtensionEsm[] = "zemro2-front-esm@zemro2.org";
// The script's name inside KWin.
inline constexpr char kKWinScriptName[] = "zemro2-front";

// The KWin script that reports to the object, for Plasma 5 and 6
// (platform/linux/front/kwin-front.js).
std::string KWinScript();

// KWin on `bus`: the script, written into `folder`, is loaded and run; it
// is unloaded when the source goes. None when the receiving object cannot
// be registered (`why` says why).
std::unique_ptr<FrontProgram> OpenKWinFront(QDBusConnection bus, const std::string& folder, std::string& why);

// GNOME Shell on `bus`: the receiving object, for the extension; says on
// standard error when neither extension is enabled, with the command that
// enables the one for the running GNOME Shell.
std::unique_ptr<FrontProgram> OpenGnomeFront(QDBusConnection bus, std::string& why);

// The command that enables the extension for GNOME Shell `shellVersion`
// (its ShellVersion property, e.g. "46.0"); both, each with its versions,
// when the version is not known.
std::string GnomeEnableCommand(const std::string& shellVersion);

}  // namespace plat::desktop
