#include "keys/Layouts.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>

#include "keys/KeyNames.h"
#include "lib/codepage/CodePage.h"

namespace keys {
namespace {

constexpr char kLayoutPrefix[] = "LAYOUT_";
constexpr char kSlotPrefix[] = "KEY_";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::string p = prefix;
  return text.size() >= p.size() && Lower(text.substr(0, p.size())) == Lower(p);
}

// "12" as 12; nothing for anything but digits (no sign, no blanks).
std::optional<int> Digits(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool IsLayoutName(const std::string& name) { return LayoutSectionNumber(name).has_value(); }

// Splits PROGRAM at its commas into the names as they match.
std::vector<std::string> ProgramNames(const plat::AnsiString& value) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= value.size()) {
    const std::size_t comma = std::min(value.find(',', from), value.size());
    const std::string name = ProgramKey(codepage::Cp1251ToUtf8(Trim(value.substr(from, comma - from))));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    from = comma + 1;
  }
  return names;
}

bool PlaysIn(const Layout& layout, int slot) {
  return layout.hasSlot[slot] && layout.map.HasAction(slot);
}

}  // namespace

std::optional<int> LayoutSectionNumber(const plat::AnsiString& section) {
  if (!StartsWithNoCase(section, kLayoutPrefix)) return std::nullopt;
  return Digits(section.substr(sizeof kLayoutPrefix - 1));
}

// "Обычный".
const char kFirstModeName[] = "\316\341\373\367\355\373\351";

bool Layout::operator==(const Layout& o) const {
  return section == o.section && name == o.name && programs == o.programs && mode == o.mode && map == o.map &&
         std::equal(std::begin(hasSlot), std::end(hasSlot), std::begin(o.hasSlot));
}

bool Layouts::NeedsProgram() const {
  return std::any_of(list.begin(), list.end(), [](const Layout& l) { return !l.programs.empty(); });
}

std::string ProgramKey(const std::string& name) {
  std::string key = Trim(name);
  const std::size_t slash = key.find_last_of("\\/");
  if (slash != std::string::npos) key.erase(0, slash + 1);
  key = Lower(key);
  if (key.size() > 4 && key.compare(key.size() - 4, 4, ".exe") == 0) key.resize(key.size() - 4);
  return key;
}

void LoadLayouts(ini::IniFile& ini, Layouts& layouts, LayoutsReport* report) {
  layouts = Layouts();
  if (report) *report = LayoutsReport();
  const std::vector<plat::AnsiString> sections = ini.SectionNames();

  // The layouts in the order of the file, then each slot section given to
  // its layout.
  std::map<std::string, std::size_t> byName;  // lower-case section -> index
  for (const plat::AnsiString& section : sections) {
    if (!IsLayoutName(section)) continue;
    Layout layout;
    layout.section = section;
    ini::ValueSource programSource;
    const plat::AnsiString program = ini.ReadString(section, "PROGRAM", "", &programSource);
    layout.programs = ProgramNames(program);
    layout.mode = Trim(ini.ReadString(section, "MODE", ""));
    layout.name = Trim(ini.ReadString(section, "NAME", ""));
    if (layout.name.empty())
      layout.name = !layout.programs.empty() ? codepage::Utf8ToCp1251(layout.programs.front()) : layout.mode;
    if (layout.name.empty()) layout.name = section;
    if (report) {
      if (programSource == ini::ValueSource::File && layout.programs.empty())
        report->problems.push_back({LayoutProblem::Kind::EmptyProgram, section});
      if (layout.programs.empty() && layout.mode.empty())
        report->problems.push_back({LayoutProblem::Kind::NeverPlays, section});
    }
    byName[Lower(section)] = layouts.list.size();
    layouts.list.push_back(std::move(layout));
  }
  for (const plat::AnsiString& section : sections) {
    const std::size_t dot = section.find('.');
    if (dot == std::string::npos || !IsLayoutName(section.substr(0, dot))) continue;
    const auto owner = byName.find(Lower(section.substr(0, dot)));
    const std::string slotName = section.substr(dot + 1);
    const std::optional<int> number =
        StartsWithNoCase(slotName, kSlotPrefix) ? Digits(slotName.substr(sizeof kSlotPrefix - 1)) : std::nullopt;
    if (!number || *number < 1 || *number > kSlotCount) {
      if (report) report->problems.push_back({LayoutProblem::Kind::BadSlot, section});
      continue;
    }
    if (owner == byName.end()) {
      if (report) report->problems.push_back({LayoutProblem::Kind::NoLayout, section});
      continue;
    }
    layouts.list[owner->second].hasSlot[*number - 1] = true;
  }

  if (report) report->slots.resize(layouts.list.size());
  for (std::size_t i = 0; i < layouts.list.size(); ++i) {
    Layout& layout = layouts.list[i];
    ReadLayoutSlots(ini, layout.section + ".", layout.hasSlot, layout.map, report ? &report->slots[i] : nullptr);
    if (layout.mode.empty()) continue;
    const bool known = std::any_of(layouts.modes.begin(), layouts.modes.end(), [&](const plat::AnsiString& m) {
      return Lower(m) == Lower(layout.mode);
    });
    if (!known) layouts.modes.push_back(layout.mode);
  }
}

int ChooseLayout(const Layouts& layouts, int slot, const std::vector<std::string>& programsInFront,
                 std::size_t mode) {
  if (layouts.list.empty() || slot < 0 || slot >= kSlotCount) return -1;
  const std::string modeName = mode > 0 && mode < layouts.modes.size() ? Lower(layouts.modes[mode]) : "";
  std::vector<std::string> front;
  for (const std::string& name : programsInFront) front.push_back(ProgramKey(name));
  auto forProgram = [&](const Layout& l) {
    return std::any_of(l.programs.begin(), l.programs.end(), [&](const std::string& p) {
      return std::find(front.begin(), front.end(), p) != front.end();
    });
  };
  auto forMode = [&](const Layout& l) { return !modeName.empty() && Lower(l.mode) == modeName; };
  // Program and mode, the program in every mode, the mode for every program.
  const std::function<bool(const Layout&)> ranks[] = {
      [&](const Layout& l) { return forProgram(l) && forMode(l); },
      [&](const Layout& l) { return forProgram(l) && l.mode.empty(); },
      [&](const Layout& l) { return l.programs.empty() && forMode(l); },
  };
  for (const auto& rank : ranks) {
    for (std::size_t i = 0; i < layouts.list.size(); ++i) {
      const Layout& l = layouts.list[i];
      if (rank(l) && PlaysIn(l, slot)) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace keys
