#include "app/KeyMapSetup.h"

#include <utility>

#include "app/Texts.h"
#include "keys/KeyTexts.h"
#include "lib/codepage/CodePage.h"
#include "lib/codepage/DisplayText.h"

namespace app {
namespace {

std::string U(const char* cp1251) { return codepage::Cp1251ToUtf8(cp1251); }

// A label or button with its access key: '&' before the character at
// `index` (1251 has one byte a character).
std::string Access(const char* cp1251, std::size_t index) {
  std::string text = cp1251;
  return U(text.insert(index, 1, '&').c_str());
}

// The drop-down: "нет" (types nothing) first, then every named key.
int KeyChoiceOf(std::int32_t key) {
  if (key == 0) return 0;
  const auto& named = keys::NamedKeys();
  for (std::size_t i = 0; i < named.size(); ++i)
    if (named[i].vk == (key & 0xFF)) return static_cast<int>(i) + 1;
  return -1;
}

}  // namespace

KeyMapSetup::KeyMapSetup(std::unique_ptr<plat::KeyMapWindow> window, plat::FileSystem& files,
                         plat::AnsiString fileName, Host host)
    : window_(std::move(window)), files_(files), fileName_(std::move(fileName)), host_(std::move(host)) {
  auto& w = *window_;
  w.OnSelectRow = [this](int row) {
    model_.Select(row);
    ShowRows();
    window_->SetRecording(false);
    ShowSelected();
    ShowMessage();
  };
  w.OnEdit = [this](plat::KeyMapField field, const plat::AnsiString& text) { Edit(field, text); };
  w.OnModifiers = [this](bool ctrl, bool alt, bool shift, bool win) {
    const int row = model_.Selected();
    if (row < 0) return;
    keys::Combination keys = model_.Row(row).keys;
    keys.ctrl = ctrl, keys.alt = alt, keys.shift = shift, keys.win = win;
    model_.SetKeys(row, keys);
    ShowRows();
    ShowSelected();
  };
  w.OnKeyChoice = [this](int choice) {
    const int row = model_.Selected();
    const auto& named = keys::NamedKeys();
    if (row < 0 || choice < 0 || choice > static_cast<int>(named.size())) return;
    model_.SetKey(row, choice == 0 ? 0 : named[choice - 1].vk);
    ShowRows();
    ShowSelected();
  };
  w.OnRecord = [this] {
    if (model_.Recording())
      model_.CancelRecord();
    else
      model_.StartRecord();
    window_->SetRecording(model_.Recording());
  };
  w.OnRecordKey = [this](std::uint8_t vk, bool up) {
    if (!model_.RecordKey(vk, up)) {
      window_->SetRecording(model_.Recording());
      return;
    }
    window_->SetRecording(false);
    ShowRows();
    ShowSelected();
  };
  w.OnBrowse = [this] {
    if (model_.Selected() < 0) return;
    const plat::AnsiString path = window_->PickProgram();
    if (path.empty()) return;
    if (const auto refusal = model_.SetCommand(model_.Selected(), keys::QuoteProgramPath(path))) {
      window_->SetMessage(*refusal, true);
      return;
    }
    ShowRows();
    ShowSelected();
    ShowMessage();
  };
  w.OnTest = [this] {
    if (model_.Selected() >= 0 && host_.test) host_.test(model_.Selected(), model_.PageMap());
  };
  w.OnPreset = [this](int preset) {
    if (preset < 0 || preset >= keys::kPresetCount) return;
    model_.ApplyPreset(static_cast<keys::Preset>(preset));
    window_->SetRecording(false);
    ShowRows();
    ShowSelected();
    ShowMessage();
  };
  w.OnPage = [this](int page) {
    model_.SelectPage(page);
    window_->SetRecording(false);
    ShowAll();
  };
  w.OnAddLayout = [this] { AskLayout(false); };
  w.OnEditLayout = [this] { AskLayout(true); };
  w.OnRemoveLayout = [this] { RemoveLayout(); };
  w.OnHold = [this](int hold) {
    const int row = model_.Selected();
    if (row < 0 || hold < 0 || hold > 2) return;
    model_.SetHold(row, static_cast<keys::HoldMode>(hold));
    ShowChange();
  };
  w.OnSwitch = [this](bool on) {
    const int row = model_.Selected();
    if (row < 0) return;
    model_.SetSwitch(row, on);
    ShowChange();
  };
  w.OnSave = [this] { Save(); };
  w.OnCancel = [this] { Finish(); };
  w.OnClose = [this] { Close(); };
}

plat::KeyMapWindowDesc KeyMapSetup::Desc() {
  namespace t = text;
  plat::KeyMapWindowDesc d;
  d.caption = U(t::kSetupCaption);
  const char* columns[] = {t::kColButton, t::kColComment, t::kColKeys, t::kColExec, t::kColDelay};
  for (int i = 0; i < 5; ++i) d.columns[i] = U(columns[i]);
  // Access keys on distinct keys of both the Russian and the Latin layout
  // (Н Y, З P, К R, М V, О J, П G, Д L, Б comma, Л K, С C, Т N, Я Z, У E,
  // Ч X, И B, А F; T A S W). The question of "Для программы…" has its own.
  // The combination is only shown, and its label has none.
  d.comment = Access(t::kFieldComment, 0);
  d.keys = U(t::kFieldKeys);
  d.command = Access(t::kFieldExec, 2);
  d.delay = Access(t::kFieldDelay, 2);
  d.keyLabel = Access(t::kKeyLabel, 0);
  d.record = Access(t::kRecord, 0);
  d.recording = U(t::kRecordWaiting);
  d.browse = Access(t::kBrowse, 0);
  d.test = Access(t::kTest, 0);
  d.modifiers[0] = "C&trl";
  d.modifiers[1] = "&Alt";
  d.modifiers[2] = "&Shift";
  d.modifiers[3] = "&Win";
  d.presetLabel = Access(t::kPresetLabel, 2);
  d.presetApply = Access(t::kPresetApply, 4);
  d.save = Access(t::kSave, 0);
  d.cancel = Access(t::kCancel, 1);
  d.saveQuestion = U(t::kAskSave);
  d.answers[0] = Access(t::kAnswerYes, 0);
  d.answers[1] = Access(t::kAnswerNo, 0);
  d.answers[2] = U(t::kCancel);
  d.programsFilter = U(t::kProgramsFilter);
  d.keyNames.push_back(U(t::kKeyNone));
  for (const auto& k : keys::NamedKeys()) d.keyNames.push_back(k.name);
  for (int p = 0; p < keys::kPresetCount; ++p) d.presetNames.push_back(keys::PresetName(static_cast<keys::Preset>(p)));
  d.help = U(t::kSetupHelp);
  d.addLayout = Access(t::kAddLayout, 2);
  d.editLayout = Access(t::kEditLayout, 0);
  d.removeLayout = Access(t::kRemoveLayout, 2);
  d.layoutCaption = U(t::kLayoutCaption);
  d.layoutProgram = Access(t::kLayoutProgram, 0);
  d.layoutName = Access(t::kLayoutName, 0);
  d.layoutMode = Access(t::kLayoutMode, 0);
  d.holdLabel = Access(t::kHoldLabel, 0);
  const char* holds[] = {t::kHoldRepeat, t::kHoldOnce, t::kHoldLong};
  for (int i = 0; i < 3; ++i) d.holdNames[i] = U(holds[i]);
  d.longMs = U(t::kLongMsLabel);
  d.longKeys = U(t::kLongKeysLabel);
  d.switchMode = Access(t::kSwitchMode, 7);
  return d;
}

void KeyMapSetup::Open() {
  if (!window_->IsOpen()) {
    model_ = keys::KeyMapEditor();
    model_.Load(files_, fileName_);
    ShowAll();
    window_->SetRecording(false);
  }
  window_->Show();
}

void KeyMapSetup::RemoteButton(std::int32_t hotKey) {
  if (model_.RemoteButton(hotKey) < 0) return;
  ShowRows();
  ShowSelected();
  ShowMessage();
}

void KeyMapSetup::ShowAll() {
  ShowPages();
  ShowRows();
  ShowSelected();
  ShowMessage();
}

void KeyMapSetup::ShowPages() {
  std::vector<plat::AnsiString> names;
  for (int p = 0; p < model_.PageCount(); ++p) names.push_back(model_.PageName(p));
  window_->SetPages(names, model_.Page());
}

void KeyMapSetup::ShowRows() {
  std::vector<plat::KeyMapRowText> rows;
  for (int r = 0; r < keys::KeyMapEditor::RowCount(); ++r) {
    plat::KeyMapRowText row{model_.SectionText(r), model_.ReceivedText(r), model_.CommentText(r),
                            model_.KeysText(r),    model_.CommandText(r),  model_.DelayText(r)};
    if (model_.Inherited(r)) {
      // "как везде: Ctrl+F5", and the everywhere row's other texts.
      const keys::EditorRow& e = model_.EverywhereRow(r);
      const std::string keysText = keys::CombinationText(e.keys);
      row.inherited = true;
      row.keys = U(keys::text::kInherited) + (keysText.empty() ? "" : ": " + keysText);
      row.command = codepage::DisplayUtf8(e.exec);
      row.delay = std::to_string(e.delay);
    }
    // A layout's slot goes by the button's name on the remote, which the
    // everywhere row holds.
    if (model_.Page() > 0 && row.comment.empty()) row.comment = codepage::DisplayUtf8(model_.EverywhereRow(r).comment);
    rows.push_back(std::move(row));
  }
  window_->SetRows(rows);
}

void KeyMapSetup::ShowChange() {
  ShowRows();
  ShowSelected();
}

void KeyMapSetup::AskLayout(bool change) {
  if (change && model_.Page() == 0) return;
  model_.CancelRecord();
  window_->SetRecording(false);
  std::vector<plat::AnsiString> open;
  if (host_.openPrograms) open = host_.openPrograms();
  plat::KeyMapLayoutAnswer current;
  if (change) {
    const keys::EditorLayout& l = model_.Layout(model_.Page());
    current = {codepage::DisplayUtf8(l.programs), codepage::DisplayUtf8(l.name), codepage::DisplayUtf8(l.mode)};
  }
  const auto answer = window_->AskLayout(open, current);
  if (!answer) return;
  const auto refusal = change ? model_.ChangeLayout(answer->programs, answer->name, answer->mode)
                              : model_.AddLayout(answer->programs, answer->name, answer->mode);
  if (refusal) {
    window_->SetMessage(*refusal, true);
    return;
  }
  ShowAll();
}

void KeyMapSetup::RemoveLayout() {
  if (model_.Page() == 0) return;
  model_.CancelRecord();
  window_->SetRecording(false);
  const std::string question =
      U(text::kAskRemoveLayout) + model_.PageName(model_.Page()) + U(text::kAskRemoveLayoutEnd);
  if (!window_->AskYesNo(question)) return;
  model_.RemoveLayout();
  ShowAll();
}

void KeyMapSetup::ShowSelected() {
  plat::KeyMapFields f;
  f.row = model_.Selected();
  if (f.row >= 0) {
    const keys::EditorRow& row = model_.Row(f.row);
    f.comment = model_.CommentText(f.row);
    f.keys = model_.KeysText(f.row);
    f.command = model_.CommandText(f.row);
    f.delay = model_.DelayText(f.row);
    f.ctrl = row.keys.ctrl, f.alt = row.keys.alt, f.shift = row.keys.shift, f.win = row.keys.win;
    f.keyChoice = KeyChoiceOf(row.keys.key);
    f.hold = static_cast<int>(row.hold.mode);
    f.longMs = model_.LongMsText(f.row);
    f.longKeys = model_.LongKeysText(f.row);
    f.switchMode = row.switchMode;
  }
  window_->ShowFields(f);
}

void KeyMapSetup::Edit(plat::KeyMapField field, const std::string& text) {
  if (model_.Selected() < 0) return;
  const keys::Field fields[] = {keys::Field::Comment, keys::Field::Exec, keys::Field::Delay, keys::Field::LongMs,
                                keys::Field::LongKeys};
  model_.Type(fields[static_cast<int>(field)], text);
  ShowRows();
  ShowMessage();
}

void KeyMapSetup::ShowMessage() {
  if (const auto refusal = model_.Refused()) {
    window_->SetMessage(*refusal, true);
  } else if (!model_.RestoredNote().empty()) {
    window_->SetMessage(model_.RestoredNote(), true);
  } else {
    window_->SetMessage(U(text::kSetupHelp), false);
  }
}

void KeyMapSetup::Save() {
  // Refused text is neither saved nor dropped unseen: the user corrects it
  // or picks another row, which sets it back and says so.
  if (const auto refusal = model_.Refused()) {
    window_->SetMessage(*refusal, true);
    return;
  }
  try {
    model_.Save(files_, fileName_);
  } catch (const std::exception& e) {
    // The file is as it was and the window stays open with the edits.
    window_->SetMessage(codepage::Cp1251ToUtf8(plat::ErrorBoxText(e.what())), true);
    return;
  }
  if (host_.applied) host_.applied(model_.Map());
  Finish();
}

void KeyMapSetup::Close() {
  // A record that waits would take the keys meant for the question.
  model_.CancelRecord();
  window_->SetRecording(false);
  if (!model_.Changed() && !model_.Refused()) {
    Finish();
    return;
  }
  switch (window_->AskSave()) {
    case plat::SaveAnswer::Yes: Save(); break;  // stays open when Save is refused
    case plat::SaveAnswer::No: Finish(); break;
    case plat::SaveAnswer::Cancel: break;
  }
}

void KeyMapSetup::Finish() {
  model_.CancelRecord();
  window_->SetRecording(false);
  // The claims follow the map before the window goes: hiding it may take
  // a while (Wine without a window manager waits some 2 s for it).
  closing_ = true;
  if (host_.closed) host_.closed();
  window_->Close();
  closing_ = false;
}

}  // namespace app
