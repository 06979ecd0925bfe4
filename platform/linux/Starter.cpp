#include "platform/linux/Starter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "lib/cmdline/CommandWords.h"

extern char** environ;

namespace plat::desktop {
namespace {

int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Starter::~Starter() {
  // The children live on; only the watching ends. Whatever has ended by
  // now is reaped, the rest goes to init when the program exits.
  ReapEnded();
  for (const auto& child : children_) {
    if (child.second >= 0) {
      if (unwatch_) unwatch_(child.second);
      ::close(child.second);
    }
  }
}

bool Starter::Start(const std::string& commandLine) {
  ReapEnded();
  const auto words = cmdline::SplitCommandWords(commandLine);
  if (!words || words->empty()) return false;
  std::vector<char*> argv;
  for (const auto& w : *words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  // A session of its own: the started program outlives us and is not hit
  // by signals meant for our process group or terminal.
  short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&setup.attr, &all);
  ::posix_spawnattr_setsigmask(&setup.attr, &none);
  ::posix_spawnattr_setflags(&setup.attr, flags);
  ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // Our X connection, lock files and sockets stay ours, even where a
  // library opened one without close-on-exec.
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ) != 0) return false;

  const int pidfd = PidFd(pid);
  children_[pid] = pidfd;
  if (pidfd >= 0) {
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    if (watch_) watch_(pidfd, [this, pid] { Reap(pid); });
  }
  return true;
}

void Starter::Reap(pid_t pid) {
  auto it = children_.find(pid);
  if (it == children_.end()) return;
  int status;
  if (::waitpid(pid, &status, WNOHANG) == 0) return;  // not ended after all
  if (it->second >= 0) {
    if (unwatch_) unwatch_(it->second);
    ::close(it->second);
  }
  children_.erase(it);
}

void Starter::ReapEnded() {
  std::vector<pid_t> pids;
  for (const auto& child : children_) pids.push_back(child.first);
  for (pid_t pid : pids) Reap(pid);
}

}  // namespace plat::desktop
