// Starting a slot's command detached from the program, as a desktop
// launcher does, and reaping it when it ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

namespace plat::desktop {

class Starter {
 public:
  // `watch(fd, onReady)` asks the message loop to call onReady once fd is
  // readable (a pidfd is when its process has ended); `unwatch(fd)` ends
  // that. Without `watch`, ended children are reaped at the next start.
  using Watch = std::function<void(int fd, std::function<void()> onReady)>;
  using Unwatch = std::function<void(int fd)>;
  Starter(Watch watch, Unwatch unwatch) : watch_(std::move(watch)), unwatch_(std::move(unwatch)) {}
  ~Starter();
  Starter(const Starter&) = delete;
  Starter& operator=(const Starter&) = delete;

  // Splits the line into words (no shell) and starts the first word,
  // looked up in PATH, in a session of its own, with default signal
  // handling, stdin from /dev/null and no descriptor of ours but stdout and
  // stderr. Returns false when the line is empty or malformed or the
  // program cannot be started.
  bool Start(const std::string& commandLine);

  // Children started and not yet reaped.
  std::size_t Running() const { return children_.size(); }

 private:
  void Reap(pid_t pid);
  void ReapEnded();

  Watch watch_;
  Unwatch unwatch_;
  std::map<pid_t, int> children_;  // pid -> pidfd, or -1
};

}  // namespace plat::desktop
