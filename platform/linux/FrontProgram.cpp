#include "platform/linux/FrontProgram.h"

#include "platform/linux/WaylandFront.h"
#include "platform/x11/XFrontProgram.h"

namespace plat::desktop {

std::unique_ptr<FrontProgram> OpenFrontProgram(const EnvLookup& env) {
  if (IsWaylandSession(env)) return OpenWaylandFront(env);
  // X11: the window manager's active window.
  return x11::OpenXFrontProgram();
}

}  // namespace plat::desktop
