// Pairing the remote: "press any button on the remote", and the device
// that sends a Ctrl+Alt+Shift chord within the window is the receiver,
// once the user has confirmed its name. Every keyboard is listened to
// without a grab, so nothing is taken from the desktop meanwhile. Where
// the user may not read the devices, the pairing helper listens, run
// through pkexec (or sudo on a terminal), and writes the udev rule that
// lets the user read that one device.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/evdev/Devices.h"

namespace plat::evdev {

constexpr int kPairingSeconds = 30;

class PairingListener {
 public:
  // Opens every node of the folder that has keys, except the program's own
  // virtual keyboard: each of a receiver's nodes (its keyboard and its
  // consumer control, with the media keys) is heard, whichever declares
  // the keys its buttons send, and not only the nodes of full keyboards.
  explicit PairingListener(const std::string& dir);
  std::size_t Listening() const { return nodes_.size(); }
  // Nodes that the user may not read.
  std::size_t Denied() const { return denied_; }
  std::vector<int> Fds() const;
  // Reads the node of `fd`: its identity when it sent a chord.
  std::optional<DeviceIdentity> Read(int fd);
  // Waits up to `ms` for a chord from any of them.
  std::optional<DeviceIdentity> Wait(int ms);

 private:
  std::vector<std::unique_ptr<Node>> nodes_;
  std::size_t denied_ = 0;
};

// The pairing helper of this installation (beside the program in a build
// folder).
std::string HelperPath();
// The helper's command line, run as root: directly when we are root, else
// through pkexec in a desktop session or sudo on a terminal.
std::vector<std::string> PrivilegedCommand(const desktop::EnvLookup& env, const std::vector<std::string>& args);

// The key map's receiver section, written: false when the file cannot be.
bool RememberReceiver(const std::string& keyMap, const DeviceIdentity& id);

// `zemro2 --pair` on a terminal; the program's exit code.
int PairInTerminal(const desktop::EnvLookup& env);

}  // namespace plat::evdev
