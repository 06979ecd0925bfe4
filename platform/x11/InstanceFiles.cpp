#include "platform/x11/InstanceFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace plat::x11 {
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

}  // namespace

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

}  // namespace plat::x11
