#include "platform/linux/FrontProgram.h"

#include "platform/x11/XFrontProgram.h"

namespace plat::desktop {

std::unique_ptr<FrontProgram> OpenFrontProgram(const EnvLookup& env) {
  // X11: the window manager's active window.
  if (!IsWaylandSession(env)) return x11::OpenXFrontProgram();
  return nullptr;
}

}  // namespace plat::desktop
