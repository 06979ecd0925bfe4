#include "platform/linux/FrontProgram.h"

#include "platform/linux/WaylandFront.h"

namespace plat::desktop {

std::unique_ptr<FrontProgram> OpenFrontProgram(const EnvLookup& env) {
  if (IsWaylandSession(env)) return OpenWaylandFront(env);
  return nullptr;
}

}  // namespace plat::desktop
