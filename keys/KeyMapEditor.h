// The key map editor's model: the 32 rows as the user edits them, the
// checks on what is typed, learn and record, the ready-made layouts, and
// saving through the INI engine. It holds no window and calls no system:
// the Win32 dialog and the Qt window only show it and feed it events.
//
// Texts given to and taken from the window are UTF-8. The file keeps code
// page 1251, so text that 1251 cannot hold is refused with a message that
// names the field; a file that holds UTF-8 (written on Linux) is shown as
// such and kept as it is until the user changes that value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keys/KeyMap.h"
#include "keys/KeyNames.h"
#include "lib/ini/IniFile.h"
#include "platform/Files.h"

namespace keys {

// One button as the editor holds it, with the file's bytes.
struct EditorRow {
  plat::AnsiString comment;  // COMMENT, the button's name on the remotes
  Combination keys;          // CTRL, ALT, SHIFT, WIN and KEY
  plat::AnsiString exec;     // EXEC
  std::int32_t delay = kDefaultDelay;
  SlotHold hold;            // HOLD, LONG_MS and the long action
  bool switchMode = false;  // SWITCH: the mode button
  // It types a key, starts a command or switches the mode, or its long
  // press does something: as KeyMap::HasAction.
  bool HasAction() const {
    return keys.key != 0 || !exec.empty() || switchMode ||
           (hold.mode == HoldMode::Long && (hold.longAction.KEY != 0 || !hold.longAction.EXEC.empty()));
  }
  bool operator==(const EditorRow& o) const {
    return comment == o.comment && keys == o.keys && exec == o.exec && delay == o.delay && hold == o.hold &&
           switchMode == o.switchMode;
  }
};

// The fields of a row, for the messages of the checks.
enum class Field { Comment, Keys, Exec, Delay, LongMs, LongKeys };
constexpr int kFieldCount = 6;

// A layout as the editor holds it (LAYOUT_n): the file's bytes.
struct EditorLayout {
  plat::AnsiString section;   // "LAYOUT_2"; empty until it is first saved
  plat::AnsiString name;      // NAME
  plat::AnsiString programs;  // PROGRAM, the names as typed, comma-separated
  plat::AnsiString mode;      // MODE, empty for every mode
  bool operator==(const EditorLayout& o) const {
    return section == o.section && name == o.name && programs == o.programs && mode == o.mode;
  }
};

// The ready-made layouts, in the order of the editor's list.
enum class Preset { MediaPlayer, Presentation, ZqLabels, Qx7Labels, Defaults };
constexpr int kPresetCount = 5;
// The layout's name in the list (UTF-8).
std::string PresetName(Preset preset);
// Its name on a command line, in Latin ("media-player"), and back.
std::string PresetKey(Preset preset);
std::optional<Preset> PresetByKey(const std::string& key);
// The 32 rows that a layout gives; `current` supplies each row's COMMENT,
// which a layout keeps and by which the "as labelled" layouts read each
// button's label.
std::vector<EditorRow> PresetRows(Preset preset, const std::vector<EditorRow>& current);
// The rule for a held button that the layouts give a slot typing `key`
// (its low 8 bits are typed) or starting a command: repeat for the volume
// keys, the arrows and Page Up/Down; once for a command, Enter and the
// toggles Play/Pause and Mute, which a repeat would switch back; and a
// slot's default, repeat, for any other key.
HoldMode PresetHold(std::int32_t key, bool startsCommand);

// The label that COMMENT gives a button on one remote ("QX-7/T" or "ZQ"):
// "QX-7/T : VOL <; ZQ : < VOL" gives "VOL <" and "< VOL". Empty when the
// comment names no label for that remote.
std::string RemoteLabel(const std::string& comment, const std::string& remote);

// A path picked in a file dialog as the start of a command line: in
// double quotes when it holds a blank.
std::string QuoteProgramPath(const std::string& path);

class KeyMapEditor {
 public:
  // Reads the file as a start would read it, without writing anything.
  void Load(plat::FileSystem& files, const plat::AnsiString& fileName);

  static constexpr int RowCount() { return kSlotCount; }
  // A row of the page on show.
  const EditorRow& Row(int row) const { return Rows()[row]; }

  // The pages: 0 is "Везде", the KEY_n sections; each layout follows in
  // the order of the file, the new ones last. Learn, record, the presets
  // and the checks work on the page on show.
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int Page() const { return page_; }
  // Shows another page; no row is selected there yet.
  void SelectPage(int page);
  // A page's name in the tabs (UTF-8): "Везде", or the layout's name.
  std::string PageName(int page) const;
  // The layout of a page from 1 on.
  const EditorLayout& Layout(int page) const { return pages_[page].info; }
  // "Для программы…": a new layout for the program (one name, or several
  // with commas), named `name` or else after the program, playing in
  // `mode` (empty for every mode); it is the page on show. Returns the
  // refusal, and then adds nothing.
  std::optional<std::string> AddLayout(const std::string& programs, const std::string& name,
                                       const std::string& mode);
  // The same for the layout on show: its programs, name and mode change.
  std::optional<std::string> ChangeLayout(const std::string& programs, const std::string& name,
                                          const std::string& mode);
  // "Удалить": the layout on show goes, and its tab with it; the tab that
  // takes its place is on show (the one before it when it was the last).
  // Save removes its sections from the file. False on "Везде".
  bool RemoveLayout();
  // In a layout, a row that does nothing plays the everywhere row.
  bool Inherited(int row) const { return page_ > 0 && !Row(row).HasAction(); }
  // The everywhere row that an inherited row plays.
  const EditorRow& EverywhereRow(int row) const { return pages_[0].rows[row]; }

  // The columns of the table, UTF-8.
  std::string SectionText(int row) const;   // "KEY_5"
  std::string ReceivedText(int row) const;  // "Ctrl+Alt+Shift+E": what the remote sends
  std::string CommentText(int row) const;
  std::string KeysText(int row) const;      // "Ctrl+Shift+F5", empty for none
  std::string CommandText(int row) const;
  std::string DelayText(int row) const;
  std::string LongMsText(int row) const;
  std::string LongKeysText(int row) const;  // the long action's combination

  // The row that the editing fields show; -1 before any is selected.
  int Selected() const { return selected_; }
  // Picking another row drops the refused text of the one left: its fields
  // keep the values they were accepted with, and RestoredNote() says so.
  void Select(int row);
  // The fields that the last pick of a row set back from refused text, with
  // their row (UTF-8); empty when it set back none.
  const std::string& RestoredNote() const { return restored_; }

  // Learn: a remote button arrived while the editor is in front. Selects
  // its row and returns it; -1 (nothing changes) for a hot key of no slot
  // and while a combination is being recorded.
  int RemoteButton(std::int32_t hotKey);

  // Record: "Записать" takes the next combination for the selected row.
  void StartRecord();
  void CancelRecord();
  bool Recording() const { return recorder_.GetState() == ComboRecorder::State::Waiting; }
  // A keyboard transition while recording; true when it completed the
  // combination, which is then the selected row's.
  bool RecordKey(std::uint8_t vk, bool up);

  // Typing into a field of the selected row, as the window reports each
  // change. The row takes the field's whole text when it is accepted, and
  // only then: while the text is refused the row holds the value that the
  // field had when the row was picked (never a part of the refused text, as
  // "1" of "1x5"), and the refusal stays until the text is right again or
  // another row is picked. Returns the refusal.
  std::optional<std::string> Type(Field field, const std::string& text);
  // The refusal that a field of the selected row holds, the first of them.
  std::optional<std::string> Refused() const;

  // Edits of one row, given whole (a file picked, a key chosen, a
  // combination recorded). Each returns nothing when taken, or the message
  // that says which field of which button was refused and why (UTF-8); a
  // refused value leaves the row as it was.
  std::optional<std::string> SetComment(int row, const std::string& text);
  std::optional<std::string> SetCommand(int row, const std::string& text);
  std::optional<std::string> SetDelay(int row, const std::string& text);
  std::optional<std::string> SetKeysText(int row, const std::string& text);
  void SetKeys(int row, const Combination& keys);
  // A key from the drop-down: the row's modifiers stay.
  void SetKey(int row, std::uint8_t vk);
  // "Удержание:" and "Переключает режим".
  void SetHold(int row, HoldMode mode);
  void SetSwitch(int row, bool on);

  // Fills the page on show, each row with the hold that suits its key.
  void ApplyPreset(Preset preset);

  // True when a row or a layout differs from the file as loaded, or a
  // layout of the file was removed.
  bool Changed() const;
  // The everywhere rows as the key map that the program plays.
  KeyMap Map() const;
  // What the page on show plays ("Проверить"): in a layout its own slots,
  // and the everywhere map's where it leaves one empty.
  KeyMap PageMap() const;

  // Writes the values that differ from the file as loaded, and only those,
  // through the INI engine: every other line stays byte for byte and the
  // file is replaced in one step. A new layout gets the next free LAYOUT_n;
  // a layout's slot section is written only where the slot does something
  // or the file has it; a removed layout's section and each of its slot
  // sections ("LAYOUT_2.<anything>") are removed. Throws plat::Exception as the engine does ("Unable
  // to write to ..."); the file is then unchanged. Afterwards the saved
  // rows are the loaded ones.
  void Save(plat::FileSystem& files, const plat::AnsiString& fileName);

 private:
  std::optional<std::string> SetText(int row, Field field, const std::string& text);
  // The field takes the text when it is accepted; the refusal otherwise.
  std::optional<std::string> Put(int row, Field field, const std::string& text);
  // Put, and an accepted value is the field's accepted value at once.
  std::optional<std::string> Set(int row, Field field, const std::string& text);
  static void CopyField(Field field, const EditorRow& from, EditorRow& to);
  // The selected row's values become the ones its fields fall back to.
  void Accept();

  struct EditorPage {
    EditorLayout info, loadedInfo;
    std::vector<EditorRow> rows = std::vector<EditorRow>(kSlotCount);
    std::vector<EditorRow> loaded = std::vector<EditorRow>(kSlotCount);
    bool present[kSlotCount] = {};  // the file has the slot's section
  };
  std::vector<EditorRow>& Rows() { return pages_[page_].rows; }
  const std::vector<EditorRow>& Rows() const { return pages_[page_].rows; }
  void LoadLayoutPages(ini::IniFile& ini);
  // Takes the checked values into `info`; the refusal leaves it as it was.
  static std::optional<std::string> SetLayoutInfo(EditorLayout& info, const std::string& programs,
                                                  const std::string& name, const std::string& mode);
  void SaveLayouts(ini::IniFile& ini);
  void EraseRemovedLayouts(ini::IniFile& ini) const;

  std::vector<EditorPage> pages_ = std::vector<EditorPage>(1);
  // The sections of the removed layouts that the file has.
  std::vector<plat::AnsiString> removed_;
  int page_ = 0;
  int selected_ = -1;
  // The selected row as it was picked (or last filled by a layout): what a
  // field holding refused text falls back to.
  EditorRow accepted_;
  // Per Field, the refusal of the text that the field holds; empty when
  // its text is accepted.
  std::string refused_[kFieldCount];
  std::string restored_;
  ComboRecorder recorder_;
};

// The rows as a key map; with `everywhere`, a row that does nothing plays
// that row instead.
KeyMap MapOf(const std::vector<EditorRow>& rows, const std::vector<EditorRow>* everywhere);

// Writes one slot's keys that differ between `was` and `now` into
// `section`.
void WriteRowChanges(ini::IniFile& ini, const plat::AnsiString& section, const EditorRow& was, const EditorRow& now);

// The check of one free-text field (COMMENT or EXEC): its bytes in 1251,
// or the message naming the field of that row.
struct TextCheck {
  std::optional<plat::AnsiString> value;
  std::string message;
};
TextCheck CheckText(int row, Field field, const std::string& text);

}  // namespace keys
