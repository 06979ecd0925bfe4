#include "platform/linux/WaylandFront.h"

#include <QDBusConnection>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/linux/FrontOverDBus.h"
#include "platform/linux/wayland/ForeignToplevels.h"

namespace plat::desktop {

WaylandFront WaylandFrontFor(const EnvLookup& env) {
  std::stringstream desktops(env("XDG_CURRENT_DESKTOP").value_or(""));
  for (std::string name; std::getline(desktops, name, ':');) {
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "kde") return WaylandFront::KWin;
    if (name == "gnome") return WaylandFront::GnomeShell;
  }
  return WaylandFront::WlrootsList;
}

std::unique_ptr<FrontProgram> OpenWaylandFront(const EnvLookup& env) {
  std::string why;
  std::unique_ptr<FrontProgram> source;
  switch (WaylandFrontFor(env)) {
    case WaylandFront::KWin: source = OpenKWinFront(QDBusConnection::sessionBus(), RuntimeFolder(env), why); break;
    case WaylandFront::GnomeShell: source = OpenGnomeFront(QDBusConnection::sessionBus(), why); break;
    case WaylandFront::WlrootsList: source = wayland::ForeignToplevels::Connect(why); break;
  }
  if (!source)
    std::fprintf(stderr, "zemro2: the program in front is not known (%s); layouts per program do not apply\n",
                 why.c_str());
  return source;
}

}  // namespace plat::desktop
