// Where the session keeps its keyboard layout, read at start: the test's
// file (ZEMRO2_KEYBOARD_CONFIG), the desktop's input sources (GNOME's
// settings, KDE's kxkbrc), else the system's default (/etc/default/keyboard
// or localectl), else US.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/evdev/Devices.h"
#include "platform/evdev/KeyboardConfig.h"

namespace plat::evdev {

KeyboardConfig SessionKeyboardConfig(const desktop::EnvLookup& env, const DevicePaths& paths);

// A command's output, without a shell, waited for at most `ms`; nothing
// when it cannot be started, fails or takes longer.
std::optional<std::string> CommandOutput(const std::vector<std::string>& argv, int ms);

}  // namespace plat::evdev
