#include "app/Main.h"

#include <string>

#include "app/Texts.h"
#include "keys/HotKeys.h"
#include "keys/Playback.h"
#include "update/Crc32.h"
#include "update/Signature.h"
#include "update/VersionDoc.h"
#include "zemro2_config.h"

namespace app {

const char kInstanceAtomName[] = "ZEMRO2_some_big_big_unique_atom_name";

namespace {
constexpr char kUpdateArgument[] = "UPDATE";
constexpr char kExeName[] = "ZEMRO2.exe";
constexpr char kDownloadName[] = "version";
constexpr char kKeyMapName[] = "ZEMRO2.ini";
// Serialises the guard's look-up and registration between instances.
constexpr char kGuardLockName[] = "ZEMRO2_instance_guard";
constexpr std::uint32_t kHandOverWaitMs = 5000;
constexpr std::uint32_t kGuardWaitMs = 1000;
constexpr std::uint32_t kBalloonMs = 15000;

const plat::Rgb kTeal{0, 128, 128};
const plat::Rgb kBlue{0, 0, 255};
const plat::Rgb kWhite{255, 255, 255};

plat::AnsiString Quoted(const plat::AnsiString& path) { return "\"" + path + "\""; }
}  // namespace

plat::AnsiString VersionURL() {
  return std::string("http://") + ZEMRO2_UPDATE_HOST + "/products/ZEMRO-2/version";
}

plat::AnsiString DownloadURL() {
  return std::string("http://") + ZEMRO2_UPDATE_HOST + "/products/ZEMRO-2/ZEMRO2.exe";
}

TMain::TMain(plat::Platform& platform)
    : UpdateKey(update::PublisherKey()), platform_(platform), features_(platform.Supports()) {
  // The form description. The tray icon is active from loading, so it is
  // in the notification area before FormCreate runs.
  plat::WindowDesc window;
  window.caption = text::kCaption;
  Form = platform_.CreateForm(window);
  Form->OnClose = [this] { FormClose(); };

  TrayIcon = platform_.CreateTrayIcon(*Form, text::kInitialHint);
  PopupMenuRestore = &TrayIcon->AddMenuItem(text::kMenuRestore, true);
  // Where updates come from the package manager, the menu has no Update.
  if (features_.selfUpdate) PopupMenuUpdate = &TrayIcon->AddMenuItem(text::kMenuUpdate, false);
  PopupMenuExit = &TrayIcon->AddMenuItem(text::kMenuExit, true);
  PopupMenuRestore->OnClick = [this] { PopupMenuRestoreClick(); };
  if (PopupMenuUpdate) PopupMenuUpdate->OnClick = [this] { PopupMenuUpdateClick(); };
  PopupMenuExit->OnClick = [this] { PopupMenuExitClick(); };

  TimerPressKey = platform_.CreateTimer(150);
  TimerPressKey->OnTimer = [this] { TimerPressKeyTimer(); };
  TimerDelay = platform_.CreateTimer(50);
  TimerDelay->OnTimer = [this] { TimerDelayTimer(); };
  TimerHTTPGetVersion = platform_.CreateTimer(10000);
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

  HttpClientGetVersion = platform_.CreateHttpClient();
  HttpClientGetVersion->SetURL(VersionURL());
  HttpClientGetVersion->OnDocBegin = [this] { HttpClientGetVersionDocBegin(); };
  HttpClientGetVersion->OnDocEnd = [this] { HttpClientGetVersionDocEnd(); };

  try {
    FormCreate();
  } catch (const std::exception& e) {
    platform_.ShowException(e.what());
  }
}

TMain::~TMain() {
  // The hot keys and the tray icon go with their components; the download
  // file, if one is open, is closed before the client goes.
  hotKeys_.clear();
  if (HttpClientGetVersion) HttpClientGetVersion->SetRcvdStream(nullptr);
  downloadStream_.reset();
}

plat::AnsiString TMain::FileInDir(const char* name) const {
  return ProgramDir + features_.pathSeparator + name;
}

void TMain::FormCreate() {
  ProgramVersion = ZEMRO2_PROGRAM_VERSION;
  Form->SetOuterSize(250, 90);
  TrayIcon->HideApplication();
  TrayIcon->SetHint(text::kHintPrefix + std::to_string(ProgramVersion));

  const plat::AnsiString exePath = platform_.ModuleFileName();
  const auto slash = exePath.rfind('\\');
  ProgramDir = slash == plat::AnsiString::npos ? plat::AnsiString() : exePath.substr(0, slash);
  if (!features_.filesFolder.empty()) ProgramDir = features_.filesFolder;

  if (features_.selfUpdate && platform_.ParamStr1() == kUpdateArgument) {
    HandOverRun();
    return;
  }
  if (!PassInstanceGuard()) return;

  if (features_.selfUpdate) {
    platform_.Files().Delete(FileInDir(kDownloadName));
    TimerHTTPGetVersion->SetEnabled(true);
  }
  keys::LoadKeyMap(platform_.Files(), FileInDir(kKeyMapName), KeyMap);
  RegisterHotKeys();
}

// The receiving side of an update: the old instance has verified the
// download into "version" and started this backup copy.
void TMain::HandOverRun() {
  WaitPumping(kHandOverWaitMs);
  const plat::AnsiString exe = FileInDir(kExeName);
  const plat::AnsiString download = FileInDir(kDownloadName);
  // The new file takes the old one's place in one step, so that a failure
  // can never leave the folder without a ZEMRO2.exe; without a download
  // there is nothing to put in place and the old program stays.
  if (platform_.Files().Exists(download)) platform_.Files().RenameReplacing(download, exe);
  platform_.WinExec(Quoted(exe), plat::ShowMode::Hide);
  platform_.Terminate();
}

bool TMain::TryTakeInstanceAtom() {
  auto lock = platform_.LockInstanceGuard(kGuardLockName);
  if (platform_.GlobalFindAtom(kInstanceAtomName) != 0) return false;
  InstanceAtom = platform_.GlobalAddAtom(kInstanceAtomName);
  return true;
}

bool TMain::PassInstanceGuard() {
  if (TryTakeInstanceAtom()) return true;
  // An instance that is just closing gets the time to drop its atom.
  WaitPumping(kGuardWaitMs);
  if (TryTakeInstanceAtom()) return true;
  platform_.ShowMessage(text::kGuardMessage);
  platform_.Terminate();
  return false;
}

void TMain::WaitPumping(std::uint32_t ms) {
  const std::uint32_t t0 = platform_.GetTickCount();
  for (;;) {
    std::uint32_t elapsed = platform_.GetTickCount() - t0;
    if (elapsed >= ms) return;
    platform_.ProcessMessages();
    elapsed = platform_.GetTickCount() - t0;
    if (elapsed >= ms) return;
    platform_.WaitForMessage(ms - elapsed);
  }
}

void TMain::FormClose() {
  if (InstanceAtom != 0) platform_.GlobalDeleteAtom(InstanceAtom);
  InstanceAtom = 0;
  platform_.Terminate();
}

void TMain::PopupMenuRestoreClick() { TrayIcon->ShowApplication(); }

void TMain::PopupMenuExitClick() { Form->Close(); }

// Remote buttons.

void TMain::RegisterHotKeys() {
  for (int slot = 0; slot < keys::kSlotCount; ++slot) {
    if (!KeyMap.HasAction(slot)) continue;
    auto hotKey = platform_.CreateHotKey(*Form);
    hotKey->SetHotKey(static_cast<plat::TShortCut>(keys::SlotToShortCut(slot)));
    hotKey->SetActive(true);
    hotKey->OnHotKey = [this](plat::HotKey& sender) { AppHotKeyHotKey(sender); };
    hotKeys_.push_back(std::move(hotKey));
  }
}

void TMain::AppHotKeyHotKey(plat::HotKey& sender) {
  if (TimerPressKey->Enabled()) return;
  if (TimerDelay->Enabled()) return;
  ReceivedHotKey = sender.GetHotKey();
  CurrentSlot = keys::ShortCutToSlot(ReceivedHotKey);
  if (CurrentSlot == -1) return;
  const int s = CurrentSlot;
  TimerDelay->SetInterval(keys::HoldOffInterval(KeyMap.DELAY[s]));
  TimerDelay->SetEnabled(true);
  TimerPressKey->SetEnabled(true);
  INHK->SetVisible(true);
  GradientPanel->SetVisible(false);
  Gradient->SetVisible(true);
  TrayIcon->SetIconIndex(keys::TrayImageFor(KeyMap.KEY[s], !KeyMap.EXEC[s].empty()));
}

void TMain::TimerDelayTimer() {
  TrayIcon->SetIconIndex(0);
  TimerDelay->SetEnabled(false);
}

void TMain::TimerPressKeyTimer() {
  TimerPressKey->SetEnabled(false);
  if (CurrentSlot < 0 || CurrentSlot >= keys::kSlotCount) return;
  const int s = CurrentSlot;
  const std::int32_t key = KeyMap.KEY[s];
  if (key != 0) {
    platform_.SendKeys(keys::SlotTransitions(KeyMap.CTRL[s], KeyMap.SHIFT[s], KeyMap.ALT[s],
                                             KeyMap.WIN[s], key));
  }
  const plat::AnsiString& command = KeyMap.EXEC[s];
  if (!command.empty()) platform_.WinExec(command, plat::ShowMode::ShowNormal);

  PRHK->SetVisible(key != 0);
  PRHK->SetText(keys::TypedKeyText(KeyMap.WIN[s], KeyMap.CTRL[s], KeyMap.ALT[s], KeyMap.SHIFT[s], key));
  INHK->SetText(keys::ReceivedKeyText(ReceivedHotKey));
  EXEC->SetVisible(!command.empty());
  EXEC->SetText(command);
}

// Updates.

void TMain::Balloon(const plat::AnsiString& message) {
  TrayIcon->BalloonHint(text::kBalloonTitle, message, kBalloonMs);
}

void TMain::TimerHTTPGetVersionTimer() {
  TimerHTTPGetVersion->SetEnabled(false);
  try {
    HttpClientGetVersion->Get();
  } catch (const std::exception&) {
    // The check is silent: a failure waits for the next start.
  }
}

void TMain::HttpClientGetVersionDocBegin() {
  try {
    downloadStream_ = platform_.Files().Create(FileInDir(kDownloadName));
    HttpClientGetVersion->SetRcvdStream(downloadStream_.get());
  } catch (const std::exception&) {
    platform_.Files().Delete(FileInDir(kDownloadName));
  }
}

void TMain::HttpClientGetVersionDocEnd() {
  if (HttpClientGetVersion->RcvdStream() != nullptr) {
    HttpClientGetVersion->SetRcvdStream(nullptr);
    downloadStream_.reset();
  }
  if (HttpClientGetVersion->URL() == VersionURL()) {
    CheckVersion();
  } else {
    VerifyDownload();
  }
}

void TMain::CheckVersion() {
  const plat::AnsiString download = FileInDir(kDownloadName);
  if (auto bytes = platform_.Files().ReadAll(download)) ListVersion = update::SplitLines(*bytes);
  platform_.Files().Delete(download);
  if (ListVersion.size() < 4) return;
  if (ListVersion[0] != text::kProductWord) return;
  ListVersion.erase(ListVersion.begin());
  const auto offered = update::StrToInt(ListVersion[0]);
  if (!offered) return;
  ListVersion.erase(ListVersion.begin());
  const bool newer = *offered > ProgramVersion;
  PopupMenuUpdate->SetVisible(newer);
  if (newer) Balloon(text::kNewVersion);
}

void TMain::PopupMenuUpdateClick() {
  plat::AnsiString notes;
  for (std::size_t i = 1; i < ListVersion.size(); ++i) notes += ListVersion[i] + "\n";
  if (!platform_.AskYesNo(notes, text::kUpdateCaption)) return;
  PopupMenuUpdate->SetVisible(false);
  HttpClientGetVersion->SetURL(DownloadURL());
  try {
    HttpClientGetVersion->Get();
  } catch (const std::exception&) {
    PopupMenuUpdate->SetVisible(true);
  }
}

void TMain::VerifyDownload() {
  const plat::AnsiString download = FileInDir(kDownloadName);
  const auto crc = update::FileCrc32(platform_.Files(), download);
  bool good = crc && !ListVersion.empty() && update::CrcText(*crc) == ListVersion[0];
  // The CRC line travels with the file over plain HTTP, so it proves only
  // that the transfer is whole; the publisher's signature proves where the
  // file comes from and that it is newer than this program.
  if (good) {
    good = update::VerifyUpdateFile(platform_.Files(), download, ProgramVersion, UpdateKey) ==
           update::SignatureCheck::Ok;
  }
  platform_.MessageBeep();
  if (!good) {
    platform_.Files().Delete(download);
    Balloon(text::kDownloadFailed);
    PopupMenuUpdate->SetVisible(true);
    return;
  }
  HandOverSend();
}

// The sending side of an update: keep a backup of this version, start it
// for the hand-over run, and close.
void TMain::HandOverSend() {
  Balloon(text::kDownloadDone);
  const std::string version = std::to_string(ProgramVersion);
  platform_.ShowMessage(text::kRestartMessage + version + ".exe");
  const plat::AnsiString backup = ProgramDir + "\\ZEMRO2_V" + version + ".exe";
  platform_.Files().Delete(backup);
  platform_.Files().Copy(FileInDir(kExeName), backup);
  WaitPumping(kHandOverWaitMs);
  platform_.WinExec(Quoted(backup) + " " + kUpdateArgument, plat::ShowMode::Hide);
  Form->Close();
}

}  // namespace app
