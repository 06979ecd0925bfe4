#include "platform/x11/X11Platform.h"

#include <limits.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/SystemFiles.h"
#include "platform/SystemNet.h"
#include "platform/x11/Emblem.h"
#include "platform/x11/InstanceFiles.h"
#include "platform/x11/Starter.h"
#include "platform/x11/QtForm.h"
#include "platform/x11/QtKeyMapWindow.h"
#include "platform/x11/QtText.h"
#include "platform/x11/QtTray.h"
#include "platform/x11/Session.h"
#include "platform/x11/VirtualKeys.h"
#include "platform/x11/XKeyboard.h"
#include "platform/evdev/DeviceKeyboard.h"
#include "platform/evdev/DeviceTexts.h"
#include "platform/evdev/Pairing.h"
#include "platform/evdev/SessionKeyboard.h"

namespace plat::x11 {

namespace {

// A timer on the kernel's monotonic clock, with Windows' periodic
// semantics. The kernel wakes a program up some hundred microseconds after
// the time it asked for, more on a busy or virtual machine, and the event
// loop adds its own turn: the playback's 150 ms would show both. So the
// kernel timer wakes us `kLeadNs` early and the last stretch is waited on
// the clock itself, which costs well under a millisecond of CPU per tick.
// A timer started while a remote button is handled counts from the press
// itself when the keys know when that was (`pressedNs`, the device's stamp),
// so that the playback's 150 ms do not grow by the time the chord took to
// reach the program; but from no earlier than kBackdateNs before the
// program handled it, so that a program held up for long does not play at
// once.
class ClockTimer : public Timer {
 public:
  ClockTimer(std::uint32_t interval, Guard guard, const std::int64_t* pressedNs)
      : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)), interval_(interval), pressedNs_(pressedNs) {
    if (fd_ < 0) throw Exception("Cannot create a timer");
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, guard] {
      std::uint64_t expirations = 0;
      if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations || !enabled_) return;
      // Ticks that were missed while the program was busy fire once, as
      // Windows timers do.
      const std::int64_t due = deadline_ + static_cast<std::int64_t>(expirations - 1) * Period();
      deadline_ = due + Period();
      while (Now() < due) {
      }
      if (OnTimer) guard(OnTimer);
    });
  }
  ~ClockTimer() override {
    notifier_.reset();
    ::close(fd_);
  }
  void SetInterval(std::uint32_t ms) override {
    interval_ = ms;
    if (enabled_) Arm();
  }
  std::uint32_t Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Arm();
  }
  bool Enabled() const override { return enabled_; }

 private:
  static constexpr std::int64_t kLeadNs = 1000000;
  static constexpr std::int64_t kBackdateNs = 20000000;

  static std::int64_t Now() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
  }
  static timespec Spec(std::int64_t ns) { return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}; }
  std::int64_t Period() const { return static_cast<std::int64_t>(interval_) * 1000000; }

  // A timer of 0 ms never fires, as on Windows, rather than at every turn
  // of the loop.
  void Arm() {
    itimerspec spec{};
    if (enabled_ && interval_ > 0) {
      const std::int64_t now = Now();
      const std::int64_t pressed = pressedNs_ ? *pressedNs_ : 0;
      deadline_ = (pressed > 0 ? std::clamp(pressed, now - kBackdateNs, now) : now) + Period();
      spec.it_value = Spec(deadline_ - std::min(kLeadNs, Period() / 2));
      spec.it_interval = Spec(Period());
    }
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    // A tick that came before the change must not fire after it.
    std::uint64_t stale;
    while (::read(fd_, &stale, sizeof stale) == sizeof stale) {
    }
  }

  int fd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::uint32_t interval_;
  const std::int64_t* pressedNs_;
  bool enabled_ = false;
  // When the next tick is due, on the monotonic clock in nanoseconds.
  std::int64_t deadline_ = 0;
};

class X11HotKey;

// The hot keys of the program, by the id of their claim, and the keys
// that claim them: X11's or the receiver's, as chosen at start.
struct HotKeyTable {
  std::map<int, X11HotKey*> byId;
  int nextId = 1;
  ChordKeys* keys = nullptr;
};

class X11HotKey : public HotKey {
 public:
  explicit X11HotKey(HotKeyTable& table) : table_(table), id_(table.nextId++) { table_.byId[id_] = this; }
  ~X11HotKey() override {
    if (table_.keys) table_.keys->Ungrab(id_);
    table_.byId.erase(id_);
  }
  void SetHotKey(TShortCut value) override { value_ = value; }
  TShortCut GetHotKey() const override { return value_; }
  void SetActive(bool active) override {
    wanted_ = active;
    if (!table_.keys) return;  // nothing to claim with
    if (active)
      table_.keys->Grab(id_, value_);
    else
      table_.keys->Ungrab(id_);
  }
  bool Active() const override { return table_.keys && table_.keys->Grabbed(id_); }
  // Whether the program asked for it, whoever claims it.
  bool Wanted() const { return wanted_; }
  void Fire() {
    if (OnHotKey) OnHotKey(*this);
  }

 private:
  HotKeyTable& table_;
  int id_;
  TShortCut value_ = 0;
  bool wanted_ = false;
};

QtForm& AsQt(Form& form) {
  auto* f = dynamic_cast<QtForm*>(&form);
  if (!f) throw Exception("The form does not belong to this platform");
  return *f;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) throw Exception("Cannot read the program's path");
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The running instance's door for requests, beside its lock files.
constexpr char kDoorName[] = "ZEMRO2_requests";
// How long a request waits for a program that is still starting.
constexpr std::uint32_t kRequestWaitMs = 10000;

// One object fills every role.
class X11Platform : public Backend,
                    public MessageLoop,
                    public Dialogs,
                    public InstanceGuard,
                    public Process,
                    public plat::Launcher,
                    public Keyboard,
                    public Components {
 public:
  X11Platform(std::vector<std::string> args, const evdev::StartProbe& probe)
      : args_(std::move(args)),
        env_(SystemEnvironment()),
        instances_(RuntimeFolder(env_)),
        files_(CreateSystemFileSystem()),
        network_(CreateSystemConnector([this] { ProcessMessages(); })),
        paths_(evdev::PathsFrom(env_)),
        starter_([this](int fd, std::function<void()> onReady) { Watch(fd, std::move(onReady)); },
                 [this](int fd) { Unwatch(fd); }) {
    // The program lives in the tray: a closed message box is no reason to end.
    QApplication::setQuitOnLastWindowClosed(false);
    pairItem_ = {evdev::text::kMenuPair, true, [this] { PairFromTray(); }};
    start_ = evdev::ChooseStart(probe.facts);
    if (start_.keys == evdev::KeysBy::Device && !StartDevice(*probe.receiver)) {
      start_.keys = probe.facts.x11 ? evdev::KeysBy::X11 : evdev::KeysBy::None;
      start_.notice = evdev::Notice::Uinput;
    }
    if (start_.keys == evdev::KeysBy::X11) OpenX11();
  }

  ~X11Platform() override {
    // The receiver is let go of before anything else goes.
    device_.reset();
    watches_.clear();
  }

  Platform Roles() override { return {*this, *this, *this, *this, *this, *this, *files_, *this, *network_}; }

  Features Supports() override {
    Features f;
    // Updates come from the package manager.
    f.selfUpdate = false;
    f.pathSeparator = '/';
    f.filesFolder = ConfigFolder(env_);
    if (f.filesFolder.empty()) {
      const std::string exe = ExecutablePath();
      f.filesFolder = exe.substr(0, exe.rfind('/'));
    }
    // A folder that cannot be made shows when the key map cannot be written.
    MakeFolders(f.filesFolder);
    return f;
  }

  // Application object.
  void SetTitle(const AnsiString& title) override { title_ = title; }
  AnsiString Title() const override { return title_; }
  void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  void WaitForMessage(std::uint32_t ms) override {
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  void Terminate() override {
    terminated_ = true;
    // Posted: the loop ends when it reaches the request.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  }
  bool Terminated() const override { return terminated_; }
  void Run() override {
    if (!terminated_) QApplication::exec();
  }
  void ShowException(const AnsiString& message) override {
    Box(QMessageBox::Critical, message + ".", QMessageBox::Ok, Display(title_));
  }
  void ShowMessage(const AnsiString& text) override {
    Box(QMessageBox::NoIcon, text, QMessageBox::Ok, Display(title_));
  }
  bool AskYesNo(const AnsiString& text, const AnsiString& caption) override {
    return Box(QMessageBox::NoIcon, text, QMessageBox::Yes | QMessageBox::No, Display(caption)) ==
           QMessageBox::Yes;
  }
  void MessageBeep() override { QApplication::beep(); }

  // System.
  std::uint32_t GetTickCount() override {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
  }
  AnsiString ModuleFileName() override { return ExecutablePath(); }
  AnsiString ParamStr1() override { return args_.empty() ? AnsiString() : args_[0]; }
  std::uint16_t GlobalFindAtom(const AnsiString& name) override { return instances_.Find(name); }
  std::uint16_t GlobalAddAtom(const AnsiString& name) override { return instances_.Add(name); }
  void GlobalDeleteAtom(std::uint16_t atom) override { instances_.Delete(atom); }
  std::unique_ptr<InstanceLock> LockInstanceGuard(const AnsiString& name) override {
    return instances_.Guard(name);
  }
  std::unique_ptr<InstanceLife> HoldInstanceLife(const AnsiString& name) override {
    auto life = instances_.HoldLife(name);
    // The instance that lives opens the door for a second start's requests.
    if (!door_) {
      door_ = instances_.OpenDoor(kDoorName);
      if (door_) Watch(door_->Fd(), [this] { TakeRequest(); });
    }
    return life;
  }
  bool InstanceLifeHeld(const AnsiString& name) override { return instances_.LifeHeld(name); }
  bool AskRunningInstance(const AnsiString& request) override {
    return instances_.Ask(kDoorName, request);
  }
  bool WinExec(const AnsiString& commandLine, ShowMode) override { return starter_.Start(commandLine); }
  void SendKeys(const std::vector<KeyTransition>& keys) override {
    if (editor_ && editor_->InFront()) editor_->IgnorePlayedKeys(static_cast<int>(keys.size()));
    if (hotKeys_.keys) hotKeys_.keys->Type(keys);
  }
  // Components.
  std::unique_ptr<Form> CreateForm(const WindowDesc& desc) override {
    return std::make_unique<QtForm>(desc, ProgramIcon(), GuardFn());
  }
  std::unique_ptr<TrayIcon> CreateTrayIcon(Form& form, const AnsiString& hint) override {
    auto tray = std::make_unique<QtTray>(AsQt(form), hint, TrayImages(), GuardFn());
    tray_ = tray.get();
    tray->OnGone = [this] { tray_ = nullptr; };
    tray->SetOwnItems({&pairItem_});
    // Said once, at start, where the user looks for the program.
    if (start_.notice == evdev::Notice::Pair) Say(evdev::text::kPairNotice);
    if (start_.notice == evdev::Notice::Uinput) Say(evdev::text::kUinputNotice);
    return tray;
  }
  std::unique_ptr<Timer> CreateTimer(std::uint32_t intervalMs) override {
    return std::make_unique<ClockTimer>(intervalMs, GuardFn(), &pressedNs_);
  }
  std::unique_ptr<HotKey> CreateHotKey(Form&) override {
    return std::make_unique<X11HotKey>(hotKeys_);
  }
  std::unique_ptr<KeyMapWindow> CreateKeyMapWindow(Form&, const KeyMapWindowDesc& desc) override {
    // A key as the record takes it: what the event says, read against the
    // layout on our own connection.
    auto readKey = [this](unsigned keycode, unsigned long keysym) {
      return VirtualKeyForKey(keycode, keysym,
                              keyboard_ ? keyboard_->PlainKeysyms(keycode) : std::vector<unsigned long>());
    };
    auto editor = std::make_unique<QtKeyMapWindow>(desc, ProgramIcon(), GuardFn(), readKey);
    editor_ = editor.get();
    editor->OnGone = [this] { editor_ = nullptr; };
    return editor;
  }

 private:
  // The keys through X: hot keys on the root window, typing with XTEST.
  void OpenX11() {
    keyboard_ = XKeyboard::Open();
    if (!keyboard_) return;
    Watch(keyboard_->Fd(), [this] { keyboard_->ProcessEvents(); });
    // Events that Xlib read along with a reply wait in its queue, where
    // the descriptor no longer shows them.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context_, [this] {
      if (keyboard_ && keyboard_->EventsQueued())
        QTimer::singleShot(0, &context_, [this] { keyboard_->ProcessEvents(); });
    });
    UseKeys(keyboard_.get());
  }

  // The keys at the device level: the receiver grabbed, a uinput keyboard.
  bool StartDevice(const evdev::DeviceIdentity& receiver) {
    const evdev::KeyboardConfig config = evdev::SessionKeyboardConfig(env_, paths_);
    auto letters = evdev::LetterKeys::Compile(config);
    if (!letters) std::fprintf(stderr, "zemro2: the keyboard layout cannot be compiled; letters go by US positions\n");
    auto device = std::make_unique<evdev::DeviceKeyboard>(
        paths_, receiver, letters ? *letters : evdev::LetterKeys(),
        evdev::LoopWatch{[this](int fd, std::function<void()> onReady) { Watch(fd, std::move(onReady)); },
                         [this](int fd) { Unwatch(fd); }},
        [this](const std::string& text) { Say(text); });
    if (!device->OpenUinput()) {
      std::fprintf(stderr, "zemro2: cannot create the virtual keyboard on %s: %s\n", paths_.uinput.c_str(),
                   std::strerror(errno));
      return false;
    }
    std::fprintf(stderr, "zemro2: the remote's receiver %s is read at the device level; letters from the layout %s\n",
                 evdev::VendorProduct(receiver).c_str(),
                 letters && !letters->Source().empty() ? letters->Source().c_str() : "us (positions)");
    device_ = std::move(device);
    UseKeys(device_.get());
    return true;
  }

  // The hot keys move to `keys`, each that the program asked for.
  void UseKeys(ChordKeys* keys) {
    if (keys == hotKeys_.keys) return;
    for (auto& entry : hotKeys_.byId) {
      if (hotKeys_.keys) hotKeys_.keys->Ungrab(entry.first);
      if (entry.second->Wanted()) keys->Grab(entry.first, entry.second->GetHotKey());
    }
    hotKeys_.keys = keys;
    keys->OnHotKey = [this, keys](int id) {
      auto it = hotKeys_.byId.find(id);
      if (it == hotKeys_.byId.end()) return;
      pressedNs_ = keys->PressedNs();
      Guard(std::bind(&X11HotKey::Fire, it->second));
      pressedNs_ = 0;
    };
  }

  // A message of the device level: a notification, and stderr.
  void Say(const std::string& text) {
    std::fprintf(stderr, "zemro2: %s\n", text.c_str());
    if (tray_) tray_->Notify(QStringLiteral("ZEMRO2"), QString::fromUtf8(text.c_str()), 30000);
  }

  // Pairing from the tray menu: the chord is listened for on every
  // keyboard the user may read, or by the helper as root.
  void PairFromTray() {
    if (pairing_ || helper_) return;
    if (device_) device_->Stop();  // so that the receiver is heard too
    pairing_ = std::make_unique<evdev::PairingListener>(paths_.inputDir);
    if (pairing_->Listening() == 0) {
      const bool denied = pairing_->Denied() > 0;
      pairing_.reset();
      if (denied) {
        PairThroughHelper();
      } else {
        Say(evdev::text::kPairNoDevices);
        RestoreDevice();
      }
      return;
    }
    Say(evdev::text::kPairPrompt);
    for (int fd : pairing_->Fds())
      Watch(fd, [this, fd] {
        if (!pairing_) return;
        if (auto id = pairing_->Read(fd)) EndPairing(id, false);
      });
    pairTimer_.setSingleShot(true);
    pairTimer_.callOnTimeout(&context_, [this] { EndPairing(std::nullopt, false); }, Qt::UniqueConnection);
    pairTimer_.start(evdev::kPairingSeconds * 1000);
  }

  void PairThroughHelper() {
    Say(evdev::text::kPairPrompt);
    RunHelper({"listen", std::to_string(evdev::kPairingSeconds)}, [this](int code, const std::string& out) {
      // 2: no chord in time.
      if (code != 0 && code != 2) {
        Say(evdev::text::kPairNoAccess);
        RestoreDevice();
        return;
      }
      EndPairing(evdev::ParseIdentityLines(out), true);
    });
  }

  // The pairing helper as root (pkexec or sudo), without blocking the
  // loop: `done` gets its exit code (-1 when it could not run) and output.
  void RunHelper(const std::vector<std::string>& words, std::function<void(int, const std::string&)> done) {
    const auto argv = evdev::PrivilegedCommand(env_, words);
    helper_ = std::make_unique<QProcess>();
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
    auto finish = [this, done](int code) {
      if (!helper_) return;
      const std::string out = helper_->readAllStandardOutput().toStdString();
      helper_.release()->deleteLater();
      done(code, out);
    };
    QObject::connect(helper_.get(), &QProcess::finished, &context_,
                     [finish](int code, QProcess::ExitStatus status) {
                       finish(status == QProcess::NormalExit ? code : -1);
                     });
    QObject::connect(helper_.get(), &QProcess::errorOccurred, &context_, [finish](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) finish(-1);
    });
    helper_->start(QString::fromStdString(argv[0]), args);
  }

  void EndPairing(std::optional<evdev::DeviceIdentity> id, bool helped) {
    pairTimer_.stop();
    if (pairing_) {
      for (int fd : pairing_->Fds()) Unwatch(fd);
      // The listener's descriptors close once their notifiers have gone.
      QTimer::singleShot(0, &context_, [listener = std::shared_ptr<evdev::PairingListener>(pairing_.release())] {});
    }
    if (!id) {
      Say(evdev::text::kPairTimeout);
      RestoreDevice();
      return;
    }
    // Asked once the read that found it has returned.
    QTimer::singleShot(0, &context_, [this, id = *id, helped] { ConfirmPairing(id, helped); });
  }

  void ConfirmPairing(const evdev::DeviceIdentity& id, bool helped) {
    const std::string question = evdev::Describe(id) + "\n" + evdev::text::kPairConfirm;
    if (!AskYesNo(question, evdev::text::kMenuPair) || !evdev::RememberReceiver(paths_.keyMap, id)) {
      Say(evdev::text::kPairCancelled);
      RestoreDevice();
      return;
    }
    if (helped || evdev::ProbeReceiver(paths_.inputDir, id) == evdev::Access::Denied) {
      // The rule for this one device first; the receiver is taken after.
      RunHelper(evdev::AllowArguments(id), [this, id](int code, const std::string&) {
        if (code != 0) Say(evdev::text::kPairNoAccess);
        AdoptReceiver(id);
      });
      return;
    }
    AdoptReceiver(id);
  }

  void AdoptReceiver(const evdev::DeviceIdentity& id) {
    if (device_) {
      device_->SetReceiver(id);
      device_->Start();
      UseKeys(device_.get());
    } else if (!StartDevice(id)) {
      Say(evdev::text::kUinputNotice);
      return;
    }
    Say(evdev::text::kPairDone + evdev::Describe(id));
  }

  // After pairing that came to nothing: the receiver as it was.
  void RestoreDevice() {
    if (device_) device_->Start();
  }

  void Guard(const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowException(e.what());
    } catch (...) {
      ShowException("");
    }
  }
  x11::Guard GuardFn() {
    return [this](const std::function<void()>& handler) { Guard(handler); };
  }

  int Box(QMessageBox::Icon icon, const AnsiString& text, QMessageBox::StandardButtons buttons,
          const QString& caption) {
    // The text also goes to the journal of the session, for a user who
    // started the program from a terminal or looks for why it ended.
    std::fprintf(stderr, "zemro2: %s\n", codepage::DisplayUtf8(text).c_str());
    QMessageBox box(icon, caption, Display(text), buttons);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec();
  }

  // A request that comes while the program is still starting waits until
  // it takes them, for a while; a program that never does (its start-up
  // failed) drops it.
  void TakeRequest() {
    if (auto request = door_->Take()) {
      if (pending_.empty()) pendingSince_ = GetTickCount();
      pending_.push_back(*request);
      HandRequests();
    }
  }
  void HandRequests() {
    if (pending_.empty()) return;
    if (!OnRequest) {
      if (GetTickCount() - pendingSince_ < kRequestWaitMs)
        QTimer::singleShot(50, &context_, [this] { HandRequests(); });
      else
        pending_.clear();
      return;
    }
    const std::vector<std::string> requests = std::move(pending_);
    pending_.clear();
    for (const auto& request : requests) Guard([this, &request] { if (OnRequest) OnRequest(request); });
  }

  void Watch(int fd, std::function<void()> onReady) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [onReady = std::move(onReady)] { onReady(); });
    watches_[fd] = std::move(notifier);
  }

  // May run inside the notifier's own signal, so it goes later.
  void Unwatch(int fd) {
    auto it = watches_.find(fd);
    if (it == watches_.end()) return;
    it->second->setEnabled(false);
    it->second.release()->deleteLater();
    watches_.erase(it);
  }

  std::vector<std::string> args_;
  EnvLookup env_;
  AnsiString title_;
  bool terminated_ = false;
  InstanceFiles instances_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<http::Connector> network_;
  evdev::DevicePaths paths_;
  evdev::StartChoice start_;
  std::unique_ptr<XKeyboard> keyboard_;
  std::unique_ptr<evdev::DeviceKeyboard> device_;
  HotKeyTable hotKeys_;
  // While a remote button is handled: when its chord was pressed (ChordKeys::PressedNs).
  std::int64_t pressedNs_ = 0;
  QtTray* tray_ = nullptr;
  QtKeyMapWindow* editor_ = nullptr;
  MenuItem pairItem_;
  std::unique_ptr<evdev::PairingListener> pairing_;
  std::unique_ptr<QProcess> helper_;
  QTimer pairTimer_;
  std::map<int, std::unique_ptr<QSocketNotifier>> watches_;
  Starter starter_;
  std::unique_ptr<RequestDoor> door_;
  std::vector<std::string> pending_;
  std::uint32_t pendingSince_ = 0;
  QObject context_;
};

}  // namespace

std::unique_ptr<Backend> CreateX11Backend(std::vector<std::string> args, const evdev::StartProbe& probe) {
  return std::make_unique<X11Platform>(std::move(args), probe);
}

}  // namespace plat::x11
