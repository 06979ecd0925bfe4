// The remote's keys in the desktop program: the one place that starts the
// way that the start-up choice picked (evdev::ChooseStart: the paired
// receiver at the device level, X11's hot keys and XTEST, or neither),
// falls back when the device level cannot start, and moves the program's
// hot keys to the keys in use. Pairing from the tray menu is here too: it
// hands a receiver to the device level.
#pragma once

#include <QObject>
#include <QProcess>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/evdev/DeviceKeyboard.h"
#include "platform/evdev/Pairing.h"
#include "platform/linux/ChordKeys.h"
#include "platform/linux/QtForm.h"
#include "platform/linux/Session.h"

namespace plat::x11 {
class XKeyboard;
}

namespace plat::desktop {

// The program's hot keys by the id of their claim, and the keys that claim them.
struct HotKeyTable;

class RemoteKeys {
 public:
  // What the keys need of the desktop: its loop's watches, the guard of
  // the program's handlers, a yes/no question, and a word to the user.
  struct Desktop {
    evdev::LoopWatch loop;
    Guard guard;
    std::function<bool(const AnsiString& text, const AnsiString& caption)> ask;
    evdev::Say say;
  };

  // `probe` is what the session offers, looked at once before Qt started.
  // Nothing is opened or said until Start.
  RemoteKeys(const evdev::StartProbe& probe, const EnvLookup& env, Desktop desktop);
  ~RemoteKeys();

  std::unique_ptr<HotKey> CreateHotKey();
  void Type(const std::vector<KeyTransition>& keys);
  // The tray menu's item that pairs a receiver.
  const MenuItem* PairItem() const { return &pairItem_; }
  // Starts the way that the probe picked (the virtual keyboard, the X
  // connection), and says why the remote is not read at the device level,
  // when it is not. Only the instance that has passed the single-instance
  // guard starts them: a second start that is turned away makes no device
  // that the desktop would see come and go.
  void Start();
  // While a remote button is handled: when its chord was pressed
  // (ChordKeys::PressedNs); 0 otherwise.
  const std::int64_t* PressedNs() const { return &pressedNs_; }
  // The virtual key of a key event, as the editor's record takes it.
  std::uint8_t RecordedKey(unsigned keycode, unsigned long keysym) const;

 private:
  void OpenX11();
  bool StartDevice(const evdev::DeviceIdentity& receiver);
  void UseKeys(ChordKeys* keys);
  void PairFromTray();
  void PairThroughHelper();
  void RunHelper(const std::vector<std::string>& words, std::function<void(int, const std::string&)> done);
  void EndPairing(std::optional<evdev::DeviceIdentity> id, bool helped);
  void ConfirmPairing(const evdev::DeviceIdentity& id, bool helped);
  void AdoptReceiver(const evdev::DeviceIdentity& id);
  void RestoreDevice();

  EnvLookup env_;
  Desktop desktop_;
  evdev::DevicePaths paths_;
  evdev::StartProbe probe_;
  bool started_ = false;
  evdev::StartChoice start_;
  std::unique_ptr<x11::XKeyboard> keyboard_;
  std::unique_ptr<evdev::DeviceKeyboard> device_;
  std::unique_ptr<HotKeyTable> hotKeys_;
  std::int64_t pressedNs_ = 0;
  MenuItem pairItem_;
  // From the click on the menu's item until the receiver is taken again.
  bool pairingRuns_ = false;
  std::unique_ptr<evdev::PairingListener> pairing_;
  std::unique_ptr<QProcess> helper_;
  QTimer pairTimer_;
  QObject context_;
};

}  // namespace plat::desktop
