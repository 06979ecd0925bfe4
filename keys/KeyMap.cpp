// Loading the key map from "ZEMRO2.ini" and writing it straight back.
#include "keys/KeyMap.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace keys {
namespace {

HoldValue FromSource(ini::ValueSource source) {
  switch (source) {
    case ini::ValueSource::File: return HoldValue::Taken;
    case ini::ValueSource::Missing: return HoldValue::Absent;
    case ini::ValueSource::Empty: return HoldValue::Empty;
    case ini::ValueSource::NotANumber: return HoldValue::NotANumber;
    case ini::ValueSource::OutOfRange: return HoldValue::OutOfRange;
  }
  return HoldValue::Absent;
}

// HOLD's words, which read in any case.
std::optional<HoldMode> ModeNamed(std::string_view word) {
  for (HoldMode mode : {HoldMode::Repeat, HoldMode::Once, HoldMode::Long}) {
    const std::string_view name = HoldModeName(mode);
    if (word.size() == name.size() &&
        std::equal(word.begin(), word.end(), name.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return mode;
  }
  return std::nullopt;
}

// HOLD, LONG_MS and the long action, read with the rules of the nine keys
// and never written back.
void ReadHold(ini::IniFile& ini, const plat::AnsiString& section, SlotHold& hold, SlotReport* r) {
  HoldValue seen[kHoldKeyCount];
  auto flag = [&](HoldKeyName k) {
    ini::ValueSource source;
    const bool on = ini.ReadBool(section, kHoldKeyNames[k], false, &source);
    seen[k] = FromSource(source);
    return on;
  };
  auto number = [&](HoldKeyName k, std::int32_t def) {
    ini::ValueSource source;
    const std::int32_t value = ini.ReadInteger(section, kHoldKeyNames[k], def, &source);
    seen[k] = FromSource(source);
    return value;
  };
  auto text = [&](HoldKeyName k) {
    ini::ValueSource source;
    plat::AnsiString value = ini.ReadString(section, kHoldKeyNames[k], "", &source);
    seen[k] = FromSource(source);
    return value;
  };

  // Any other word, or none, is the default: the button repeats.
  const std::string mode = text(kHold);
  const std::optional<HoldMode> named = ModeNamed(mode);
  hold.mode = named.value_or(HoldMode::Repeat);
  if (seen[kHold] == HoldValue::Taken && !named) seen[kHold] = mode.empty() ? HoldValue::Empty : HoldValue::NotAMode;

  hold.longMs = number(kLongMs, kDefaultLongMs);
  if (hold.longMs < kMinLongMs || hold.longMs > kMaxLongMs) {
    seen[kLongMs] = hold.longMs < kMinLongMs ? HoldValue::TooShort : HoldValue::TooLong;
    hold.longMs = kDefaultLongMs;
  }

  LongAction& a = hold.longAction;
  a.CTRL = flag(kLongCtrl);
  a.ALT = flag(kLongAlt);
  a.SHIFT = flag(kLongShift);
  a.WIN = flag(kLongWin);
  a.KEY = number(kLongKey, 0);
  a.EXEC = text(kLongExec);

  if (!r) return;
  for (int k = 0; k < kHoldKeyCount; ++k) {
    r->hold[k] = seen[k];
    r->holdFound[k] = ini.ReadString(section, kHoldKeyNames[k], "");
  }
}

// SWITCH, read with the rules of the flags and never written back.
void ReadSwitch(ini::IniFile& ini, const plat::AnsiString& section, bool& on, SlotReport* r) {
  ini::ValueSource source;
  on = ini.ReadBool(section, kSwitchKeyName, false, &source);
  if (!r) return;
  r->switchValue = FromSource(source);
  r->switchFound = ini.ReadString(section, kSwitchKeyName, "");
}

}  // namespace

const SlotDefault kSlotDefaults[kSlotCount] = {
    {65, "QX-7/T : POWER ON; ZQ : PWR"},
    {66, "QX-7/T : POWER OFF; ZQ : MUTE"},
    {67, "QX-7/T : AV; ZQ : MODE"},
    {68, "QX-7/T : TV; ZQ : BAND"},
    {69, "QX-7/T : SPEAKER; ZQ : PS"},
    {49, "QX-7/T : 1; ZQ : 1"},
    {50, "QX-7/T : 2; ZQ : 2"},
    {51, "QX-7/T : 3; ZQ : 3"},
    {52, "QX-7/T : 4; ZQ : 4"},
    {53, "QX-7/T : 5; ZQ : 5"},
    {54, "QX-7/T : 6; ZQ : 6"},
    {55, "QX-7/T : 7"},
    {56, "QX-7/T : 8"},
    {57, "QX-7/T : 9"},
    {70, "QX-7/T : PP; ZQ : EQ"},
    {48, "QX-7/T : 0"},
    {71, "QX-7/T : -/--; ZQ : TIMER"},
    {72, "QX-7/T : TXT; ZQ : <<|"},
    {73, "QX-7/T : MENU; ZQ : |>>"},
    {74, "QX-7/T : CH UP; ZQ : SEL"},
    {75, "QX-7/T : VOL <; ZQ : < VOL"},
    {76, "QX-7/T : VOL >; ZQ : VOL >"},
    {77, "QX-7/T : CH DOWN; ZQ : AS"},
    {78, "QX-7/T : ?; ZQ : TU-"},
    {79, "QX-7/T : -<>-; ZQ :TU+"},
    {80, "QX-7/T : TIMER"},
    {81, "QX-7/T : >>|"},
    {82, "QX-7/T : P"},
    {83, "QX-7/T : M"},
    {84, "QX-7/T : Pon"},
    {85, "QX-7/T : Pst"},
    {86, "QX-7/T : Psz"},
};

const char* const kKeyNames[kReadKeyCount] = {"COMMENT", "CTRL", "ALT",  "SHIFT",
                                               "WIN",     "KEY",  "EXEC", "DELAY"};
const char* const kHoldKeyNames[kHoldKeyCount] = {"HOLD",     "LONG_MS",  "LONG_CTRL", "LONG_ALT",
                                                  "LONG_SHIFT", "LONG_WIN", "LONG_KEY",  "LONG_EXEC"};
const char kBreakLine[] = "----------------------------------------------------------------";

const char* HoldModeName(HoldMode mode) {
  switch (mode) {
    case HoldMode::Once: return "once";
    case HoldMode::Long: return "long";
    default: return "repeat";
  }
}

plat::AnsiString SectionName(int slot) { return "KEY_" + std::to_string(slot + 1); }

const char kSwitchKeyName[] = "SWITCH";

namespace {

// One slot's section. With `writeBack` each read is followed at once by
// its write, as the program always did for the KEY_n sections: a file that
// cannot be written stops loading at the first write. A layout's sections
// are only read.
void ReadSlot(ini::IniFile& ini, const plat::AnsiString& section, int s, const SlotDefault& def, bool writeBack,
              KeyMap& map, SlotReport* r) {
  // Where the report wants it, what the file holds is noted before the
  // read; reads change nothing, so the order of the writes is unaffected.
  auto source = [&](KeyName k) -> ini::ValueSource* {
    if (!r) return nullptr;
    r->found[k] = ini.ReadString(section, kKeyNames[k], "");
    return &r->source[k];
  };

  const plat::AnsiString comment = ini.ReadString(section, kKeyNames[kComment], def.comment, source(kComment));
  if (writeBack) ini.WriteString(section, kKeyNames[kComment], comment);
  if (r) r->comment = comment;

  bool* const flags[] = {&map.CTRL[s], &map.ALT[s], &map.SHIFT[s], &map.WIN[s]};
  const KeyName flagKeys[] = {kCtrl, kAlt, kShift, kWin};
  for (int f = 0; f < 4; ++f) {
    const char* name = kKeyNames[flagKeys[f]];
    *flags[f] = ini.ReadBool(section, name, false, source(flagKeys[f]));
    if (writeBack) ini.WriteBool(section, name, *flags[f]);
  }

  map.KEY[s] = ini.ReadInteger(section, kKeyNames[kKey], def.key, source(kKey));
  if (writeBack) ini.WriteInteger(section, kKeyNames[kKey], map.KEY[s]);

  map.EXEC[s] = ini.ReadString(section, kKeyNames[kExec], "", source(kExec));
  if (writeBack) ini.WriteString(section, kKeyNames[kExec], map.EXEC[s]);

  map.DELAY[s] = ini.ReadInteger(section, kKeyNames[kDelay], kDefaultDelay, source(kDelay));
  if (writeBack) {
    ini.WriteInteger(section, kKeyNames[kDelay], map.DELAY[s]);
    ini.WriteString(section, "BREAK", kBreakLine);
  }
  ReadHold(ini, section, map.hold[s], r);
  ReadSwitch(ini, section, map.SWITCH[s], r);
}

}  // namespace

void ReadLayoutSlots(ini::IniFile& ini, const plat::AnsiString& prefix, const bool present[kSlotCount],
                     KeyMap& map, KeyMapReport* report) {
  for (int s = 0; s < kSlotCount; ++s) {
    map.KEY[s] = 0;
    map.DELAY[s] = kDefaultDelay;
    if (present[s])
      ReadSlot(ini, prefix + SectionName(s), s, {0, ""}, false, map, report ? &report->slots[s] : nullptr);
  }
}

void LoadKeyMap(ini::IniFile& ini, KeyMap& map, KeyMapReport* report) {
  for (int s = 0; s < kSlotCount; ++s)
    ReadSlot(ini, SectionName(s), s, kSlotDefaults[s], true, map, report ? &report->slots[s] : nullptr);
}

void LoadKeyMap(plat::FileSystem& files, const plat::AnsiString& fileName, KeyMap& map,
                KeyMapReport* report) {
  ini::IniFile ini(files, fileName);
  LoadKeyMap(ini, map, report);
  ini.UpdateFile();
}

}  // namespace keys
