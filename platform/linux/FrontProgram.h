// The program in front on a Linux desktop, from whichever source the
// session offers: X11's active window, the wlroots compositors' foreign
// toplevels, KWin's scripting, or GNOME Shell's extension.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/Session.h"

namespace plat::desktop {

class FrontProgram {
 public:
  virtual ~FrontProgram() = default;
  // The application ids of the focused window, the most telling first;
  // empty when the source does not know.
  virtual std::vector<std::string> InFront() = 0;
  // The application ids of the windows open now, each once.
  virtual std::vector<std::string> Open() { return {}; }
};

// The source for this session; null where there is none.
std::unique_ptr<FrontProgram> OpenFrontProgram(const EnvLookup& env);

}  // namespace plat::desktop
