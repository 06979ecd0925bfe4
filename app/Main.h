// The main form: all of the program's state and components, and the event
// handlers that make up its behaviour.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/KeyMapSetup.h"
#include "keys/HoldRule.h"
#include "keys/KeyMap.h"
#include "keys/Layouts.h"
#include "lib/http/Client.h"
#include "platform/Platform.h"
#include "update/Bounds.h"
#include "update/Download.h"
#include "update/Publisher.h"
#include "update/Signature.h"
#include "update/VersionCheck.h"

namespace app {

// Fixed names and addresses.
extern const char kInstanceAtomName[];
// The argument that opens the key map editor, in the running instance when
// there is one.
extern const char kSetupArgument[];
plat::AnsiString VersionURL();
plat::AnsiString DownloadURL();

class TMain {
 public:
  // Loads the form description (window, controls, tray icon and menu,
  // timers, HTTP client) and runs FormCreate. An exception in FormCreate is
  // shown in the error box and the form is completed all the same.
  // `updateKeys` are the publisher's keys that updates must be signed with.
  explicit TMain(const plat::Platform& platform, update::PublicKeys updateKeys = update::PublisherKeys());
  ~TMain();
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void PopupMenuRestoreClick();
  void PopupMenuExitClick();
  void PopupMenuUpdateClick();
  void PopupMenuSetupClick();
  void AppHotKeyHotKey(plat::HotKey& sender, plat::HotKeyPhase phase);
  void TimerPressKeyTimer();
  void TimerDelayTimer();
  void TimerHoldTimer();
  void TimerHTTPGetVersionTimer();
  void HttpClientGetVersionDocBegin();
  void HttpClientGetVersionDocEnd();

  // Dispatches window messages for `ms` milliseconds of tick count, asleep
  // while nothing happens.
  void WaitPumping(std::uint32_t ms);

  // Components, in the order of the form description.
  std::unique_ptr<plat::Form> Form;
  // The tray menu's items, before the icon that shows them so that they
  // outlive it.
  plat::MenuItem PopupMenuRestore;
  plat::MenuItem PopupMenuSetup;
  plat::MenuItem PopupMenuUpdate;
  plat::MenuItem PopupMenuExit;
  std::unique_ptr<plat::TrayIcon> TrayIcon;
  std::unique_ptr<plat::Timer> TimerPressKey;
  std::unique_ptr<plat::Timer> TimerDelay;
  std::unique_ptr<plat::Edit> EXEC;
  std::unique_ptr<plat::Edit> PRHK;
  std::unique_ptr<plat::Edit> INHK;
  std::unique_ptr<plat::Edit> LAYOUT;
  // Wakes the rules of the buttons that are held.
  std::unique_ptr<plat::Timer> TimerHold;
  std::unique_ptr<plat::Timer> TimerHTTPGetVersion;
  std::unique_ptr<http::Client> HttpClientGetVersion;
  std::vector<plat::AnsiString> ListVersion;
  std::unique_ptr<plat::Control> Gradient;
  std::unique_ptr<plat::Control> GradientPanel;

  // The program's own state.
  std::int32_t ProgramVersion = 0;
  std::uint16_t InstanceAtom = 0;
  plat::AnsiString ProgramDir;  // UTF-8, as every path
  std::int32_t ReceivedHotKey = 0;
  std::int32_t CurrentSlot = 0;
  keys::KeyMap KeyMap;
  // The layouts per program and per mode, and the mode that is on (an
  // index into Layouts.modes).
  keys::Layouts Layouts;
  std::size_t Mode = 0;
  // The publisher's public keys that version documents and downloads must
  // be signed with.
  update::PublicKeys UpdateKeys;
  // What the last signed version document offered: the version and the
  // exact file. Nothing until a check has read a signed document.
  std::optional<update::OfferedFile> OfferedFile;

 private:
  void HandOverRun();
  bool PassInstanceGuard();
  bool TryTakeInstanceAtom();
  void RegisterHotKeys();
  void ApplyKeyMap(const keys::KeyMap& map);
  void LoadLayouts();
  // The slot has an action in the everywhere map or in some layout.
  bool Claims(int slot) const;
  const keys::KeyMap& MapOf(int layout) const;
  void TestSlot(int slot, const keys::KeyMap& map);
  void Accept(std::int32_t hotKey, std::optional<keys::SlotAction> action, int layout);
  void Follow(int slot, const keys::HoldStep& step);
  void ScheduleHoldWake();
  std::int64_t HoldClock();
  void ShowLayoutHint();
  plat::AnsiString PlayedLayoutText() const;
  void CheckVersion(bool whole);
  void StartDownload();
  void VerifyDownload(bool whole);
  // The file's own signature; `offered`, when there is a signed document,
  // is the version that it offered.
  update::SignatureCheck SignatureOf(const plat::AnsiString& path,
                                     std::optional<std::int32_t> offered = std::nullopt);
  bool SignedUpdate(const plat::AnsiString& path);
  void HandOverSend();
  void Balloon(const plat::AnsiString& text);
  plat::AnsiString FileInDir(const plat::AnsiString& name) const;

  // What HttpClientGetVersion is fetching; the document-end handler goes
  // by it.
  enum class Transfer { VersionCheck, Download };

  plat::Platform platform_;
  const plat::Features features_;
  Transfer transfer_ = Transfer::VersionCheck;
  // The last version document offered a newer, signed version.
  bool offerStands_ = false;
  // The user agreed to the update while the version check's transfer was
  // still under way; the download starts when it ends.
  bool downloadAsked_ = false;
  // One per slot, null where the slot's combination is not claimed.
  std::unique_ptr<plat::HotKey> hotKeys_[keys::kSlotCount];
  // What the pending playback plays, and from which layout (-1 the
  // everywhere map).
  std::optional<keys::SlotAction> pending_;
  int pendingLayout_ = -1;
  bool windowGrown_ = false;  // the window has the layout's row
  // One per slot: the rule of the button while and after it is held, the
  // layout that it plays and when its rule wants to wake.
  struct HeldButton {
    std::optional<keys::HoldRule> rule;
    int layout = -1;
    std::optional<std::int64_t> wakeAt;
  };
  HeldButton held_[keys::kSlotCount];
  // The tick count widened to 64 bits, for the rules.
  bool holdClockSet_ = false;
  std::uint32_t lastTick_ = 0;
  std::int64_t holdClock_ = 0;
  std::unique_ptr<update::BoundedStream> downloadStream_;
  std::unique_ptr<plat::InstanceLife> instanceLife_;
  // The key map editor, once opened; it goes before the form it belongs to.
  std::unique_ptr<KeyMapSetup> setup_;
};

}  // namespace app
