// zemro2-keymap: shows the 32 slots of a ZEMRO2.ini as the program's next
// start loads them, and which values fall back to their defaults and why.
// With --write it does that start's rewrite of the file itself.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "keys/HotKeys.h"
#include "keys/KeyMap.h"
#include "keys/KeyMapEditor.h"
#include "keys/Playback.h"
#include "lib/cmdline/Options.h"
#include "lib/codepage/CodePage.h"
#include "platform/SystemFiles.h"
#include "lib/ini/IniFile.h"
#include "keys/Layouts.h"
#include "tools/keymap/LayoutText.h"
#include "tools/keymap/SlotText.h"
#include "zemro2_config.h"

namespace {

using keymap::Hex2;
using keymap::HoldWhy;
using keymap::Why;
using keymap::Printable;
using keymap::TypedText;
using keymap::VkText;

enum KeymapOption { kWrite, kTsv, kPreset };

// "media-player, presentation, ..."
std::string PresetKeys() {
  std::string keys;
  for (int p = 0; p < keys::kPresetCount; ++p)
    keys += (p ? ", " : "") + keys::PresetKey(static_cast<keys::Preset>(p));
  return keys;
}

const cmdline::Program& KeymapProgram() {
  static const std::string more =
      "PATH is the folder that holds ZEMRO2.ini, or the file itself.\n"
      "Without --write or --preset nothing on disk is changed.\n"
      "--preset writes only the values that the layout changes, as the editor's\n"
      "Save does; comments and other lines stay. NAME is one of:\n  " +
      PresetKeys() + "\n";
  static const cmdline::Program program = {
      "zemro2-keymap",
      "PATH",
      1,
      1,
      {
          {"--write", kWrite, "load and rewrite the file exactly as a start of the program does"},
          {"--tsv", kTsv, "one tab-separated line per slot, for scripts"},
          {"--preset", kPreset, "fill all 32 buttons with a ready-made layout of the editor", "NAME"},
      },
      more.c_str(),
  };
  return program;
}

const char kFileName[] = "ZEMRO2.ini";

// The remote's combination for a slot, e.g. "Ctrl+Alt+Shift+A".
std::string RemoteText(int slot) {
  const std::int32_t shortCut = keys::SlotToShortCut(slot);
  std::string text;
  if (shortCut & plat::kShortCutCtrl) text += "Ctrl+";
  if (shortCut & plat::kShortCutAlt) text += "Alt+";
  if (shortCut & plat::kShortCutShift) text += "Shift+";
  return text + static_cast<char>(shortCut & 0xFF);
}

const char* ReasonToken(ini::ValueSource source) {
  switch (source) {
    case ini::ValueSource::Missing: return "missing";
    case ini::ValueSource::Empty: return "empty";
    case ini::ValueSource::NotANumber: return "not-a-number";
    case ini::ValueSource::OutOfRange: return "out-of-range";
    default: return "";
  }
}

const char* HoldReasonToken(keys::HoldValue value) {
  switch (value) {
    case keys::HoldValue::Empty: return ReasonToken(ini::ValueSource::Empty);
    case keys::HoldValue::NotANumber: return ReasonToken(ini::ValueSource::NotANumber);
    case keys::HoldValue::OutOfRange: return ReasonToken(ini::ValueSource::OutOfRange);
    case keys::HoldValue::NotAMode: return "not-a-mode";
    case keys::HoldValue::TooShort: return "too-short";
    case keys::HoldValue::TooLong: return "too-long";
    default: return "";
  }
}

bool AnyHoldRefused(const keys::SlotReport& r) {
  for (int k = 0; k < keys::kHoldKeyCount; ++k)
    if (r.HoldRefused(keys::HoldKeyName(k))) return true;
  return false;
}

bool Defaulted(const keys::SlotReport& r, keys::KeyName k) {
  return r.source[k] != ini::ValueSource::File;
}

// The value as it would be written back, for the list of defaults.
std::string Loaded(const keys::KeyMap& map, const keys::SlotReport& r, int s, keys::KeyName k) {
  switch (k) {
    case keys::kComment: return r.comment;
    case keys::kCtrl: return map.CTRL[s] ? "1" : "0";
    case keys::kAlt: return map.ALT[s] ? "1" : "0";
    case keys::kShift: return map.SHIFT[s] ? "1" : "0";
    case keys::kWin: return map.WIN[s] ? "1" : "0";
    case keys::kKey: return std::to_string(map.KEY[s]);
    case keys::kExec: return map.EXEC[s];
    case keys::kDelay: return std::to_string(map.DELAY[s]);
    default: return "";
  }
}

// An optional key's value as loaded, for the list of defaults.
std::string HoldLoaded(const keys::KeyMap& map, int s, keys::HoldKeyName k) {
  const keys::SlotHold& hold = map.hold[s];
  const keys::LongAction& a = hold.longAction;
  switch (k) {
    case keys::kHold: return keys::HoldModeName(hold.mode);
    case keys::kLongMs: return std::to_string(hold.longMs);
    case keys::kLongCtrl: return a.CTRL ? "1" : "0";
    case keys::kLongAlt: return a.ALT ? "1" : "0";
    case keys::kLongShift: return a.SHIFT ? "1" : "0";
    case keys::kLongWin: return a.WIN ? "1" : "0";
    case keys::kLongKey: return std::to_string(a.KEY);
    case keys::kLongExec: return a.EXEC;
    default: return "";
  }
}

std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  return text;
}

void PrintTsv(const keys::KeyMap& map, const keys::KeyMapReport& report) {
  for (int s = 0; s < keys::kSlotCount; ++s) {
    const keys::SlotReport& r = report.slots[s];
    std::string defaults;
    for (int k = 0; k < keys::kReadKeyCount; ++k) {
      if (!Defaulted(r, keys::KeyName(k))) continue;
      if (!defaults.empty()) defaults += ',';
      defaults += std::string(keys::kKeyNames[k]) + "=" + ReasonToken(r.source[k]);
    }
    for (int k = 0; k < keys::kHoldKeyCount; ++k) {
      if (!r.HoldRefused(keys::HoldKeyName(k))) continue;
      if (!defaults.empty()) defaults += ',';
      defaults += std::string(keys::kHoldKeyNames[k]) + "=" + HoldReasonToken(r.hold[k]);
    }
    const keys::KeySlot longSlot = map.LongSlot(s);
    const std::string fields[] = {
        std::to_string(s),
        keys::SectionName(s),
        RemoteText(s),
        Printable(TypedText(map.Slot(s))),
        std::to_string(map.KEY[s]),
        map.KEY[s] == 0 ? "" : Hex2(map.KEY[s]),
        map.CTRL[s] ? "1" : "0",
        map.ALT[s] ? "1" : "0",
        map.SHIFT[s] ? "1" : "0",
        map.WIN[s] ? "1" : "0",
        std::to_string(map.DELAY[s]),
        map.HasAction(s) ? "1" : "0",
        Field(map.EXEC[s]),
        Field(r.comment),
        defaults,
        keys::HoldModeName(map.hold[s].mode),
        std::to_string(map.hold[s].longMs),
        std::to_string(longSlot.KEY),
        Printable(TypedText(longSlot)),
        Field(longSlot.EXEC),
    };
    std::string line = fields[0];
    for (std::size_t i = 1; i < sizeof fields / sizeof fields[0]; ++i) line += '\t' + fields[i];
    std::printf("%s\n", line.c_str());
  }
}

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Clip(const std::string& text, std::size_t width) {
  return text.size() <= width ? text : text.substr(0, width - 3) + "...";
}

void PrintTable(const keys::KeyMap& map, const keys::KeyMapReport& report, bool fileExists) {
  const char* mark[2] = {"", "*"};
  std::printf("%-4s %-7s %-17s %-28s %-26s %-21s %-6s %-7s %-7s %s\n", "Slot", "Section", "Remote",
              "Comment", "Typed", "Key", "Delay", "Hold", "Hot key", "Command");
  for (int s = 0; s < keys::kSlotCount; ++s) {
    const keys::SlotReport& r = report.slots[s];
    const bool flagDefault = Defaulted(r, keys::kCtrl) || Defaulted(r, keys::kAlt) ||
                             Defaulted(r, keys::kShift) || Defaulted(r, keys::kWin);
    const std::string typed = map.KEY[s] == 0 ? "-" : "\"" + Printable(TypedText(map.Slot(s))) + "\"";
    std::printf("%4d %-7s %-17s %-28s %-26s %-21s %-6s %-7s %-7s %s\n", s, keys::SectionName(s).c_str(),
                RemoteText(s).c_str(),
                Pad(Clip(Printable(r.comment), 26) + mark[Defaulted(r, keys::kComment)], 28).c_str(),
                (typed + mark[flagDefault]).c_str(),
                (VkText(map.Slot(s)) + mark[Defaulted(r, keys::kKey)]).c_str(),
                (std::to_string(map.DELAY[s]) + mark[Defaulted(r, keys::kDelay)]).c_str(),
                (keys::HoldModeName(map.hold[s].mode) + std::string(mark[AnyHoldRefused(r)])).c_str(),
                map.HasAction(s) ? "yes" : "no",
                ((map.EXEC[s].empty() ? "-" : Printable(map.EXEC[s])) + mark[Defaulted(r, keys::kExec)])
                    .c_str());
  }

  std::printf("\n* the default was taken:\n");
  if (!fileExists) {
    std::printf("  the file does not exist yet: every value is its default.\n");
    return;
  }
  bool any = false;
  for (int s = 0; s < keys::kSlotCount; ++s) {
    const keys::SlotReport& r = report.slots[s];
    const std::string section = keys::SectionName(s);
    int defaulted = 0;
    for (int k = 0; k < keys::kReadKeyCount; ++k) defaulted += Defaulted(r, keys::KeyName(k));
    if (defaulted == keys::kReadKeyCount) {
      std::printf("  %-7s no such section (or none of its keys): all defaults\n", section.c_str());
      any = true;
    } else {
      // Missing keys on one line: in a hand-written section most are.
      std::string missing;
      for (int k = 0; k < keys::kReadKeyCount; ++k) {
        if (r.source[k] != ini::ValueSource::Missing) continue;
        missing += std::string(missing.empty() ? "" : " ") + keys::kKeyNames[k] + "=" +
                   Printable(Loaded(map, r, s, keys::KeyName(k)));
      }
      if (!missing.empty()) {
        any = true;
        std::printf("  %-7s missing, so the default: %s\n", section.c_str(), missing.c_str());
      }
      for (int k = 0; k < keys::kReadKeyCount; ++k) {
        const std::string why = Why(r.source[k], r.found[k]);
        if (why.empty()) continue;
        any = true;
        std::printf("  %-7s %s %s, so the default: %s\n", section.c_str(), keys::kKeyNames[k], why.c_str(),
                    Loaded(map, r, s, keys::KeyName(k)).c_str());
      }
    }
    if (r.switchValue != keys::HoldValue::Absent && r.switchValue != keys::HoldValue::Taken) {
      any = true;
      std::printf("  %-7s %s %s, so the default: 0\n", section.c_str(), keys::kSwitchKeyName,
                  HoldWhy(r.switchValue, r.switchFound).c_str());
    }
    // The optional keys of a held button count only where they stand.
    for (int k = 0; k < keys::kHoldKeyCount; ++k) {
      if (!r.HoldRefused(keys::HoldKeyName(k))) continue;
      any = true;
      std::printf("  %-7s %s %s, so the default: %s\n", section.c_str(), keys::kHoldKeyNames[k],
                  HoldWhy(r.hold[k], r.holdFound[k]).c_str(), HoldLoaded(map, s, keys::HoldKeyName(k)).c_str());
    }
  }
  if (!any) std::printf("  none\n");
}

// What the HOLD=long slots play when their button is held.
void PrintLongPresses(const keys::KeyMap& map) {
  bool header = false;
  for (int s = 0; s < keys::kSlotCount; ++s) {
    if (map.hold[s].mode != keys::HoldMode::Long) continue;
    if (!header) std::printf("\nHeld to LONG_MS (HOLD=long), instead of the slot's own action:\n");
    header = true;
    const keys::KeySlot slot = map.LongSlot(s);
    std::string does;
    if (slot.KEY != 0) does = "types \"" + Printable(TypedText(slot)) + "\" (" + VkText(slot) + ")";
    if (!slot.EXEC.empty()) does += (does.empty() ? "starts " : ", starts ") + Printable(slot.EXEC);
    std::printf("  %-7s %d ms: %s\n", keys::SectionName(s).c_str(), map.hold[s].longMs,
                does.empty() ? "nothing" : does.c_str());
  }
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zemro2-keymap: %s\n", message.c_str());
  return 1;
}

// The full name of the file, as the program forms it from its folder.
bool ResolveFile(const std::string& arg, std::string& file, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path given = fs::u8path(arg);
  const fs::file_status status = fs::status(given, ec);
  if (ec || !fs::exists(status)) {
    error = arg + ": no such file or folder";
    return false;
  }
  fs::path full = fs::absolute(given, ec);
  if (ec) {
    error = arg + ": " + ec.message();
    return false;
  }
  full = full.lexically_normal();
  if (fs::is_directory(status)) {
    if (!full.has_filename()) full = full.parent_path();
    full /= kFileName;
  }
  file = full.make_preferred().u8string();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = plat::ConsoleArguments(argc, argv);
  const cmdline::Program& program = KeymapProgram();
  const cmdline::Request request =
      cmdline::ParseCommandLine(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), program);
  if (const std::optional<cmdline::Answer> answer =
          cmdline::AnswerFor(request, program, std::to_string(ZEMRO2_PROGRAM_VERSION))) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return answer->exitCode;
  }
  const bool write = request.Has(kWrite);
  std::optional<keys::Preset> preset;
  if (request.Has(kPreset)) {
    preset = keys::PresetByKey(request.Value(kPreset));
    if (!preset) {
      std::fprintf(stderr, "zemro2-keymap: unknown preset %s; the presets are: %s\n",
                   request.Value(kPreset).c_str(), PresetKeys().c_str());
      return 2;
    }
  }

  std::string file, error;
  if (!ResolveFile(request.operands.front(), file, error)) return Fail(error);

  std::unique_ptr<plat::FileSystem> files = plat::CreateSystemFileSystem();
  if (preset) {
    // The editor's own steps: load as a start reads, fill in the layout,
    // save the values that changed.
    try {
      keys::KeyMapEditor editor;
      editor.Load(*files, file);
      editor.ApplyPreset(*preset);
      editor.Save(*files, file);
    } catch (const plat::Exception& e) {
      return Fail(codepage::Cp1251ToUtf8(e.Message()) + ".");
    }
  }
  const bool exists = files->Exists(file);
  std::optional<std::string> before;
  if (exists) {
    before = files->ReadAll(file);
    if (!before) return Fail("cannot read " + file);
  }

  keys::KeyMap map;
  keys::KeyMapReport report;
  keys::Layouts layouts;
  keys::LayoutsReport layoutsReport;
  bool changed = false;
  if (write) {
    try {
      keys::LoadKeyMap(*files, file, map, &report);
    } catch (const plat::Exception& e) {
      // The message and the full stop of the program's error box.
      return Fail(codepage::Cp1251ToUtf8(e.Message()) + ".");
    }
    changed = files->ReadAll(file) != before;
    ini::IniFile ini(*files, file, ini::IniFile::Access::Preview);
    keys::LoadLayouts(ini, layouts, &layoutsReport);
  } else {
    ini::IniFile ini(*files, file, ini::IniFile::Access::Preview);
    keys::LoadKeyMap(ini, map, &report);
    keys::LoadLayouts(ini, layouts, &layoutsReport);
    changed = ini.Changed() || !exists;
  }

  if (request.Has(kTsv)) {
    PrintTsv(map, report);
    return 0;
  }
  std::printf("%s\n\n", file.c_str());
  PrintTable(map, report, exists);
  PrintLongPresses(map);
  keymap::PrintLayouts(map, layouts, layoutsReport);
  std::printf("\n");
  if (preset) std::printf("The preset %s was written: only the values it changes.\n", keys::PresetKey(*preset).c_str());
  if (write) {
    std::printf(changed ? (exists ? "The file was rewritten.\n" : "The file was created.\n")
                        : "The file already was as the program writes it and was left alone.\n");
  } else if (preset) {
    if (changed) std::printf("A start of the program adds the keys that the file lacks.\n");
  } else if (!exists) {
    std::printf("A start of the program creates this file. Nothing was written.\n");
  } else {
    std::printf(changed ? "A start of the program rewrites this file (missing keys added, values in "
                          "the program's own form). Nothing was written.\n"
                        : "A start of the program leaves this file as it is. Nothing was written.\n");
  }
  return 0;
}
