// The event devices of the folder (/dev/input, or the test's), each opened
// through libevdev and known by its identity, and the remote's chords read
// from them. Devices are told by their ioctls, not by sysfs, and need not
// be character devices.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/evdev/Chords.h"
#include "platform/evdev/Receiver.h"
#include "platform/linux/Session.h"

struct libevdev;

namespace plat::evdev {

struct DevicePaths {
  std::string inputDir = "/dev/input";
  std::string uinput = "/dev/uinput";
  // The key map file, which holds the paired receiver.
  std::string keyMap;
  // A keyboard configuration in any of the known formats, for tests; empty
  // for the session's own.
  std::string keyboardConfig;
};

// ZEMRO2_INPUT_DIR, ZEMRO2_UINPUT_PATH and ZEMRO2_KEYBOARD_CONFIG are
// test settings; the key map is in the user's configuration folder.
DevicePaths PathsFrom(const desktop::EnvLookup& env);

// The name of the program's own virtual keyboard.
extern const char kVirtualKeyboardName[];

// The event nodes of the folder, "event0", "event1", ... in number order.
std::vector<std::string> EventFiles(const std::string& dir);
// The node's link in the folder's by-id, where it has one.
std::string ByIdLink(const std::string& dir, const std::string& file);

// One open event node.
class Node {
 public:
  // Nothing when the node cannot be opened, with errno in `error`.
  static std::unique_ptr<Node> Open(const std::string& dir, const std::string& file, int* error);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  int Fd() const { return fd_; }
  const std::string& File() const { return file_; }
  const DeviceIdentity& Identity() const { return id_; }
  // It has keys of a keyboard or a remote, media keys among them (not a
  // mouse, whose buttons are keys too).
  bool HasKeys() const;
  // EVIOCGRAB; 0 or the negative errno.
  int Grab();

  enum class Read { Ok, Garbage, Gone };
  // Reads what waits and hands every chord on. Garbage: a read that was no
  // whole number of events (the rest goes on); Gone: the device went away
  // or fails for good.
  // Each chord comes with the time the device stamped on its key's press,
  // on the monotonic clock in nanoseconds.
  // A read that finds the device gone releases the chords that were held.
  Read ReadChords(const std::function<void(const ChordEvent&, std::int64_t eventNs)>& onChord);

 private:
  Node(int fd, libevdev* dev, std::string file);
  int fd_;
  libevdev* dev_;
  std::string file_;
  DeviceIdentity id_;
  ChordRecogniser chords_;
};

}  // namespace plat::evdev
