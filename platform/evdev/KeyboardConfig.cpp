#include "platform/evdev/KeyboardConfig.h"

#include <map>
#include <sstream>

namespace plat::evdev {
namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, ',')) out.push_back(Trim(part));
  if (!s.empty() && s.back() == ',') out.push_back({});
  return out;
}

// Layouts and variants as two comma lists; the variants are padded or cut
// to one per layout.
std::optional<KeyboardConfig> Make(const std::string& layouts, const std::string& variants, std::string model,
                                   std::string options) {
  KeyboardConfig c;
  for (const auto& l : SplitCommas(layouts))
    if (!l.empty()) c.layouts.push_back(l);
  if (c.layouts.empty()) return std::nullopt;
  c.variants = SplitCommas(variants);
  c.variants.resize(c.layouts.size());
  c.model = Trim(model);
  c.options = Trim(options);
  return c;
}

// "key = value" or "key: value" lines, the key trimmed; later lines win.
std::map<std::string, std::string> Pairs(const std::string& text, char separator) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find(separator);
    if (at == std::string::npos) continue;
    out[Trim(line.substr(0, at))] = Trim(line.substr(at + 1));
  }
  return out;
}

std::string Unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

std::string Get(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

std::optional<KeyboardConfig> ParseGnomeSources(const std::string& text) {
  // Every ('type', 'id') pair in order.
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\'' && text[i] != '"') continue;
    const auto end = text.find(text[i], i + 1);
    if (end == std::string::npos) break;
    strings.push_back(text.substr(i + 1, end - i - 1));
    i = end;
  }
  KeyboardConfig c;
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i] != "xkb") continue;
    const std::string& id = strings[i + 1];
    const auto plus = id.find('+');
    c.layouts.push_back(id.substr(0, plus));
    c.variants.push_back(plus == std::string::npos ? std::string() : id.substr(plus + 1));
  }
  if (c.layouts.empty()) return std::nullopt;
  return c;
}

std::optional<KeyboardConfig> ParseKxkbrc(const std::string& text) {
  // Only the [Layout] group counts.
  std::string group, layout;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (!t.empty() && t.front() == '[') {
      group = t;
      continue;
    }
    if (group == "[Layout]") layout += t + "\n";
  }
  const auto m = Pairs(layout, '=');
  if (Get(m, "Use") == "false") return std::nullopt;
  return Make(Get(m, "LayoutList"), Get(m, "VariantList"), Get(m, "Model"), Get(m, "Options"));
}

std::optional<KeyboardConfig> ParseLocalectl(const std::string& text) {
  const auto m = Pairs(text, ':');
  auto value = [&](const char* key) {
    const std::string v = Get(m, key);
    return v == "n/a" ? std::string() : v;
  };
  return Make(value("X11 Layout"), value("X11 Variant"), value("X11 Model"), value("X11 Options"));
}

std::optional<KeyboardConfig> ParseDefaultKeyboard(const std::string& text) {
  auto m = Pairs(text, '=');
  for (auto& entry : m) entry.second = Unquote(entry.second);
  return Make(Get(m, "XKBLAYOUT"), Get(m, "XKBVARIANT"), Get(m, "XKBMODEL"), Get(m, "XKBOPTIONS"));
}

std::optional<KeyboardConfig> ParseKeyboardConfig(const std::string& text) {
  if (text.find("XKBLAYOUT") != std::string::npos) return ParseDefaultKeyboard(text);
  if (text.find("X11 Layout") != std::string::npos) return ParseLocalectl(text);
  if (text.find("[Layout]") != std::string::npos) return ParseKxkbrc(text);
  if (text.find("('") != std::string::npos || text.find("(\"") != std::string::npos) return ParseGnomeSources(text);
  return std::nullopt;
}

}  // namespace plat::evdev
