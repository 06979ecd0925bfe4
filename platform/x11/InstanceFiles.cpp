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

class FileLock : public InstanceLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }

 private:
  int fd_;
};

}  // namespace

InstanceFiles::~InstanceFiles() {
  for (const auto& entry : held_) ::close(entry.second);
}

std::uint16_t InstanceFiles::Find(const std::string& name) {
  if (auto it = names_.find(name); it != names_.end()) return it->second;
  const int fd = OpenLockFile(PathOf(name));
  if (fd < 0) return 0;  // nothing to lock: nobody holds it either
  const bool free = TryLock(fd);
  ::close(fd);
  return free ? 0 : 1;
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

}  // namespace plat::x11
