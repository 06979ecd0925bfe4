#include "keys/KeyMapEditor.h"

#include "keys/HotKeys.h"
#include "keys/KeyTexts.h"
#include "keys/Playback.h"
#include "lib/codepage/CodePage.h"
#include "lib/codepage/DisplayText.h"
#include "lib/ini/IniFile.h"

namespace keys {
namespace {

std::string U(const char* cp1251) { return codepage::Cp1251ToUtf8(cp1251); }

const char* FieldName(Field field) {
  switch (field) {
    case Field::Comment: return text::kFieldComment;
    case Field::Keys: return text::kFieldKeys;
    case Field::Exec: return text::kFieldExec;
    case Field::Delay: return text::kFieldDelay;
    case Field::LongMs: return text::kFieldLongMs;
    case Field::LongKeys: return text::kFieldLongKeys;
  }
  return "";
}

Combination LongKeys(const SlotHold& hold) {
  const LongAction& a = hold.longAction;
  return {a.CTRL, a.ALT, a.SHIFT, a.WIN, a.KEY};
}

// "Команда, KEY_5: " and the reason.
std::string Refusal(int row, Field field, const char* reason) {
  return U(FieldName(field)) + ", " + SectionName(row) + U(reason);
}

}  // namespace

TextCheck CheckText(int row, Field field, const std::string& text) {
  TextCheck check;
  if (text.find_first_of("\r\n") != std::string::npos) {
    check.message = Refusal(row, field, text::kCheckOneLine);
    return check;
  }
  auto bytes = codepage::Utf8ToCp1251Exact(text);
  if (!bytes) {
    check.message = Refusal(row, field, text::kCheckNotCp1251);
  } else if (bytes->size() > ini::kMaxValueLength) {
    check.message = Refusal(row, field, text::kCheckTooLong);
  } else {
    check.value = std::move(bytes);
  }
  return check;
}

std::string KeyMapEditor::SectionText(int row) const { return SectionName(row); }

std::string KeyMapEditor::ReceivedText(int row) const { return ReceivedKeyText(SlotToShortCut(row)); }

std::string KeyMapEditor::CommentText(int row) const { return codepage::DisplayUtf8(Rows()[row].comment); }

std::string KeyMapEditor::KeysText(int row) const { return CombinationText(Rows()[row].keys); }

std::string KeyMapEditor::CommandText(int row) const { return codepage::DisplayUtf8(Rows()[row].exec); }

std::string KeyMapEditor::DelayText(int row) const { return std::to_string(Row(row).delay); }

std::string KeyMapEditor::LongMsText(int row) const { return std::to_string(Row(row).hold.longMs); }

std::string KeyMapEditor::LongKeysText(int row) const { return CombinationText(LongKeys(Row(row).hold)); }

void KeyMapEditor::SelectPage(int page) {
  if (page < 0 || page >= PageCount() || page == page_) return;
  recorder_.Cancel();
  page_ = page;
  selected_ = -1;
  Accept();
}

std::string KeyMapEditor::PageName(int page) const {
  if (page <= 0 || page >= PageCount()) return U(text::kEverywhereName);
  return codepage::DisplayUtf8(pages_[page].info.name);
}

void KeyMapEditor::Select(int row) {
  if (row < 0 || row >= kSlotCount) return;
  recorder_.Cancel();
  // The row left already holds its accepted values; what was refused is
  // only named.
  std::string restored;
  for (int f = 0; f < kFieldCount; ++f) {
    if (refused_[f].empty() || selected_ < 0) continue;
    if (!restored.empty()) restored += "; ";
    restored += Refusal(selected_, static_cast<Field>(f), text::kCheckRestored);
  }
  selected_ = row;
  Accept();
  restored_ = std::move(restored);
}

void KeyMapEditor::Accept() {
  for (auto& r : refused_) r.clear();
  restored_.clear();
  if (selected_ >= 0) accepted_ = Rows()[selected_];
}

int KeyMapEditor::RemoteButton(std::int32_t hotKey) {
  if (Recording()) return -1;
  const int row = ShortCutToSlot(hotKey);
  if (row >= 0) Select(row);
  return row;
}

void KeyMapEditor::StartRecord() {
  if (selected_ >= 0) recorder_.Start();
}

void KeyMapEditor::CancelRecord() { recorder_.Cancel(); }

bool KeyMapEditor::RecordKey(std::uint8_t vk, bool up) {
  if (!recorder_.Key(vk, up)) return false;
  SetKeys(selected_, recorder_.Result());
  return true;
}

std::optional<std::string> KeyMapEditor::SetText(int row, Field field, const std::string& text) {
  plat::AnsiString& value = field == Field::Comment ? Rows()[row].comment : Rows()[row].exec;
  // A value that reads back as shown needs no new bytes: a text in UTF-8
  // from a Linux file stays UTF-8 until it is changed.
  if (text == codepage::DisplayUtf8(value)) return std::nullopt;
  TextCheck check = CheckText(row, field, text);
  if (!check.value) return check.message;
  value = *check.value;
  return std::nullopt;
}

std::optional<std::string> KeyMapEditor::Put(int row, Field field, const std::string& text) {
  switch (field) {
    case Field::Comment:
    case Field::Exec:
      return SetText(row, field, text);
    case Field::Keys: {
      if (text == KeysText(row)) return std::nullopt;
      const auto keys = ParseCombination(text);
      if (!keys) return Refusal(row, Field::Keys, text::kCheckNoKeyName);
      Rows()[row].keys = *keys;
      return std::nullopt;
    }
    case Field::Delay: {
      const auto value = ini::ParseInteger(text);
      if (!value) return Refusal(row, Field::Delay, text::kCheckNotNumber);
      Rows()[row].delay = *value;
      return std::nullopt;
    }
    case Field::LongMs: {
      const auto value = ini::ParseInteger(text);
      if (!value || *value < kMinLongMs || *value > kMaxLongMs) return Refusal(row, field, text::kCheckLongMs);
      Rows()[row].hold.longMs = *value;
      return std::nullopt;
    }
    case Field::LongKeys: {
      if (text == LongKeysText(row)) return std::nullopt;
      const auto keys = ParseCombination(text);
      if (!keys) return Refusal(row, field, text::kCheckNoKeyName);
      LongAction& a = Rows()[row].hold.longAction;
      a.CTRL = keys->ctrl, a.ALT = keys->alt, a.SHIFT = keys->shift, a.WIN = keys->win, a.KEY = keys->key;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void KeyMapEditor::CopyField(Field field, const EditorRow& from, EditorRow& to) {
  switch (field) {
    case Field::Comment: to.comment = from.comment; break;
    case Field::Keys: to.keys = from.keys; break;
    case Field::Exec: to.exec = from.exec; break;
    case Field::Delay: to.delay = from.delay; break;
    case Field::LongMs: to.hold.longMs = from.hold.longMs; break;
    case Field::LongKeys: {
      const plat::AnsiString exec = to.hold.longAction.EXEC;
      to.hold.longAction = from.hold.longAction;
      to.hold.longAction.EXEC = exec;
      break;
    }
  }
}

std::optional<std::string> KeyMapEditor::Set(int row, Field field, const std::string& text) {
  auto refusal = Put(row, field, text);
  // A value given whole, not typed, is the field's accepted value at once.
  if (!refusal && row == selected_) CopyField(field, Rows()[row], accepted_);
  return refusal;
}

std::optional<std::string> KeyMapEditor::Type(Field field, const std::string& text) {
  if (selected_ < 0) return std::nullopt;
  auto refusal = Put(selected_, field, text);
  // Back to the accepted value: while it was typed, the row may have taken
  // a part of this text that was accepted on its own.
  if (refusal) CopyField(field, accepted_, Rows()[selected_]);
  refused_[static_cast<int>(field)] = refusal.value_or("");
  return refusal;
}

std::optional<std::string> KeyMapEditor::Refused() const {
  for (const auto& r : refused_)
    if (!r.empty()) return r;
  return std::nullopt;
}

std::optional<std::string> KeyMapEditor::SetComment(int row, const std::string& text) {
  return Set(row, Field::Comment, text);
}

std::optional<std::string> KeyMapEditor::SetCommand(int row, const std::string& text) {
  return Set(row, Field::Exec, text);
}

std::optional<std::string> KeyMapEditor::SetDelay(int row, const std::string& text) {
  return Set(row, Field::Delay, text);
}

std::optional<std::string> KeyMapEditor::SetKeysText(int row, const std::string& text) {
  return Set(row, Field::Keys, text);
}

void KeyMapEditor::SetKeys(int row, const Combination& keys) {
  Rows()[row].keys = keys;
  if (row == selected_) accepted_.keys = keys;
}

void KeyMapEditor::SetKey(int row, std::uint8_t vk) {
  Combination keys = Rows()[row].keys;
  keys.key = vk;
  SetKeys(row, keys);
}

void KeyMapEditor::SetHold(int row, HoldMode mode) {
  Rows()[row].hold.mode = mode;
  if (row == selected_) accepted_.hold.mode = mode;
}

void KeyMapEditor::SetSwitch(int row, bool on) {
  Rows()[row].switchMode = on;
  if (row == selected_) accepted_.switchMode = on;
}

void KeyMapEditor::ApplyPreset(Preset preset) {
  recorder_.Cancel();
  std::vector<EditorRow> rows = PresetRows(preset, Rows());
  // Each key its rule for a held button; the long press's time and keys
  // stay for a later choice of it.
  for (int s = 0; s < kSlotCount; ++s) {
    rows[s].hold = Rows()[s].hold;
    rows[s].hold.mode = PresetHold(rows[s].keys.key, !rows[s].exec.empty());
  }
  Rows() = std::move(rows);
  Accept();
}

bool KeyMapEditor::Changed() const {
  for (const EditorPage& p : pages_)
    if (p.rows != p.loaded || !(p.info == p.loadedInfo)) return true;
  return !removed_.empty();
}

KeyMap KeyMapEditor::Map() const { return MapOf(pages_[0].rows, nullptr); }

KeyMap KeyMapEditor::PageMap() const { return MapOf(Rows(), page_ > 0 ? &pages_[0].rows : nullptr); }

KeyMap MapOf(const std::vector<EditorRow>& rows, const std::vector<EditorRow>* everywhere) {
  KeyMap map;
  for (int s = 0; s < kSlotCount; ++s) {
    const EditorRow& r = everywhere && !rows[s].HasAction() ? (*everywhere)[s] : rows[s];
    map.CTRL[s] = r.keys.ctrl;
    map.ALT[s] = r.keys.alt;
    map.SHIFT[s] = r.keys.shift;
    map.WIN[s] = r.keys.win;
    map.KEY[s] = r.keys.key;
    map.EXEC[s] = r.exec;
    map.DELAY[s] = r.delay;
    map.hold[s] = r.hold;
    map.SWITCH[s] = r.switchMode;
  }
  return map;
}

std::string QuoteProgramPath(const std::string& path) {
  if (path.find_first_of(" \t") == std::string::npos) return path;
  return "\"" + path + "\"";
}

}  // namespace keys
