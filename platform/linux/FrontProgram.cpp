#include "platform/linux/FrontProgram.h"

namespace plat::desktop {

std::unique_ptr<FrontProgram> OpenFrontProgram(const EnvLookup& env) {
  (void)env;
  return nullptr;
}

}  // namespace plat::desktop
