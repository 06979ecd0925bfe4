#include "app/Main.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/GuardStep.h"
#include "app/Texts.h"
#include "keys/Dispatch.h"
#include "keys/HotKeys.h"
#include "keys/Playback.h"
#include "lib/codepage/CodePage.h"
#include "update/Crc32.h"
#include "update/Download.h"
#include "update/Offer.h"
#include "update/Signature.h"
#include "update/SignedDocument.h"
#include "update/UpdateLimits.h"
#include "update/VersionDoc.h"
#include "zemro2_config.h"

namespace app {

const char kInstanceAtomName[] = "ZEMRO2_some_big_big_unique_atom_name";
const char kSetupArgument[] = "--setup";

namespace {
using update::kDownloadName;
using update::kExeName;
constexpr char kKeyMapName[] = "ZEMRO2.ini";
// Serialises the guard's look-up and registration between instances.
constexpr char kGuardLockName[] = "ZEMRO2_instance_guard";
// What a running instance holds beside its atom. The atom outlives a
// crashed process until the user signs out; this goes with the process, so
// an atom found without it is a dead instance's leftover.
constexpr char kInstanceLifeName[] = "ZEMRO2_instance_alive";
constexpr std::uint32_t kHandOverWaitMs = 5000;
constexpr std::uint32_t kGuardWaitMs = 1000;
constexpr std::uint32_t kBalloonMs = 15000;
// The mode button's notification is gone before the next press.
constexpr std::uint32_t kModeBalloonMs = 3000;
// What a second start with kSetupArgument asks of the running instance.
constexpr char kSetupRequest[] = "setup";
// What a refused start asks of it where the platform wants its window shown.
constexpr char kShowRequest[] = "show";

const plat::Rgb kTeal{0, 128, 128};
const plat::Rgb kBlue{0, 0, 255};
const plat::Rgb kWhite{255, 255, 255};

// A check that cannot be made, for want of memory say, has failed.
template <typename Check>
bool Passes(Check check) {
  try {
    return check();
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

plat::AnsiString VersionURL() {
  return std::string("http://") + ZEMRO2_UPDATE_HOST + "/products/ZEMRO-2/version";
}

plat::AnsiString DownloadURL() {
  return std::string("http://") + ZEMRO2_UPDATE_HOST + "/products/ZEMRO-2/ZEMRO2.exe";
}

TMain::TMain(const plat::Platform& platform, update::PublicKeys updateKeys)
    : UpdateKeys(std::move(updateKeys)), platform_(platform), features_(platform.process.Supports()) {
  // The form description. The tray icon is active from loading, so it is
  // in the notification area before FormCreate runs.
  plat::WindowDesc window;
  window.caption = text::kCaption;
  Form = platform_.components.CreateForm(window);
  Form->OnClose = [this] { FormClose(); };

  PopupMenuRestore = {text::kMenuRestore, true, [this] { PopupMenuRestoreClick(); }};
  PopupMenuSetup = {text::kMenuSetup, features_.keyMapEditor, [this] { PopupMenuSetupClick(); }};
  PopupMenuUpdate = {text::kMenuUpdate, false, [this] { PopupMenuUpdateClick(); }};
  PopupMenuExit = {text::kMenuExit, true, [this] { PopupMenuExitClick(); }};
  TrayIcon = platform_.components.CreateTrayIcon(*Form, text::kInitialHint);
  // Where updates come from the package manager, the menu has no Update.
  if (features_.selfUpdate)
    TrayIcon->SetPopupMenu({&PopupMenuRestore, &PopupMenuSetup, &PopupMenuUpdate, &PopupMenuExit});
  else
    TrayIcon->SetPopupMenu({&PopupMenuRestore, &PopupMenuSetup, &PopupMenuExit});

  TimerPressKey = platform_.components.CreateTimer(150);
  TimerPressKey->OnTimer = [this] { TimerPressKeyTimer(); };
  TimerDelay = platform_.components.CreateTimer(50);
  TimerDelay->OnTimer = [this] { TimerDelayTimer(); };
  TimerHold = platform_.components.CreateTimer(keys::kDefaultLongMs);
  TimerHold->OnTimer = [this] { TimerHoldTimer(); };
  TimerHTTPGetVersion = platform_.components.CreateTimer(10000);
  TimerHTTPGetVersion->OnTimer = [this] { TimerHTTPGetVersionTimer(); };

  plat::GradientDesc gradient;
  gradient.from = kTeal;
  gradient.to = kBlue;
  gradient.bands = 100;
  gradient.fillClient = true;
  gradient.visible = true;
  Gradient = Form->AddGradient(gradient);
  EXEC = Form->AddEdit({{8, 36, 225, 21}, text::kHintExec, 0, false});
  PRHK = Form->AddEdit({{120, 8, 113, 21}, text::kHintPressed, 1, false});
  INHK = Form->AddEdit({{8, 8, 105, 21}, text::kHintReceived, 2, false});
  plat::LabelDesc label;
  label.text = text::kWaiting;
  label.fontName = "Tahoma";
  label.fontHeightPx = 16;
  label.color = kWhite;
  label.left = 10;
  label.top = 18;
  GradientPanel = Form->AddGradientPanel(gradient, label);
  ListVersion = {"ListVersion"};

  HttpClientGetVersion = std::make_unique<http::Client>(platform_.network);
  HttpClientGetVersion->SetURL(VersionURL());
  HttpClientGetVersion->OnDocBegin = [this] { HttpClientGetVersionDocBegin(); };
  HttpClientGetVersion->OnDocEnd = [this] { HttpClientGetVersionDocEnd(); };

  try {
    FormCreate();
  } catch (const std::exception& e) {
    platform_.dialogs.ShowException(e.what());
  }
}

TMain::~TMain() {
  // The hot keys and the tray icon go with their components; the download
  // file, if one is open, is closed before the client goes.
  platform_.guard.OnRequest = nullptr;
  setup_.reset();
  for (auto& hotKey : hotKeys_) hotKey.reset();
  if (HttpClientGetVersion) HttpClientGetVersion->SetRcvdStream(nullptr);
  downloadStream_.reset();
}

plat::AnsiString TMain::FileInDir(const plat::AnsiString& name) const {
  return ProgramDir + features_.pathSeparator + name;
}

void TMain::FormCreate() {
  ProgramVersion = ZEMRO2_PROGRAM_VERSION;
  Form->SetOuterSize(250, 90);
  TrayIcon->HideApplication();
  TrayIcon->SetHint(text::kHintPrefix + std::to_string(ProgramVersion));

  const plat::AnsiString exePath = platform_.process.ModuleFileName();
  const auto slash = exePath.rfind('\\');
  ProgramDir = slash == plat::AnsiString::npos ? plat::AnsiString() : exePath.substr(0, slash);
  if (!features_.filesFolder.empty()) ProgramDir = features_.filesFolder;

  if (features_.selfUpdate && platform_.process.ParamStr1() == update::kUpdateArgument) {
    HandOverRun();
    return;
  }
  if (!PassInstanceGuard()) return;

  if (features_.selfUpdate) {
    platform_.files.Delete(FileInDir(kDownloadName));
    TimerHTTPGetVersion->SetEnabled(true);
  }
  keys::LoadKeyMap(platform_.files, FileInDir(kKeyMapName), KeyMap);
  LoadLayouts();
  RegisterHotKeys();

  // A second start with --setup opens the editor here.
  platform_.guard.OnRequest = [this](const plat::AnsiString& request) {
    if (request == kSetupRequest) PopupMenuSetupClick();
    if (request == kShowRequest) PopupMenuRestoreClick();
  };
  if (platform_.process.ParamStr1() == kSetupArgument) PopupMenuSetupClick();
}

// The receiving side of an update: the old instance has verified the
// download into "version" and started this backup copy.
void TMain::HandOverRun() {
  WaitPumping(kHandOverWaitMs);
  const plat::AnsiString exe = FileInDir(kExeName);
  const plat::AnsiString download = FileInDir(kDownloadName);
  // "version" has lain in the folder since the old instance checked it, so
  // it is checked again here, where it is used: only a file that the
  // publisher signed for this product, newer than this program, takes
  // ZEMRO2.exe's place. Anything else is deleted and the old program starts
  // again as it stands. The new file takes the old one's place in one step,
  // so that a failure can never leave the folder without a ZEMRO2.exe.
  if (platform_.files.Exists(download)) {
    if (SignedUpdate(download)) {
      platform_.files.RenameReplacing(download, exe);
    } else {
      platform_.files.Delete(download);
    }
  }
  platform_.launcher.WinExec(update::QuotedPath(exe), plat::ShowMode::Hide);
  platform_.loop.Terminate();
}

bool TMain::TryTakeInstanceAtom() {
  plat::InstanceGuard& guard = platform_.guard;
  auto lock = guard.LockInstanceGuard(kGuardLockName);
  std::uint16_t atom = guard.GlobalFindAtom(kInstanceAtomName);
  GuardSight seen;
  seen.atomFound = atom != 0;
  // Asked once: a dead instance stays dead while its references go.
  seen.lifeHeld = seen.atomFound && guard.InstanceLifeHeld(kInstanceLifeName);
  for (;;) {
    switch (DecideGuardStep(seen)) {
      case GuardStep::Refuse:
        return false;
      case GuardStep::Take:
        InstanceAtom = guard.GlobalAddAtom(kInstanceAtomName);
        instanceLife_ = guard.HoldInstanceLife(kInstanceLifeName);
        return true;
      case GuardStep::DropStale:
        guard.GlobalDeleteAtom(atom);
        ++seen.referencesDropped;
        atom = guard.GlobalFindAtom(kInstanceAtomName);
        seen.atomFound = atom != 0;
        break;
    }
  }
}

bool TMain::PassInstanceGuard() {
  if (TryTakeInstanceAtom()) return true;
  // A start that only wants the editor hands that to the running instance
  // at once; only when none answers (one that is closing) does it wait.
  const bool wantsEditor = platform_.process.ParamStr1() == kSetupArgument;
  const auto handedOver = [&] { return wantsEditor && platform_.guard.AskRunningInstance(kSetupRequest); };
  if (!handedOver()) {
    // An instance that is just closing gets the time to drop its atom.
    WaitPumping(kGuardWaitMs);
    if (TryTakeInstanceAtom()) return true;
    if (!handedOver()) {
      if (features_.refusedStartShowsRunning) platform_.guard.AskRunningInstance(kShowRequest);
      platform_.dialogs.ShowMessage(text::kGuardMessage);
    }
  }
  platform_.loop.Terminate();
  return false;
}

void TMain::WaitPumping(std::uint32_t ms) {
  const std::uint32_t t0 = platform_.loop.GetTickCount();
  for (;;) {
    std::uint32_t elapsed = platform_.loop.GetTickCount() - t0;
    if (elapsed >= ms) return;
    platform_.loop.ProcessMessages();
    elapsed = platform_.loop.GetTickCount() - t0;
    if (elapsed >= ms) return;
    platform_.loop.WaitForMessage(ms - elapsed);
  }
}

void TMain::FormClose() {
  if (InstanceAtom != 0) platform_.guard.GlobalDeleteAtom(InstanceAtom);
  InstanceAtom = 0;
  instanceLife_.reset();
  platform_.loop.Terminate();
}

void TMain::PopupMenuRestoreClick() { TrayIcon->ShowApplication(); }

void TMain::PopupMenuExitClick() { Form->Close(); }

// Remote buttons.

// Claims the combination of every slot that has an action, and lets go of
// the others; while the editor is open it claims all 32, so that every
// button can pick its row. At start this is the registration in slot
// order; after a save it applies the new map with no restart. A claim that
// the system refused before is tried again.
void TMain::RegisterHotKeys() {
  const bool learning = setup_ && setup_->IsOpen();
  for (int slot = 0; slot < keys::kSlotCount; ++slot) {
    auto& hotKey = hotKeys_[slot];
    if (!learning && !Claims(slot)) {
      hotKey.reset();
      continue;
    }
    if (!hotKey) {
      hotKey = platform_.components.CreateHotKey(*Form);
      hotKey->SetHotKey(static_cast<plat::TShortCut>(keys::SlotToShortCut(slot)));
      hotKey->SetActive(true);
      hotKey->OnHotKey = [this](plat::HotKey& sender, plat::HotKeyPhase phase) { AppHotKeyHotKey(sender, phase); };
    } else if (!hotKey->Active()) {
      hotKey->SetActive(true);
    }
  }
}

void TMain::ApplyKeyMap(const keys::KeyMap& map) {
  KeyMap = map;
  LoadLayouts();
  RegisterHotKeys();
}

// The layouts are read from the file as it stands (the start-up rewrite
// and the editor's save leave their sections as they are). The window
// grows by a row that names the layout that played, where there are any.
void TMain::LoadLayouts() {
  try {
    ini::IniFile ini(platform_.files, FileInDir(kKeyMapName), ini::IniFile::Access::Preview);
    keys::LoadLayouts(ini, Layouts);
  } catch (const std::exception&) {
    Layouts = keys::Layouts();
  }
  if (Mode >= Layouts.modes.size()) Mode = 0;
  platform_.programs.Follow(Layouts.NeedsProgram());
  for (HeldButton& b : held_) b = HeldButton();
  ScheduleHoldWake();
  pendingLayout_ = -1;
  // The row is made with the first layouts, and stays hidden without them.
  const bool grown = !Layouts.Empty();
  if (grown && !LAYOUT) LAYOUT = Form->AddEdit({{8, 64, 225, 21}, text::kHintLayout, 3, false});
  if (grown != windowGrown_) Form->SetOuterSize(250, grown ? 118 : 90);
  if (LAYOUT && !grown) LAYOUT->SetVisible(false);
  windowGrown_ = grown;
  ShowLayoutHint();
}

bool TMain::Claims(int slot) const {
  if (KeyMap.HasAction(slot)) return true;
  return std::any_of(Layouts.list.begin(), Layouts.list.end(),
                     [slot](const keys::Layout& l) { return l.hasSlot[slot] && l.map.HasAction(slot); });
}

const keys::KeyMap& TMain::MapOf(int layout) const {
  return layout >= 0 && static_cast<std::size_t>(layout) < Layouts.list.size() ? Layouts.list[layout].map : KeyMap;
}

// "Раскладка: " and the layout that played last, or "Везде".
plat::AnsiString TMain::PlayedLayoutText() const {
  return text::kLayoutPrefix +
         (pendingLayout_ >= 0 ? Layouts.list[pendingLayout_].name : plat::AnsiString(text::kEverywhere));
}

// The tray's hint: the version, and where there are layouts the one that
// played last and the mode that is on.
void TMain::ShowLayoutHint() {
  plat::AnsiString hint = text::kHintPrefix + std::to_string(ProgramVersion);
  if (!Layouts.Empty()) {
    hint += "\n";
    hint += PlayedLayoutText();
    if (Layouts.modes.size() > 1) hint += "\n" + plat::AnsiString(text::kModePrefix) + Layouts.modes[Mode];
  }
  // Each button would otherwise tell the shell the same hint again.
  if (hint != TrayIcon->Hint()) TrayIcon->SetHint(hint);
}

void TMain::PopupMenuSetupClick() {
  if (!features_.keyMapEditor) return;
  if (!setup_) {
    auto window = platform_.components.CreateKeyMapWindow(*Form, KeyMapSetup::Desc());
    if (!window) return;
    KeyMapSetup::Host host;
    host.applied = [this](const keys::KeyMap& map) { ApplyKeyMap(map); };
    host.test = [this](int slot, const keys::KeyMap& map) { TestSlot(slot, map); };
    host.closed = [this] { RegisterHotKeys(); };
    host.openPrograms = [this] { return platform_.programs.Open(); };
    setup_ = std::make_unique<KeyMapSetup>(std::move(window), platform_.files, FileInDir(kKeyMapName),
                                           std::move(host));
  }
  setup_->Open();
  RegisterHotKeys();
}

void TMain::AppHotKeyHotKey(plat::HotKey& sender, plat::HotKeyPhase phase) {
  const std::int32_t hotKey = sender.GetHotKey();
  // While the editor is in front, a button picks its row and plays nothing.
  if (setup_ && setup_->TakesRemoteButtons()) {
    if (phase == plat::HotKeyPhase::Press) setup_->RemoteButton(hotKey);
    return;
  }
  const int slot = keys::ShortCutToSlot(hotKey);
  if (slot < 0) {
    if (phase != plat::HotKeyPhase::Release) Accept(hotKey, std::nullopt, -1);
    return;
  }
  HeldButton& button = held_[slot];
  const std::int64_t now = HoldClock();
  if (phase == plat::HotKeyPhase::Release) {
    if (button.rule) Follow(slot, button.rule->Release(now));
    return;
  }
  if (phase == plat::HotKeyPhase::Repeat && button.rule && button.rule->Down()) {
    Follow(slot, button.rule->Repeat(now));
    return;
  }
  // A press, or a repeat whose press was lost: a press while the button
  // is down first ends the hold before it, in its own layout.
  if (button.rule && button.rule->Down()) Follow(slot, button.rule->Release(now));
  // The layout is chosen now, for the program in front now, and stays
  // with the button until it comes up.
  std::vector<std::string> front;
  if (Layouts.NeedsProgram()) front = platform_.programs.InFront();
  button.layout = keys::ChooseLayout(Layouts, slot, front, Mode);
  const keys::KeyMap& map = MapOf(button.layout);
  // Claimed only for the editor: the button does nothing.
  if (!map.HasAction(slot)) {
    button = HeldButton();
    return;
  }
  button.rule.emplace(keys::HoldSettingOf(map, slot));
  Follow(slot, button.rule->Press(now));
}

// Plays what a button's rule said, and wakes the rule when it asked.
void TMain::Follow(int slot, const keys::HoldStep& step) {
  HeldButton& button = held_[slot];
  button.wakeAt = step.wakeAt;
  const keys::KeyMap& map = MapOf(button.layout);
  if (step.play == keys::HoldPlay::First)
    Accept(keys::SlotToShortCut(slot), keys::SlotAction::Of(map.Slot(slot)), button.layout);
  if (step.play == keys::HoldPlay::Long)
    Accept(keys::SlotToShortCut(slot), keys::SlotAction::Of(map.LongSlot(slot)), button.layout);
  ScheduleHoldWake();
}

void TMain::ScheduleHoldWake() {
  std::optional<std::int64_t> first;
  for (const HeldButton& b : held_)
    if (b.wakeAt && (!first || *b.wakeAt < *first)) first = b.wakeAt;
  if (!first) {
    TimerHold->SetEnabled(false);
    return;
  }
  const std::int64_t wait = std::clamp<std::int64_t>(*first - HoldClock(), 1, keys::kMaxLongMs);
  TimerHold->SetInterval(static_cast<std::uint32_t>(wait));
  TimerHold->SetEnabled(true);
}

void TMain::TimerHoldTimer() {
  TimerHold->SetEnabled(false);
  const std::int64_t now = HoldClock();
  for (int slot = 0; slot < keys::kSlotCount; ++slot) {
    HeldButton& b = held_[slot];
    if (b.rule && b.wakeAt && *b.wakeAt <= now) Follow(slot, b.rule->Wake(now));
  }
  ScheduleHoldWake();
}

std::int64_t TMain::HoldClock() {
  const std::uint32_t tick = platform_.loop.GetTickCount();
  if (holdClockSet_) holdClock_ += static_cast<std::uint32_t>(tick - lastTick_);
  holdClockSet_ = true;
  lastTick_ = tick;
  return holdClock_;
}

// "Проверить": the edited slot goes the way of a button press, gate,
// hold-off and tray image included, and plays 150 ms later.
void TMain::TestSlot(int slot, const keys::KeyMap& map) {
  if (!map.HasAction(slot) || TimerPressKey->Enabled() || TimerDelay->Enabled()) return;
  Accept(keys::SlotToShortCut(slot), keys::SlotAction::Of(map.Slot(slot)), -1);
}

void TMain::Accept(std::int32_t hotKey, std::optional<keys::SlotAction> action, int layout) {
  const keys::KeySlot* slot = nullptr;
  std::optional<keys::KeySlot> view;
  if (action) slot = &view.emplace(action->View());
  const keys::Dispatch d = keys::DispatchSlot(TimerPressKey->Enabled(), TimerDelay->Enabled(), hotKey, slot);
  if (d.outcome == keys::Dispatch::Outcome::Dropped) return;
  ReceivedHotKey = d.receivedHotKey;
  CurrentSlot = d.slot;
  if (d.outcome == keys::Dispatch::Outcome::NoSlot) return;
  pending_ = std::move(action);
  pendingLayout_ = layout;
  TimerDelay->SetInterval(d.holdOffMs);
  TimerDelay->SetEnabled(true);
  TimerPressKey->SetEnabled(true);
  // The status view.
  INHK->SetVisible(true);
  GradientPanel->SetVisible(false);
  Gradient->SetVisible(true);
  TrayIcon->SetIconIndex(d.trayImage);
}

void TMain::TimerDelayTimer() {
  TrayIcon->SetIconIndex(keys::kIdleTrayImage);
  TimerDelay->SetEnabled(false);
}

void TMain::TimerPressKeyTimer() {
  TimerPressKey->SetEnabled(false);
  if (CurrentSlot < 0 || CurrentSlot >= keys::kSlotCount || !pending_) return;
  const keys::SlotAction action = std::move(*pending_);
  pending_.reset();
  const keys::SlotPlayback play = keys::PlaySlot(action.View(), ReceivedHotKey);
  if (!play.keys.empty()) platform_.keyboard.SendKeys(play.keys);
  // The key map holds the command in 1251; the system takes it in UTF-8.
  if (!play.command.empty())
    platform_.launcher.WinExec(codepage::Cp1251ToUtf8(play.command), plat::ShowMode::ShowNormal);
  PRHK->SetVisible(play.typed.visible);
  PRHK->SetText(play.typed.text);
  INHK->SetText(play.received);
  EXEC->SetVisible(play.launched.visible);
  EXEC->SetText(play.launched.text);
  if (action.SWITCH) {
    Mode = Layouts.NextMode(Mode);
    TrayIcon->BalloonHint(text::kBalloonTitle, text::kModePrefix + Layouts.modes[Mode], kModeBalloonMs);
  }
  if (Layouts.Empty()) return;
  LAYOUT->SetVisible(true);
  LAYOUT->SetText(PlayedLayoutText());
  ShowLayoutHint();
}

// Updates.

void TMain::Balloon(const plat::AnsiString& message) {
  TrayIcon->BalloonHint(text::kBalloonTitle, message, kBalloonMs);
}

void TMain::TimerHTTPGetVersionTimer() {
  TimerHTTPGetVersion->SetEnabled(false);
  transfer_ = Transfer::VersionCheck;
  HttpClientGetVersion->SetLimits(update::kVersionTransfer);
  try {
    HttpClientGetVersion->Get();
  } catch (const std::exception&) {
    // The check is silent: a failure waits for the next start.
  }
  if (std::exchange(downloadAsked_, false) && offerStands_) StartDownload();
}

void TMain::HttpClientGetVersionDocBegin() {
  try {
    const std::uint64_t limit = transfer_ == Transfer::VersionCheck ? update::kMaxVersionDocumentBytes
                                                                    : update::kMaxDownloadBytes;
    downloadStream_ = std::make_unique<update::BoundedStream>(platform_.files.Create(FileInDir(kDownloadName)),
                                                              limit);
    HttpClientGetVersion->SetRcvdStream(downloadStream_.get());
  } catch (const std::exception&) {
    platform_.files.Delete(FileInDir(kDownloadName));
  }
}

void TMain::HttpClientGetVersionDocEnd() {
  // A body cut at its bound is neither a document nor an executable.
  bool whole = true;
  if (HttpClientGetVersion->RcvdStream() != nullptr) {
    HttpClientGetVersion->SetRcvdStream(nullptr);
    whole = !downloadStream_->Overflowed();
    downloadStream_.reset();
  }
  switch (transfer_) {
    case Transfer::VersionCheck:
      CheckVersion(whole);
      break;
    case Transfer::Download:
      VerifyDownload(whole);
      break;
  }
}

void TMain::CheckVersion(bool whole) {
  const plat::AnsiString download = FileInDir(kDownloadName);
  // A read that fails, for want of memory too, is no document; the file
  // goes whatever happened.
  std::optional<std::string> document;
  try {
    if (whole) document = update::ReadAtMost(platform_.files, download, update::kMaxVersionDocumentBytes);
  } catch (const std::exception&) {
  }
  platform_.files.Delete(download);
  // Nothing of a document counts before the publisher's signature does:
  // not its version, not its notes, and a document without it takes back
  // what an earlier one offered.
  const update::CheckOutcome outcome =
      update::JudgeVersionDocument(ListVersion, document, UpdateKeys, ProgramVersion);
  ListVersion = outcome.state.listVersion;
  OfferedFile = outcome.state.file;
  offerStands_ = outcome.state.offered;
  PopupMenuUpdate.visible = offerStands_;
  if (outcome.announce) Balloon(text::kNewVersion);
}

void TMain::PopupMenuUpdateClick() {
  if (!platform_.dialogs.AskYesNo(update::ReleaseNotes(ListVersion), text::kUpdateCaption)) return;
  PopupMenuUpdate.visible = false;
  // The click can come while the version check's transfer is still
  // finishing (the menu runs inside its wait). That transfer stays a
  // version check to its end; the download follows it, if the offer still
  // stands then.
  if (HttpClientGetVersion->Busy()) {
    downloadAsked_ = transfer_ == Transfer::VersionCheck;
    return;
  }
  StartDownload();
}

void TMain::StartDownload() {
  PopupMenuUpdate.visible = false;
  HttpClientGetVersion->SetURL(DownloadURL());
  transfer_ = Transfer::Download;
  HttpClientGetVersion->SetLimits(update::kDownloadTransfer);
  try {
    HttpClientGetVersion->Get();
  } catch (const std::exception&) {
    PopupMenuUpdate.visible = true;
  }
}

void TMain::VerifyDownload(bool whole) {
  const plat::AnsiString download = FileInDir(kDownloadName);
  // A body cut at its bound, or a check that cannot be made, fails.
  const bool good = whole && Passes([&] {
    return update::JudgeDownload(update::ReadFileFacts(platform_.files, download), ListVersion, OfferedFile,
                                 [&](std::int32_t offered) { return SignatureOf(download, offered); }) ==
           update::DownloadVerdict::Install;
  });
  platform_.dialogs.MessageBeep();
  if (!good) {
    platform_.files.Delete(download);
    Balloon(text::kDownloadFailed);
    PopupMenuUpdate.visible = true;
    return;
  }
  // The transfer ends with the verified file: no relocation after this body
  // is followed and not a byte more goes into "version".
  HttpClientGetVersion->Abort();
  HandOverSend();
}

update::SignatureCheck TMain::SignatureOf(const plat::AnsiString& path, std::optional<std::int32_t> offered) {
  return update::VerifyUpdateFile(platform_.files, path, ProgramVersion, UpdateKeys, offered);
}

bool TMain::SignedUpdate(const plat::AnsiString& path) {
  return Passes([&] { return SignatureOf(path) == update::SignatureCheck::Ok; });
}

// The sending side of an update: keep a backup of this version, start it
// for the hand-over run, and close.
void TMain::HandOverSend() {
  Balloon(text::kDownloadDone);
  platform_.dialogs.ShowMessage(text::kRestartMessage + std::to_string(ProgramVersion) + ".exe");
  const plat::AnsiString backup = FileInDir(update::BackupName(ProgramVersion));
  platform_.files.Delete(backup);
  platform_.files.Copy(FileInDir(kExeName), backup);
  WaitPumping(kHandOverWaitMs);
  platform_.launcher.WinExec(update::HandOverCommand(backup), plat::ShowMode::Hide);
  Form->Close();
}

}  // namespace app
