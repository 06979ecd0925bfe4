#include "platform/evdev/StartChoice.h"

namespace plat::evdev {

StartChoice ChooseStart(const StartFacts& f) {
  if (f.paired && f.uinput == Access::Opens && f.receiver != Access::Denied) return {KeysBy::Device, Notice::None};
  const Notice why = f.paired && f.uinput != Access::Opens ? Notice::Uinput : Notice::Pair;
  if (f.x11 && !f.wayland) return {KeysBy::X11, f.paired ? why : Notice::None};
  return {f.x11 ? KeysBy::X11 : KeysBy::None, why};
}

StartChoice ChooseWithoutUinput(StartFacts facts) {
  facts.uinput = Access::Denied;
  return ChooseStart(facts);
}

}  // namespace plat::evdev
