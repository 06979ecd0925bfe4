#include "platform/evdev/Devices.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace plat::evdev {
namespace {

// event12 after event2.
bool ByNumber(const std::string& a, const std::string& b) {
  return std::atoi(a.c_str() + 5) < std::atoi(b.c_str() + 5);
}

}  // namespace

std::string ByIdLink(const std::string& dir, const std::string& file) {
  const std::string links = dir + "/by-id";
  DIR* d = ::opendir(links.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink((links + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string t(target, static_cast<std::size_t>(n));
    if (t.substr(t.rfind('/') + 1) == file) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

const char kVirtualKeyboardName[] = "ZEMRO2 virtual keyboard";

DevicePaths PathsFrom(const desktop::EnvLookup& env) {
  DevicePaths p;
  if (auto dir = env("ZEMRO2_INPUT_DIR"); dir && !dir->empty()) p.inputDir = *dir;
  if (auto uinput = env("ZEMRO2_UINPUT_PATH"); uinput && !uinput->empty()) p.uinput = *uinput;
  if (auto config = env("ZEMRO2_KEYBOARD_CONFIG"); config && !config->empty()) p.keyboardConfig = *config;
  const std::string folder = desktop::ConfigFolder(env);
  if (!folder.empty()) p.keyMap = folder + "/ZEMRO2.ini";
  return p;
}

std::vector<std::string> EventFiles(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name).rfind("event", 0) == 0) files.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(files.begin(), files.end(), ByNumber);
  return files;
}

std::unique_ptr<Node> Node::Open(const std::string& dir, const std::string& file, int* error) {
  const int fd = ::open((dir + "/" + file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  libevdev* dev = nullptr;
  const int rc = libevdev_new_from_fd(fd, &dev);
  if (rc < 0) {
    ::close(fd);
    if (error) *error = -rc;
    return nullptr;
  }
  // The device stamps its events on the monotonic clock, the program's
  // timers' own, rather than on the wall clock.
  libevdev_set_clock_id(dev, CLOCK_MONOTONIC);
  std::unique_ptr<Node> node(new Node(fd, dev, file));
  node->id_.byId = ByIdLink(dir, file);
  return node;
}

Node::Node(int fd, libevdev* dev, std::string file) : fd_(fd), dev_(dev), file_(std::move(file)) {
  const char* name = libevdev_get_name(dev_);
  const char* phys = libevdev_get_phys(dev_);
  id_.name = name ? name : "";
  id_.phys = phys ? phys : "";
  id_.vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(dev_));
  id_.product = static_cast<std::uint16_t>(libevdev_get_id_product(dev_));
}

Node::~Node() {
  // Closing the descriptor ends its grab too.
  libevdev_free(dev_);
  ::close(fd_);
}

bool Node::HasKeys() const {
  for (unsigned code = KEY_ESC; code <= KEY_MICMUTE; ++code)
    if (libevdev_has_event_code(dev_, EV_KEY, code)) return true;
  return false;
}

int Node::Grab() { return libevdev_grab(dev_, LIBEVDEV_GRAB); }

Node::Read Node::ReadChords(const std::function<void(const ChordEvent&, std::int64_t eventNs)>& onChord) {
  bool any = false;
  auto gone = [&] {
    for (const ChordEvent& e : chords_.Reset()) onChord(e, 0);
    return Read::Gone;
  };
  for (;;) {
    input_event ev;
    int rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_NORMAL, &ev);
    if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
      any = true;
      if (auto chord = chords_.Feed(ev.type, ev.code, static_cast<std::int32_t>(ev.value)))
        onChord(*chord, static_cast<std::int64_t>(ev.input_event_sec) * 1000000000 +
                            static_cast<std::int64_t>(ev.input_event_usec) * 1000);
      continue;
    }
    if (rc == LIBEVDEV_READ_STATUS_SYNC) {
      // Events were lost: libevdev tells the difference, after which the
      // keys that are down are what the device says.
      any = true;
      while (libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_SYNC, &ev) == LIBEVDEV_READ_STATUS_SYNC) {
      }
      std::set<std::uint16_t> down;
      for (unsigned code = 0; code <= KEY_MAX; ++code)
        if (libevdev_get_event_value(dev_, EV_KEY, code) == 1) down.insert(static_cast<std::uint16_t>(code));
      for (const ChordEvent& e : chords_.Resync(down)) onChord(e, 0);
      continue;
    }
    if (rc == -EAGAIN) {
      if (any) return Read::Ok;
      // Woken with nothing to read: a device that hung up says so here
      // rather than by a read, and must not wake the loop for ever.
      pollfd p{fd_, POLLIN, 0};
      return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? gone() : Read::Ok;
    }
    if (rc == -EINVAL) return Read::Garbage;
    return gone();  // ENODEV and every other failure
  }
}

}  // namespace plat::evdev
