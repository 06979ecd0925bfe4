// The editor's ready-made layouts.
#include <cstring>

#include "keys/KeyMapEditor.h"
#include "keys/KeyNames.h"
#include "keys/KeyTexts.h"
#include "lib/codepage/CodePage.h"

namespace keys {
namespace {

struct Mapping {
  std::int32_t key;
  bool shift = false;
  std::int32_t delay = kDefaultDelay;
};

// Volume keys follow each other quickly; a longer hold-off on Play/Pause
// keeps a double press from pausing and resuming at once.
constexpr std::int32_t kRepeatDelay = 50;
constexpr std::int32_t kToggleDelay = 400;

struct SlotMapping {
  int slot;
  Mapping does;
};

// The media player: the buttons that the remotes' labels put there.
const SlotMapping kMediaPlayer[] = {
    {1, {0xAD}},                     // KEY_2  POWER OFF / MUTE: mute
    {20, {0xAE, false, kRepeatDelay}},  // KEY_21 VOL < / < VOL: volume down
    {21, {0xAF, false, kRepeatDelay}},  // KEY_22 VOL >: volume up
    {17, {0xB1}},                    // KEY_18 TXT / <<|: previous track
    {18, {0xB0}},                    // KEY_19 MENU / |>>: next track
    {14, {0xB3, false, kToggleDelay}},  // KEY_15 PP / EQ: play and pause
    {22, {0xB2}},                    // KEY_23 CH DOWN / AS: stop
};

// A presentation: PowerPoint, LibreOffice Impress and most PDF viewers.
const SlotMapping kPresentation[] = {
    {19, {0x22}},        // KEY_20 CH UP / SEL: next slide (Page Down)
    {22, {0x21}},        // KEY_23 CH DOWN / AS: previous slide (Page Up)
    {0, {0x74, true}},   // KEY_1 POWER ON / PWR: start from this slide (Shift+F5)
    {2, {'B'}},          // KEY_3 AV / MODE: black screen, and back
    {3, {0x1B}},         // KEY_4 TV / BAND: end the show (Esc)
};

// What a label printed on either remote means on a computer. Labels that
// mean nothing there (POWER, AV, TIMER, ...) are left out: those buttons
// do nothing.
struct LabelMapping {
  const char* label;
  Mapping does;
};
const LabelMapping kLabels[] = {
    {"MUTE", {0xAD}},
    {"VOL >", {0xAF, false, kRepeatDelay}},
    {"VOL <", {0xAE, false, kRepeatDelay}},
    {"< VOL", {0xAE, false, kRepeatDelay}},
    {"|>>", {0xB0}},
    {">>|", {0xB0}},
    {"<<|", {0xB1}},
    {"PP", {0xB3, false, kToggleDelay}},
    {"CH UP", {0x21}},
    {"CH DOWN", {0x22}},
    {"TU+", {0x27}},   // tune up: forward (Right)
    {"TU-", {0x25}},   // tune down: back (Left)
    {"SEL", {0x0D}},   // select: Enter
    {"MENU", {0x5D}},  // the context menu key
    {"?", {0x70}},     // help: F1
    {"0", {'0'}}, {"1", {'1'}}, {"2", {'2'}}, {"3", {'3'}}, {"4", {'4'}},
    {"5", {'5'}}, {"6", {'6'}}, {"7", {'7'}}, {"8", {'8'}}, {"9", {'9'}},
};

// A row that does nothing: no key, no command. Its hot key is not claimed.
EditorRow Nothing(const EditorRow& current) {
  EditorRow r;
  r.comment = current.comment;
  return r;
}

EditorRow Does(const EditorRow& current, const Mapping& m) {
  EditorRow r = Nothing(current);
  r.keys.key = m.key;
  r.keys.shift = m.shift;
  r.delay = m.delay;
  return r;
}

template <std::size_t N>
std::vector<EditorRow> BySlot(const SlotMapping (&table)[N], const std::vector<EditorRow>& current) {
  std::vector<EditorRow> rows;
  for (const auto& row : current) rows.push_back(Nothing(row));
  for (const auto& m : table) rows[m.slot] = Does(current[m.slot], m.does);
  return rows;
}

std::vector<EditorRow> ByLabel(const char* remote, const std::vector<EditorRow>& current) {
  std::vector<EditorRow> rows;
  for (const auto& row : current) {
    const std::string label = RemoteLabel(row.comment, remote);
    EditorRow r = Nothing(row);
    for (const auto& m : kLabels)
      if (label == m.label) r = Does(row, m.does);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

std::string PresetName(Preset preset) {
  namespace t = text;
  const char* names[kPresetCount] = {t::kPresetMedia, t::kPresetSlides, t::kPresetZq, t::kPresetQx7,
                                     t::kPresetDefaults};
  return codepage::Cp1251ToUtf8(names[static_cast<int>(preset)]);
}

namespace {
const char* const kPresetKeys[kPresetCount] = {"media-player", "presentation", "zq-labels", "qx7-labels",
                                               "defaults"};
}  // namespace

std::string PresetKey(Preset preset) { return kPresetKeys[static_cast<int>(preset)]; }

std::optional<Preset> PresetByKey(const std::string& key) {
  for (int p = 0; p < kPresetCount; ++p)
    if (key == kPresetKeys[p]) return static_cast<Preset>(p);
  return std::nullopt;
}

std::string RemoteLabel(const std::string& comment, const std::string& remote) {
  std::size_t start = 0;
  for (;;) {
    const auto end = comment.find(';', start);
    const std::string part = comment.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto colon = part.find(':');
    if (colon != std::string::npos && Trim(part.substr(0, colon)) == remote)
      return Trim(part.substr(colon + 1));
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

HoldMode PresetHold(std::int32_t key, bool startsCommand) {
  if (startsCommand) return HoldMode::Once;
  switch (key & 0xFF) {
    case 0x0D:  // Enter
    case 0xAD:  // Mute
    case 0xB3:  // Play/Pause
      return HoldMode::Once;
    default:
      // Volume, arrows and Page Up/Down above all: the default.
      return HoldMode::Repeat;
  }
}

std::vector<EditorRow> PresetRows(Preset preset, const std::vector<EditorRow>& current) {
  switch (preset) {
    case Preset::MediaPlayer: return BySlot(kMediaPlayer, current);
    case Preset::Presentation: return BySlot(kPresentation, current);
    case Preset::ZqLabels: return ByLabel("ZQ", current);
    case Preset::Qx7Labels: return ByLabel("QX-7/T", current);
    case Preset::Defaults: break;
  }
  // Today's defaults: each button types its own letter or digit.
  std::vector<EditorRow> rows;
  for (int s = 0; s < kSlotCount; ++s) {
    EditorRow r = Nothing(current[s]);
    r.keys.key = kSlotDefaults[s].key;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace keys
