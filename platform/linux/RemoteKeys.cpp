#include "platform/linux/RemoteKeys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/evdev/DeviceTexts.h"
#include "platform/evdev/SessionKeyboard.h"
#include "platform/x11/X11Keys.h"
#include "platform/x11/XKeyboard.h"

namespace plat::desktop {

class ChordHotKey;

struct HotKeyTable {
  std::map<int, ChordHotKey*> byId;
  int nextId = 1;
  ChordKeys* keys = nullptr;
};

// A hot key of the program, claimed through the keys in use.
class ChordHotKey : public HotKey {
 public:
  explicit ChordHotKey(HotKeyTable& table) : table_(table), id_(table.nextId++) { table_.byId[id_] = this; }
  ~ChordHotKey() override {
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
  void Fire(HotKeyPhase phase) {
    if (OnHotKey) OnHotKey(*this, phase);
  }

 private:
  HotKeyTable& table_;
  int id_;
  TShortCut value_ = 0;
  bool wanted_ = false;
};

RemoteKeys::RemoteKeys(const evdev::StartProbe& probe, const EnvLookup& env, Desktop desktop)
    : env_(env),
      desktop_(std::move(desktop)),
      paths_(evdev::PathsFrom(env_)),
      probe_(probe),
      hotKeys_(std::make_unique<HotKeyTable>()) {
  pairItem_ = {evdev::text::kMenuPair, true, [this] { PairFromTray(); }};
  // Connected once: a lambda cannot be a unique connection, and a second
  // connection would end the next pairing twice.
  pairTimer_.setSingleShot(true);
  QObject::connect(&pairTimer_, &QTimer::timeout, &context_, [this] { EndPairing(std::nullopt, false); });
}

void RemoteKeys::Start() {
  if (started_) return;
  started_ = true;
  start_ = evdev::ChooseStart(probe_.facts);
  if (start_.keys == evdev::KeysBy::Device && !StartDevice(*probe_.receiver))
    start_ = evdev::ChooseWithoutUinput(probe_.facts);
  if (start_.keys == evdev::KeysBy::X11) OpenX11();
  if (start_.notice == evdev::Notice::Pair) desktop_.say(evdev::text::kPairNotice);
  if (start_.notice == evdev::Notice::Uinput) desktop_.say(evdev::text::kUinputNotice);
}

RemoteKeys::~RemoteKeys() {
  // The receiver is let go of before anything else goes, and the X
  // connection is no longer watched once it closes.
  device_.reset();
  if (keyboard_) {
    desktop_.loop.unwatch(keyboard_->Fd());
    if (keyboard_->RepeatFd() >= 0) desktop_.loop.unwatch(keyboard_->RepeatFd());
  }
}

std::unique_ptr<HotKey> RemoteKeys::CreateHotKey() { return std::make_unique<ChordHotKey>(*hotKeys_); }

void RemoteKeys::Type(const std::vector<KeyTransition>& keys) {
  if (hotKeys_->keys) hotKeys_->keys->Type(keys);
}

std::uint8_t RemoteKeys::RecordedKey(unsigned keycode, unsigned long keysym) const {
  return x11::RecordedKey(keyboard_.get(), keycode, keysym);
}

// The keys through X: hot keys on the root window, typing with XTEST.
void RemoteKeys::OpenX11() {
  keyboard_ = x11::OpenOnLoop(desktop_.loop.watch, context_);
  if (keyboard_) UseKeys(keyboard_.get());
}

// The keys at the device level: the receiver grabbed, a uinput keyboard.
bool RemoteKeys::StartDevice(const evdev::DeviceIdentity& receiver) {
  const evdev::KeyboardConfig config = evdev::SessionKeyboardConfig(env_, paths_);
  auto letters = evdev::LetterKeys::Compile(config);
  if (!letters) std::fprintf(stderr, "zemro2: the keyboard layout cannot be compiled; letters go by US positions\n");
  auto device = std::make_unique<evdev::DeviceKeyboard>(paths_, receiver, letters ? *letters : evdev::LetterKeys(),
                                                        desktop_.loop, desktop_.say);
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
void RemoteKeys::UseKeys(ChordKeys* keys) {
  HotKeyTable& table = *hotKeys_;
  if (keys == table.keys) return;
  for (auto& entry : table.byId) {
    if (table.keys) table.keys->Ungrab(entry.first);
    if (entry.second->Wanted()) keys->Grab(entry.first, entry.second->GetHotKey());
  }
  table.keys = keys;
  keys->OnHotKey = [this, keys](int id, HotKeyPhase phase) {
    auto it = hotKeys_->byId.find(id);
    if (it == hotKeys_->byId.end()) return;
    pressedNs_ = keys->PressedNs();
    desktop_.guard(std::bind(&ChordHotKey::Fire, it->second, phase));
    pressedNs_ = 0;
  };
}

// Pairing from the tray menu: the chord is listened for on every
// keyboard the user may read, or by the helper as root.
void RemoteKeys::PairFromTray() {
  // One pairing at a time, up to its end: its question is no time for
  // another. A start that was turned away pairs nothing.
  if (pairingRuns_ || !started_) return;
  pairingRuns_ = true;
  if (device_) device_->Stop();  // so that the receiver is heard too
  pairing_ = std::make_unique<evdev::PairingListener>(paths_.inputDir);
  if (pairing_->Listening() == 0) {
    const bool denied = pairing_->Denied() > 0;
    pairing_.reset();
    if (denied) {
      PairThroughHelper();
    } else {
      desktop_.say(evdev::text::kPairNoDevices);
      RestoreDevice();
    }
    return;
  }
  desktop_.say(evdev::text::kPairPrompt);
  for (int fd : pairing_->Fds())
    desktop_.loop.watch(fd, [this, fd] {
      if (!pairing_) return;
      if (auto id = pairing_->Read(fd)) EndPairing(id, false);
    });
  pairTimer_.start(evdev::kPairingSeconds * 1000);
}

void RemoteKeys::PairThroughHelper() {
  desktop_.say(evdev::text::kPairPrompt);
  RunHelper({"listen", std::to_string(evdev::kPairingSeconds)}, [this](int code, const std::string& out) {
    // 2: no chord in time.
    if (code != 0 && code != 2) {
      desktop_.say(evdev::text::kPairNoAccess);
      RestoreDevice();
      return;
    }
    EndPairing(evdev::ParseIdentityLines(out), true);
  });
}

// The pairing helper as root (pkexec or sudo), without blocking the
// loop: `done` gets its exit code (-1 when it could not run) and output.
void RemoteKeys::RunHelper(const std::vector<std::string>& words, std::function<void(int, const std::string&)> done) {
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

void RemoteKeys::EndPairing(std::optional<evdev::DeviceIdentity> id, bool helped) {
  pairTimer_.stop();
  if (pairing_) {
    for (int fd : pairing_->Fds()) desktop_.loop.unwatch(fd);
    // The listener's descriptors close once their notifiers have gone.
    QTimer::singleShot(0, &context_, [listener = std::shared_ptr<evdev::PairingListener>(pairing_.release())] {});
  }
  if (!id) {
    desktop_.say(evdev::text::kPairTimeout);
    RestoreDevice();
    return;
  }
  // Asked once the read that found it has returned.
  QTimer::singleShot(0, &context_, [this, id = *id, helped] { ConfirmPairing(id, helped); });
}

void RemoteKeys::ConfirmPairing(const evdev::DeviceIdentity& id, bool helped) {
  const std::string question = evdev::Describe(id) + "\n" + evdev::text::kPairConfirm;
  if (!desktop_.ask(question, evdev::text::kMenuPair) || !evdev::RememberReceiver(paths_.keyMap, id)) {
    desktop_.say(evdev::text::kPairCancelled);
    RestoreDevice();
    return;
  }
  if (helped || evdev::ProbeReceiver(paths_.inputDir, id) == evdev::Access::Denied) {
    // The rule for this one device first; the receiver is taken after.
    RunHelper(evdev::AllowArguments(id), [this, id](int code, const std::string&) {
      if (code != 0) desktop_.say(evdev::text::kPairNoAccess);
      AdoptReceiver(id);
    });
    return;
  }
  AdoptReceiver(id);
}

void RemoteKeys::AdoptReceiver(const evdev::DeviceIdentity& id) {
  pairingRuns_ = false;
  if (device_) {
    device_->SetReceiver(id);
    device_->Start();
    UseKeys(device_.get());
  } else if (!StartDevice(id)) {
    desktop_.say(evdev::text::kUinputNotice);
    return;
  }
  desktop_.say(evdev::text::kPairDone + evdev::Describe(id));
}

// After pairing that came to nothing: the receiver as it was.
void RemoteKeys::RestoreDevice() {
  pairingRuns_ = false;
  if (device_) device_->Start();
}

}  // namespace plat::desktop
