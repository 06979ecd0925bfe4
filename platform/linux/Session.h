// What the user's session tells the program through its environment: the
// kind of desktop session and the folders of the XDG base directories.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace plat::desktop {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's environment; HOME falls back to the user's entry in the
// password database.
EnvLookup SystemEnvironment();

// A Wayland session keeps global hot keys and synthetic input from
// ordinary programs; X11 programs there only see their own windows' keys.
bool IsWaylandSession(const EnvLookup& env);

// What the program says, once, when no tray host shows its icon: the
// remedy for the user's desktop ($XDG_CURRENT_DESKTOP) and the way to the
// window and its menu that works without one.
std::string NoTrayHostNotice(const EnvLookup& env);

// ZEMRO2_PLAIN_WINDOW set (and not 0) keeps the status view a plain window
// where it would be an overlay above all windows, for a compositor that
// shows the overlay wrongly.
bool PlainWindowWanted(const EnvLookup& env);

// $XDG_CONFIG_HOME/zemro2, or ~/.config/zemro2 when it is unset or not an
// absolute path; empty without a home folder.
std::string ConfigFolder(const EnvLookup& env);

// $XDG_RUNTIME_DIR, the user's private folder that lives as long as the
// login; the configuration folder where there is none.
std::string RuntimeFolder(const EnvLookup& env);

// Creates the folder and its missing parents, private to the user; true when
// it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace plat::desktop
