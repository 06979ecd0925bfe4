#include "platform/linux/InstanceFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace plat::desktop {
namespace {

// How long a start waits for another one to finish its single-instance
// check; one that takes longer hangs, and this start goes on unguarded.
constexpr int kGuardWaitMs = 10000;

int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Tries the lock once; a signal that interrupts it counts as "try again".
bool TryLock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Closing the descriptor drops the lock.
template <typename Base>
class HeldFile : public Base {
 public:
  explicit HeldFile(int fd) : fd_(fd) {}
  ~HeldFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};
using FileLock = HeldFile<InstanceLock>;
using FileLife = HeldFile<InstanceLife>;

// A request is one line of at most this many small letters; anything else
// is no request of ours.
constexpr std::size_t kRequestMax = 32;
// How long either side waits for the other's line.
constexpr int kDoorWaitMs = 2000;

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void SetTimeouts(int fd) {
  const timeval wait{kDoorWaitMs / 1000, (kDoorWaitMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

// One line ending in '\n', read up to the cap; nothing when it is longer,
// holds anything but small letters, or does not come in time.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return std::nullopt;
    if (c == '\n') break;
    if (c < 'a' || c > 'z' || line.size() >= kRequestMax) return std::nullopt;
    line += c;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

RequestDoor::~RequestDoor() {
  ::close(fd_);
  ::unlink(path_.c_str());
}

std::optional<std::string> RequestDoor::Take() {
  const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return std::nullopt;
  std::optional<std::string> request;
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid()) {
    SetTimeouts(peer);
    request = ReadLine(peer);
    if (request && !WriteAll(peer, "ok\n")) request.reset();
  }
  ::close(peer);
  return request;
}

InstanceFiles::~InstanceFiles() {
  for (const auto& entry : held_) ::close(entry.second);
}

std::uint16_t InstanceFiles::Find(const std::string& name) {
  if (auto it = names_.find(name); it != names_.end()) return it->second;
  return LifeHeld(name) ? 1 : 0;
}

std::uint16_t InstanceFiles::Add(const std::string& name) {
  if (auto it = names_.find(name); it != names_.end()) return it->second;
  const int fd = OpenLockFile(PathOf(name));
  if (fd < 0) return 0;
  if (!TryLock(fd)) {
    ::close(fd);
    return 0;
  }
  const std::uint16_t mark = next_++;
  held_[mark] = fd;
  names_[name] = mark;
  return mark;
}

void InstanceFiles::Delete(std::uint16_t mark) {
  auto it = held_.find(mark);
  if (it == held_.end()) return;
  ::close(it->second);
  held_.erase(it);
  for (auto n = names_.begin(); n != names_.end(); ++n) {
    if (n->second == mark) {
      names_.erase(n);
      break;
    }
  }
}

std::unique_ptr<InstanceLock> InstanceFiles::Guard(const std::string& name) {
  const int fd = OpenLockFile(PathOf(name));
  if (fd < 0) return std::make_unique<FileLock>(-1);
  for (int waited = 0; waited < kGuardWaitMs; waited += 5) {
    if (TryLock(fd)) return std::make_unique<FileLock>(fd);
    const timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  ::close(fd);
  return std::make_unique<FileLock>(-1);
}

std::unique_ptr<InstanceLife> InstanceFiles::HoldLife(const std::string& name) {
  const int fd = OpenLockFile(PathOf(name));
  if (fd >= 0 && !TryLock(fd)) {
    ::close(fd);
    return std::make_unique<FileLife>(-1);
  }
  return std::make_unique<FileLife>(fd);
}

bool InstanceFiles::LifeHeld(const std::string& name) {
  // A lock on a second descriptor fails against our own as against
  // another process's.
  const int fd = OpenLockFile(PathOf(name));
  if (fd < 0) return false;
  const bool free = TryLock(fd);
  ::close(fd);
  return !free;
}

std::unique_ptr<RequestDoor> InstanceFiles::OpenDoor(const std::string& name) {
  const std::string path = DoorOf(name);
  sockaddr_un address;
  if (!SocketAddress(path, address)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  // Only the holder of the life mark gets here: a door of that name is
  // what an instance that ended left behind.
  ::unlink(path.c_str());
  // The socket is made owner-only from the start (the folder is the
  // user's own as well); the peer's user is checked on every connection.
  const mode_t mask = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(mask);
  if (!bound || ::listen(fd, 4) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<RequestDoor>(fd, path);
}

bool InstanceFiles::Ask(const std::string& name, const std::string& request) {
  sockaddr_un address;
  if (!SocketAddress(DoorOf(name), address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetTimeouts(fd);
  bool answered = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      WriteAll(fd, request + "\n")) {
    char reply[4] = {};
    std::size_t got = 0;
    while (got < 3) {
      const ssize_t n = ::recv(fd, reply + got, 3 - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    answered = got == 3 && std::memcmp(reply, "ok\n", 3) == 0;
  }
  ::close(fd);
  return answered;
}

}  // namespace plat::desktop
