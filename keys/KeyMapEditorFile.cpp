// The key map editor and the file: loading the everywhere rows and the
// layouts, adding a layout, and writing back what changed.
#include <algorithm>
#include <cctype>

#include "keys/KeyMapEditor.h"
#include "keys/KeyNames.h"
#include "keys/KeyTexts.h"
#include "keys/Layouts.h"
#include "lib/codepage/CodePage.h"

namespace keys {
namespace {

EditorRow RowOf(const KeyMap& map, int s, const plat::AnsiString& comment) {
  EditorRow r;
  r.comment = comment;
  r.keys = {map.CTRL[s], map.ALT[s], map.SHIFT[s], map.WIN[s], map.KEY[s]};
  r.exec = map.EXEC[s];
  r.delay = map.DELAY[s];
  r.hold = map.hold[s];
  r.switchMode = map.SWITCH[s];
  return r;
}

}  // namespace

void WriteRowChanges(ini::IniFile& ini, const plat::AnsiString& section, const EditorRow& was, const EditorRow& now) {
  if (now.comment != was.comment) ini.WriteString(section, kKeyNames[kComment], now.comment);
  const bool flags[][2] = {{now.keys.ctrl, was.keys.ctrl},
                           {now.keys.alt, was.keys.alt},
                           {now.keys.shift, was.keys.shift},
                           {now.keys.win, was.keys.win}};
  const KeyName flagKeys[] = {kCtrl, kAlt, kShift, kWin};
  for (int f = 0; f < 4; ++f)
    if (flags[f][0] != flags[f][1]) ini.WriteBool(section, kKeyNames[flagKeys[f]], flags[f][0]);
  if (now.keys.key != was.keys.key) ini.WriteInteger(section, kKeyNames[kKey], now.keys.key);
  if (now.exec != was.exec) ini.WriteString(section, kKeyNames[kExec], now.exec);
  if (now.delay != was.delay) ini.WriteInteger(section, kKeyNames[kDelay], now.delay);

  // The keys of a held button and of the mode button: a file that never
  // had them gets them only when the user sets them.
  const SlotHold& h = now.hold;
  const SlotHold& w = was.hold;
  if (h.mode != w.mode) ini.WriteString(section, kHoldKeyNames[kHold], HoldModeName(h.mode));
  if (h.longMs != w.longMs) ini.WriteInteger(section, kHoldKeyNames[kLongMs], h.longMs);
  const LongAction& a = h.longAction;
  const LongAction& b = w.longAction;
  const bool longFlags[][2] = {{a.CTRL, b.CTRL}, {a.ALT, b.ALT}, {a.SHIFT, b.SHIFT}, {a.WIN, b.WIN}};
  const HoldKeyName longKeys[] = {kLongCtrl, kLongAlt, kLongShift, kLongWin};
  for (int f = 0; f < 4; ++f)
    if (longFlags[f][0] != longFlags[f][1]) ini.WriteBool(section, kHoldKeyNames[longKeys[f]], longFlags[f][0]);
  if (a.KEY != b.KEY) ini.WriteInteger(section, kHoldKeyNames[kLongKey], a.KEY);
  if (a.EXEC != b.EXEC) ini.WriteString(section, kHoldKeyNames[kLongExec], a.EXEC);
  if (now.switchMode != was.switchMode) ini.WriteBool(section, kSwitchKeyName, now.switchMode);
}

void KeyMapEditor::Load(plat::FileSystem& files, const plat::AnsiString& fileName) {
  // A preview makes the start's reads, defaults included, and writes
  // nothing.
  ini::IniFile ini(files, fileName, ini::IniFile::Access::Preview);
  KeyMap map;
  KeyMapReport report;
  LoadKeyMap(ini, map, &report);
  pages_.assign(1, EditorPage());
  for (int s = 0; s < kSlotCount; ++s) pages_[0].loaded[s] = RowOf(map, s, report.slots[s].comment);
  pages_[0].rows = pages_[0].loaded;
  LoadLayoutPages(ini);
  page_ = 0;
  recorder_.Cancel();
  selected_ = -1;
  Accept();
}

void KeyMapEditor::LoadLayoutPages(ini::IniFile& ini) {
  Layouts layouts;
  LayoutsReport report;
  LoadLayouts(ini, layouts, &report);
  for (std::size_t i = 0; i < layouts.list.size(); ++i) {
    const keys::Layout& l = layouts.list[i];
    EditorPage page;
    // PROGRAM and NAME as the file spells them, for writing back.
    page.info = {l.section, l.name, Trim(ini.ReadString(l.section, "PROGRAM", "")), l.mode};
    for (int s = 0; s < kSlotCount; ++s) {
      page.present[s] = l.hasSlot[s];
      page.loaded[s] = RowOf(l.map, s, l.hasSlot[s] ? report.slots[i].slots[s].comment : "");
    }
    page.rows = page.loaded;
    page.loadedInfo = page.info;
    pages_.push_back(std::move(page));
  }
}

std::optional<std::string> KeyMapEditor::SetLayoutInfo(EditorLayout& info, const std::string& programs,
                                                       const std::string& name, const std::string& mode) {
  auto refusal = [](const char* reason) {
    return codepage::Cp1251ToUtf8(text::kLayoutWord) + codepage::Cp1251ToUtf8(reason);
  };
  const std::string program = Trim(programs);
  if (program.find_first_not_of(", \t") == std::string::npos) return refusal(text::kCheckNoProgram);
  EditorLayout taken = info;
  for (auto [from, to] : {std::pair{&program, &taken.programs}, {&name, &taken.name}, {&mode, &taken.mode}}) {
    const std::string value = Trim(*from);
    if (value.find_first_of("\r\n") != std::string::npos) return refusal(text::kCheckOneLine);
    auto bytes = codepage::Utf8ToCp1251Exact(value);
    if (!bytes) return refusal(text::kCheckNotCp1251);
    if (bytes->size() > ini::kMaxValueLength) return refusal(text::kCheckTooLong);
    *to = *bytes;
  }
  // Named after its first program unless the user names it.
  if (taken.name.empty()) taken.name = Trim(taken.programs.substr(0, taken.programs.find(',')));
  info = taken;
  return std::nullopt;
}

std::optional<std::string> KeyMapEditor::AddLayout(const std::string& programs, const std::string& name,
                                                   const std::string& mode) {
  EditorPage page;
  if (auto refusal = SetLayoutInfo(page.info, programs, name, mode)) return refusal;
  pages_.push_back(std::move(page));
  SelectPage(PageCount() - 1);
  return std::nullopt;
}

std::optional<std::string> KeyMapEditor::ChangeLayout(const std::string& programs, const std::string& name,
                                                      const std::string& mode) {
  if (page_ <= 0) return std::nullopt;
  return SetLayoutInfo(pages_[page_].info, programs, name, mode);
}

bool KeyMapEditor::RemoveLayout() {
  if (page_ <= 0) return false;
  // A layout that was never saved leaves nothing to remove.
  if (!pages_[page_].loadedInfo.section.empty()) removed_.push_back(pages_[page_].loadedInfo.section);
  pages_.erase(pages_.begin() + page_);
  recorder_.Cancel();
  page_ = std::min(page_, PageCount() - 1);
  selected_ = -1;
  Accept();
  return true;
}

void KeyMapEditor::EraseRemovedLayouts(ini::IniFile& ini) const {
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const plat::AnsiString& layout : removed_) {
    // Its slot sections, those that name no slot included.
    const std::string slots = lower(layout + ".");
    ini.EraseSection(layout);
    for (const plat::AnsiString& section : ini.SectionNames())
      if (lower(section).compare(0, slots.size(), slots) == 0) ini.EraseSection(section);
  }
}

void KeyMapEditor::SaveLayouts(ini::IniFile& ini) {
  int next = 0;
  for (const plat::AnsiString& section : ini.SectionNames()) next = std::max(next, LayoutSectionNumber(section).value_or(0));
  for (EditorPage& page : pages_) {
    if (&page == &pages_[0]) continue;
    EditorLayout& info = page.info;
    const bool added = info.section.empty();
    if (added) info.section = "LAYOUT_" + std::to_string(++next);
    if (added || info.name != page.loadedInfo.name) ini.WriteString(info.section, "NAME", info.name);
    if (added || info.programs != page.loadedInfo.programs) ini.WriteString(info.section, "PROGRAM", info.programs);
    if ((added && !info.mode.empty()) || (!added && info.mode != page.loadedInfo.mode))
      ini.WriteString(info.section, "MODE", info.mode);
    for (int s = 0; s < kSlotCount; ++s) {
      // A slot that does nothing plays the everywhere one: it needs no
      // section of its own.
      if (!page.present[s] && !page.rows[s].HasAction()) continue;
      WriteRowChanges(ini, info.section + "." + SectionName(s), page.loaded[s], page.rows[s]);
      page.present[s] = true;
    }
  }
}

void KeyMapEditor::Save(plat::FileSystem& files, const plat::AnsiString& fileName) {
  ini::IniFile ini(files, fileName);
  for (int s = 0; s < kSlotCount; ++s) WriteRowChanges(ini, SectionName(s), pages_[0].loaded[s], pages_[0].rows[s]);
  // The section names are kept aside until the file is written: a failed
  // write leaves the editor as it was.
  std::vector<EditorPage> before = pages_;
  try {
    EraseRemovedLayouts(ini);
    SaveLayouts(ini);
    ini.UpdateFile();
  } catch (...) {
    pages_ = std::move(before);
    throw;
  }
  for (EditorPage& page : pages_) {
    page.loaded = page.rows;
    page.loadedInfo = page.info;
  }
  removed_.clear();
}

}  // namespace keys
