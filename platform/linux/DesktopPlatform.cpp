#include "platform/linux/DesktopPlatform.h"

#include <limits.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/SystemFiles.h"
#include "platform/SystemNet.h"
#include "platform/linux/Emblem.h"
#include "platform/linux/FrontProgram.h"
#include "platform/linux/InstanceFiles.h"
#include "platform/linux/Starter.h"
#include "platform/linux/QtForm.h"
#include "platform/linux/QtKeyMapWindow.h"
#include "platform/linux/QtText.h"
#include "platform/linux/QtTray.h"
#include "platform/linux/RemoteKeys.h"
#include "platform/linux/Session.h"

namespace plat::desktop {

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
class DesktopPlatform : public Backend,
                    public MessageLoop,
                    public Dialogs,
                    public InstanceGuard,
                    public Process,
                    public plat::Launcher,
                    public Keyboard,
                      public Programs,
                    public Components {
 public:
  DesktopPlatform(std::vector<std::string> args, const evdev::StartProbe& probe)
      : args_(std::move(args)),
        env_(SystemEnvironment()),
        instances_(RuntimeFolder(env_)),
        files_(CreateSystemFileSystem()),
        network_(CreateSystemConnector([this] { ProcessMessages(); })),
        starter_([this](int fd, std::function<void()> onReady) { Watch(fd, std::move(onReady)); },
                 [this](int fd) { Unwatch(fd); }) {
    // The program lives in the tray: a closed message box is no reason to end.
    QApplication::setQuitOnLastWindowClosed(false);
    keys_ = std::make_unique<RemoteKeys>(
        probe, env_,
        RemoteKeys::Desktop{
            {[this](int fd, std::function<void()> onReady) { Watch(fd, std::move(onReady)); },
             [this](int fd) { Unwatch(fd); }},
            GuardFn(),
            [this](const AnsiString& text, const AnsiString& caption) { return AskYesNo(text, caption); },
            [this](const std::string& text) { Say(text); }});
  }

  ~DesktopPlatform() override {
    // The remote's keys go before anything else goes.
    keys_.reset();
    watches_.clear();
  }

  Platform Roles() override { return {*this, *this, *this, *this, *this, *this, *this, *files_, *this, *network_}; }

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
    // An editor that no one sees would take the remote's buttons for itself.
    f.keyMapEditor = WindowsShow();
    f.refusedStartShowsRunning = true;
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
    // The instance that lives starts the remote's keys and, where it can
    // show the editor, opens the door for a second start's requests.
    keys_->Start();
    if (!door_ && WindowsShow()) {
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
  // The program in front, from the session's source, opened while the
  // layouts need it.
  void Follow(bool needed) override {
    if (!needed) front_.reset();
    else if (!front_) front_ = OpenFrontProgram(env_);
  }
  std::vector<AnsiString> InFront() override { return front_ ? front_->InFront() : std::vector<AnsiString>(); }
  std::vector<AnsiString> Open() override {
    if (front_) return front_->Open();
    auto source = OpenFrontProgram(env_);
    return source ? source->Open() : std::vector<AnsiString>();
  }
  void SendKeys(const std::vector<KeyTransition>& keys) override {
    if (editor_ && editor_->InFront()) editor_->IgnorePlayedKeys(static_cast<int>(keys.size()));
    keys_->Type(keys);
  }
  // Components.
  std::unique_ptr<Form> CreateForm(const WindowDesc& desc) override {
    auto form = std::make_unique<QtForm>(desc, ProgramIcon(), GuardFn(), !PlainWindowWanted(env_));
    form->UseOverlay(true);
    return form;
  }
  std::unique_ptr<TrayIcon> CreateTrayIcon(Form& form, const AnsiString& hint) override {
    auto tray = std::make_unique<QtTray>(AsQt(form), hint, TrayImages(), GuardFn());
    tray_ = tray.get();
    tray->OnGone = [this] { tray_ = nullptr; };
    tray->SetOwnItems({keys_->PairItem()});
    // Without a session bus there are no notifications either; only the
    // output tells.
    tray->OnNoHost = [this] { Say(NoTrayHostNotice(env_), TrayHost::Bus()); };
    return tray;
  }
  std::unique_ptr<Timer> CreateTimer(std::uint32_t intervalMs) override {
    return std::make_unique<ClockTimer>(intervalMs, GuardFn(), keys_->PressedNs());
  }
  std::unique_ptr<HotKey> CreateHotKey(Form&) override { return keys_->CreateHotKey(); }
  std::unique_ptr<KeyMapWindow> CreateKeyMapWindow(Form&, const KeyMapWindowDesc& desc) override {
    auto readKey = [this](unsigned keycode, unsigned long keysym) { return keys_->RecordedKey(keycode, keysym); };
    auto editor = std::make_unique<QtKeyMapWindow>(desc, ProgramIcon(), GuardFn(), readKey);
    editor_ = editor.get();
    editor->OnGone = [this] { editor_ = nullptr; };
    return editor;
  }

 private:
  // A message of the program's own: stderr, and a notification unless
  // told otherwise.
  void Say(const std::string& text, bool notify = true) {
    std::fprintf(stderr, "zemro2: %s\n", text.c_str());
    if (notify && tray_) tray_->Notify(QStringLiteral("ZEMRO2"), QString::fromUtf8(text.c_str()), 30000);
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
  desktop::Guard GuardFn() {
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
  QtTray* tray_ = nullptr;
  QtKeyMapWindow* editor_ = nullptr;
  std::map<int, std::unique_ptr<QSocketNotifier>> watches_;
  Starter starter_;
  std::unique_ptr<RequestDoor> door_;
  std::vector<std::string> pending_;
  std::uint32_t pendingSince_ = 0;
  QObject context_;
  std::unique_ptr<RemoteKeys> keys_;
  std::unique_ptr<FrontProgram> front_;
};

}  // namespace

bool LoadQtTranslations() {
  static QTranslator translator;
  if (!translator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  return QCoreApplication::installTranslator(&translator);
}

bool WindowsShow() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

std::unique_ptr<Backend> CreateDesktopBackend(std::vector<std::string> args, const evdev::StartProbe& probe) {
  return std::make_unique<DesktopPlatform>(std::move(args), probe);
}

}  // namespace plat::desktop
