// The session's keyboard configuration, read from the text of the places
// where desktops and the system keep it. Pure parsers: the caller fetches
// the text (a command's output, a file).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat::evdev {

// XKB's rule names: a model, the layouts in order with their variants
// (as many variants as layouts, empty for the default), the options.
struct KeyboardConfig {
  std::string model;
  std::vector<std::string> layouts;
  std::vector<std::string> variants;
  std::string options;
  bool operator==(const KeyboardConfig& o) const {
    return model == o.model && layouts == o.layouts && variants == o.variants && options == o.options;
  }
};

// GNOME's input sources, as `gsettings get org.gnome.desktop.input-sources
// sources` prints them: [('xkb', 'de+nodeadkeys'), ('ibus', 'mozc-jp')].
// Sources other than xkb are skipped. Nothing when no xkb source is listed.
std::optional<KeyboardConfig> ParseGnomeSources(const std::string& text);

// KDE's kxkbrc ([Layout] LayoutList=, VariantList=, Model=, Options=).
// Nothing when it lists no layout or says Use=false (KDE then leaves the
// layout to the system).
std::optional<KeyboardConfig> ParseKxkbrc(const std::string& text);

// `localectl status` (X11 Layout:, X11 Model:, X11 Variant:, X11 Options:).
std::optional<KeyboardConfig> ParseLocalectl(const std::string& text);

// /etc/default/keyboard (XKBLAYOUT="de,us", XKBVARIANT=, XKBMODEL=,
// XKBOPTIONS=), shell assignments with optional quotes.
std::optional<KeyboardConfig> ParseDefaultKeyboard(const std::string& text);

// Any of the four, told apart by their contents.
std::optional<KeyboardConfig> ParseKeyboardConfig(const std::string& text);

}  // namespace plat::evdev
