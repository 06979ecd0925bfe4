#include "platform/evdev/DeviceKeyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/SystemFiles.h"
#include "platform/evdev/DeviceTexts.h"
#include "platform/evdev/KeyCodes.h"

namespace plat::evdev {
namespace {

Access AccessOf(int error) { return error == EACCES || error == EPERM ? Access::Denied : Access::Absent; }

}  // namespace

Access ProbeUinput(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return AccessOf(errno);
  ::close(fd);
  return Access::Opens;
}

Access ProbeReceiver(const std::string& dir, const DeviceIdentity& receiver) {
  bool denied = false;
  for (const std::string& file : EventFiles(dir)) {
    int error = 0;
    auto node = Node::Open(dir, file, &error);
    if (node && SameReceiver(receiver, node->Identity())) return Access::Opens;
    // A node that the user may not read is anyone's (every keyboard and
    // mouse is root's), unless its by-id link names the receiver.
    if (!node && AccessOf(error) == Access::Denied && ReceiverLink(receiver, ByIdLink(dir, file))) denied = true;
  }
  return denied ? Access::Denied : Access::Absent;
}

StartProbe ProbeStart(const desktop::EnvLookup& env, const DevicePaths& paths) {
  StartProbe probe;
  if (!paths.keyMap.empty()) {
    try {
      auto files = CreateSystemFileSystem();
      ini::IniFile ini(*files, paths.keyMap, ini::IniFile::Access::Preview);
      probe.receiver = ReadReceiver(ini);
    } catch (const std::exception&) {
      // An unreadable key map pairs nothing; the program says why later.
    }
  }
  StartFacts& f = probe.facts;
  f.paired = probe.receiver.has_value();
  f.receiver = f.paired ? ProbeReceiver(paths.inputDir, *probe.receiver) : Access::Absent;
  f.uinput = ProbeUinput(paths.uinput);
  const auto display = env("DISPLAY");
  f.x11 = display && !display->empty();
  f.wayland = desktop::IsWaylandSession(env);
  return probe;
}

DeviceKeyboard::DeviceKeyboard(DevicePaths paths, DeviceIdentity receiver, LetterKeys letters, LoopWatch loop,
                               Say say)
    : paths_(std::move(paths)),
      receiver_(std::move(receiver)),
      letters_(std::move(letters)),
      loop_(std::move(loop)),
      say_(std::move(say)) {}

DeviceKeyboard::~DeviceKeyboard() {
  Stop();
  if (uinput_) {
    const int fd = libevdev_uinput_get_fd(uinput_);
    libevdev_uinput_destroy(uinput_);
    ::close(fd);
  }
}

bool DeviceKeyboard::OpenUinput() {
  const int fd = ::open(paths_.uinput.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  libevdev* proto = libevdev_new();
  libevdev_set_name(proto, kVirtualKeyboardName);
  libevdev_set_id_bustype(proto, BUS_VIRTUAL);
  libevdev_enable_event_type(proto, EV_KEY);
  // Every key of a full keyboard, so that desktops take it for one, and
  // every key that a slot can type.
  for (unsigned code = KEY_ESC; code <= KEY_MICMUTE; ++code) libevdev_enable_event_code(proto, EV_KEY, code, nullptr);
  for (int vk = 0; vk < 256; ++vk)
    if (const unsigned code = FixedKeyCode(static_cast<std::uint8_t>(vk))) libevdev_enable_event_code(proto, EV_KEY, code, nullptr);
  const int rc = libevdev_uinput_create_from_device(proto, fd, &uinput_);
  libevdev_free(proto);
  if (rc < 0) {
    uinput_ = nullptr;
    ::close(fd);
    errno = -rc;
    return false;
  }
  return true;
}

void DeviceKeyboard::Start() {
  started_ = true;
  if (inotify_ < 0) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) {
      // ATTRIB: udev gives the user access a moment after the node appears.
      ::inotify_add_watch(inotify_, paths_.inputDir.c_str(),
                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM);
      loop_.watch(inotify_, [this] { OnFolderChange(); });
    } else {
      std::fprintf(stderr, "zemro2: cannot follow %s: %s\n", paths_.inputDir.c_str(), std::strerror(errno));
    }
  }
  for (const std::string& file : EventFiles(paths_.inputDir)) TryOpen(file);
  if (nodes_.empty()) std::fprintf(stderr, "zemro2: the remote's receiver is not plugged in; waiting for it\n");
}

void DeviceKeyboard::Stop() {
  started_ = false;
  while (!nodes_.empty()) Close(nodes_.begin()->first);
  if (inotify_ >= 0) {
    loop_.unwatch(inotify_);
    ::close(inotify_);
    inotify_ = -1;
  }
}

std::vector<std::string> DeviceKeyboard::Held() const {
  std::vector<std::string> files;
  for (const auto& entry : nodes_) files.push_back(entry.first);
  return files;
}

void DeviceKeyboard::TryOpen(const std::string& file) {
  if (nodes_.count(file)) return;
  int error = 0;
  auto node = Node::Open(paths_.inputDir, file, &error);
  if (!node) {
    // A node that the user may not read is someone else's keyboard, or the
    // receiver before udev has given access (an ATTRIB follows), or the
    // receiver whose rule has gone.
    if (AccessOf(error) == Access::Denied && ReceiverLink(receiver_, ByIdLink(paths_.inputDir, file)) &&
        !deniedSaid_) {
      deniedSaid_ = true;
      say_(text::kReceiverDenied);
    }
    return;
  }
  if (!SameReceiver(receiver_, node->Identity())) return;  // closed at once, never grabbed
  if (const int rc = node->Grab(); rc < 0) {
    std::fprintf(stderr, "zemro2: cannot grab %s (%s): %s\n", file.c_str(), node->Identity().name.c_str(),
                 std::strerror(-rc));
    say_(rc == -EBUSY ? text::kReceiverBusy : text::kReceiverDenied);
    return;
  }
  const int fd = node->Fd();
  nodes_[file] = std::move(node);
  loop_.watch(fd, [this, file] { OnReadable(file); });
  if (gone_) {
    gone_ = false;
    say_(text::kReceiverBack);
  }
}

void DeviceKeyboard::Close(const std::string& file) {
  auto it = nodes_.find(file);
  if (it == nodes_.end()) return;
  loop_.unwatch(it->second->Fd());
  nodes_.erase(it);
}

void DeviceKeyboard::OnReadable(const std::string& file) {
  auto it = nodes_.find(file);
  if (it == nodes_.end()) return;
  const Node::Read result = it->second->ReadChords([this](const ChordEvent& e, std::int64_t eventNs) {
    for (const auto& entry : chords_) {
      if (entry.second != e.chord) continue;
      pressedNs_ = eventNs;
      if (OnHotKey) OnHotKey(entry.first, e.phase);
      pressedNs_ = 0;
      break;
    }
  });
  if (result == Node::Read::Garbage && !garbageSaid_) {
    garbageSaid_ = true;
    say_(text::kReceiverGarbage);
  }
  if (result == Node::Read::Gone) Lose(file);
}

void DeviceKeyboard::Lose(const std::string& file) {
  Close(file);
  if (nodes_.empty() && !gone_) {
    gone_ = true;
    say_(text::kReceiverGone);
  }
}

void DeviceKeyboard::OnFolderChange() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->len == 0) continue;
      const std::string file = e->name;
      if (file.rfind("event", 0) != 0) continue;
      if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
        if (nodes_.count(file)) Lose(file);
      } else {
        TryOpen(file);
      }
    }
  }
}

bool DeviceKeyboard::Grab(int id, TShortCut chord) {
  chords_[id] = chord;
  // The receiver is taken with the first chord that the program claims,
  // once it has passed its single-instance guard: a second start that is
  // turned away must not meet the first one's grab.
  if (!started_) Start();
  return true;
}

std::uint16_t DeviceKeyboard::CodeFor(std::uint8_t vk) const {
  if (const std::uint16_t code = FixedKeyCode(vk)) return code;
  return letters_.KeyFor(vk);
}

void DeviceKeyboard::Type(const std::vector<KeyTransition>& keys) {
  if (!uinput_) return;
  for (const KeyTransition& key : keys) {
    const std::uint16_t code = CodeFor(key.vk);
    if (code == 0) continue;  // a code that names no key types nothing
    if (libevdev_uinput_write_event(uinput_, EV_KEY, code, key.up ? 0 : 1) < 0 ||
        libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0) < 0) {
      if (!typeFailed_) say_(text::kTypeFailed);
      typeFailed_ = true;
      return;
    }
  }
}

}  // namespace plat::evdev
