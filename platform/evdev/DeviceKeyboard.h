// The remote at the device level: every event node of the paired receiver
// read through libevdev and grabbed (EVIOCGRAB), so that its chords reach
// no one else, and the slots typed through a uinput keyboard. Works the
// same under any Wayland compositor, on X11 and on a text console. The
// folder of the devices is followed through inotify: a receiver that is
// unplugged is taken again when it comes back. Everything runs on the
// program's event loop, which watches the descriptors.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/evdev/Devices.h"
#include "platform/evdev/Layout.h"
#include "platform/evdev/StartChoice.h"
#include "platform/linux/ChordKeys.h"

struct libevdev_uinput;

namespace plat::evdev {

// How a descriptor is watched on the event loop.
struct LoopWatch {
  std::function<void(int fd, std::function<void()> onReady)> watch;
  std::function<void(int fd)> unwatch;
};

// Says a message to the user (a notification and stderr), in UTF-8.
using Say = std::function<void(const std::string& text)>;

// Whether the virtual keyboard can be made: opens and closes it.
Access ProbeUinput(const std::string& path);
// Whether the paired receiver can be read: Opens when one of its nodes
// opens, Denied when its nodes are there but none opens, Absent without any.
Access ProbeReceiver(const std::string& dir, const DeviceIdentity& receiver);

// What the start-up choice goes by, found out: the paired receiver from
// the key map, whether it and /dev/uinput open, and the kind of session.
struct StartProbe {
  StartFacts facts;
  std::optional<DeviceIdentity> receiver;
};
StartProbe ProbeStart(const desktop::EnvLookup& env, const DevicePaths& paths);

class DeviceKeyboard : public desktop::ChordKeys {
 public:
  DeviceKeyboard(DevicePaths paths, DeviceIdentity receiver, LetterKeys letters, LoopWatch loop, Say say);
  ~DeviceKeyboard() override;

  // Creates the virtual keyboard; false, with errno kept, when it cannot.
  bool OpenUinput();
  // Takes every node of the receiver that is there, and follows the folder
  // for the ones that come later. The first Grab does it too.
  void Start();
  // Lets go of the receiver and stops following the folder (for pairing).
  void Stop();
  void SetReceiver(const DeviceIdentity& receiver) { receiver_ = receiver; }
  const DeviceIdentity& Receiver() const { return receiver_; }

  bool Grab(int id, TShortCut chord) override;
  void Ungrab(int id) override { chords_.erase(id); }
  bool Grabbed(int id) const override { return chords_.count(id) != 0; }
  void Type(const std::vector<KeyTransition>& keys) override;
  std::int64_t PressedNs() const override { return pressedNs_; }

  // The nodes held now, by file name.
  std::vector<std::string> Held() const;

 private:
  void TryOpen(const std::string& file);
  void Close(const std::string& file);
  // A node went away; the last one makes the receiver gone.
  void Lose(const std::string& file);
  void OnReadable(const std::string& file);
  void OnFolderChange();
  std::uint16_t CodeFor(std::uint8_t vk) const;

  DevicePaths paths_;
  DeviceIdentity receiver_;
  LetterKeys letters_;
  LoopWatch loop_;
  Say say_;
  std::map<int, TShortCut> chords_;
  std::map<std::string, std::unique_ptr<Node>> nodes_;
  int inotify_ = -1;
  libevdev_uinput* uinput_ = nullptr;
  bool started_ = false;
  bool gone_ = false;     // the receiver went away while in use
  bool typeFailed_ = false;
  // When the event that OnHotKey is handling happened.
  std::int64_t pressedNs_ = 0;
  bool garbageSaid_ = false;
  bool deniedSaid_ = false;
};

}  // namespace plat::evdev
