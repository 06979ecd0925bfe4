// The Wayland side of the program in front: each desktop family has its own
// way to tell it, since Wayland gives ordinary programs none.
#pragma once

#include <memory>

#include "platform/linux/FrontProgram.h"
#include "platform/linux/Session.h"

namespace plat::desktop {

enum class WaylandFront { KWin, GnomeShell, WlrootsList };

// From $XDG_CURRENT_DESKTOP: KDE's KWin, GNOME Shell, or (any other) the
// wlroots compositors' window list, which a compositor without it refuses.
WaylandFront WaylandFrontFor(const EnvLookup& env);

// The source of a Wayland session; null, said on standard error, where the
// desktop offers none.
std::unique_ptr<FrontProgram> OpenWaylandFront(const EnvLookup& env);

}  // namespace plat::desktop
