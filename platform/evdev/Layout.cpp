#include "platform/evdev/Layout.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "platform/evdev/KeyCodes.h"

namespace plat::evdev {
namespace {

// XKB numbers keys as the kernel does, plus 8.
constexpr std::uint32_t kXkbOffset = 8;

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out;
}

xkb_keysym_t SymFor(std::uint8_t vk) {
  if (vk >= 'A' && vk <= 'Z') return XKB_KEY_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XKB_KEY_0 + (vk - '0');
  return XKB_KEY_NoSymbol;
}

// For one layout of the keymap: each letter's and digit's key, found on
// the lowest level that has it.
std::map<std::uint8_t, std::uint16_t> KeysOfLayout(xkb_keymap* keymap, xkb_layout_index_t layout) {
  std::map<xkb_keysym_t, std::pair<xkb_level_index_t, xkb_keycode_t>> found;
  const xkb_keycode_t min = xkb_keymap_min_keycode(keymap), max = xkb_keymap_max_keycode(keymap);
  for (xkb_keycode_t code = min; code <= max && code >= kXkbOffset; ++code) {
    if (layout >= xkb_keymap_num_layouts_for_key(keymap, code)) continue;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, layout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap, code, layout, level, &syms);
      for (int i = 0; i < n; ++i) {
        auto it = found.find(syms[i]);
        if (it == found.end() || level < it->second.first) found[syms[i]] = {level, code};
      }
    }
  }
  std::map<std::uint8_t, std::uint16_t> keys;
  for (int vk = '0'; vk <= 'Z'; ++vk) {
    auto it = found.find(SymFor(static_cast<std::uint8_t>(vk)));
    if (it != found.end()) keys[static_cast<std::uint8_t>(vk)] = static_cast<std::uint16_t>(it->second.second - kXkbOffset);
  }
  return keys;
}

}  // namespace

std::optional<LetterKeys> LetterKeys::Compile(const KeyboardConfig& config) {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
  if (!context) return std::nullopt;
  // A layout that cannot be compiled is told by the caller, in one line.
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  const std::string layouts = Join(config.layouts), variants = Join(config.variants);
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = config.model.empty() ? "pc105" : config.model.c_str();
  names.layout = layouts.c_str();
  names.variant = variants.c_str();
  names.options = config.options.c_str();
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
  if (!keymap) return std::nullopt;
  LetterKeys result;
  const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap.get());
  for (xkb_layout_index_t layout = 0; layout < count; ++layout) {
    auto keys = KeysOfLayout(keymap.get(), layout);
    int letters = 0;
    for (int vk = 'A'; vk <= 'Z'; ++vk) letters += keys.count(static_cast<std::uint8_t>(vk));
    // Latin: every letter of the alphabet somewhere on the layout.
    if (letters < 26) continue;
    result.keys_ = std::move(keys);
    if (layout < config.layouts.size()) {
      result.source_ = config.layouts[layout];
      if (layout < config.variants.size() && !config.variants[layout].empty())
        result.source_ += "(" + config.variants[layout] + ")";
    }
    break;
  }
  return result;
}

std::uint16_t LetterKeys::KeyFor(std::uint8_t vk) const {
  auto it = keys_.find(vk);
  return it != keys_.end() ? it->second : UsKeyCode(vk);
}

}  // namespace plat::evdev
