#include "platform/evdev/SessionKeyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace plat::evdev {
namespace {

std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

long long NowMs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

bool DesktopIs(const desktop::EnvLookup& env, const std::string& name) {
  const auto desktop = env("XDG_CURRENT_DESKTOP");
  return desktop && (":" + *desktop + ":").find(":" + name + ":") != std::string::npos;
}

}  // namespace

std::optional<std::string> CommandOutput(const std::vector<std::string>& argv, int ms) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }
  std::string out;
  const long long end = NowMs() + ms;
  bool timedOut = false;
  for (;;) {
    const long long left = end - NowMs();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

KeyboardConfig SessionKeyboardConfig(const desktop::EnvLookup& env, const DevicePaths& paths) {
  std::optional<KeyboardConfig> config;
  if (!paths.keyboardConfig.empty()) {
    if (auto text = FileText(paths.keyboardConfig)) config = ParseKeyboardConfig(*text);
  } else {
    if (DesktopIs(env, "GNOME")) {
      if (auto text = CommandOutput({"gsettings", "get", "org.gnome.desktop.input-sources", "sources"}, 2000))
        config = ParseGnomeSources(*text);
    }
    if (!config && DesktopIs(env, "KDE")) {
      const std::string folder = desktop::ConfigFolder(env);  // .../zemro2
      if (auto text = FileText(folder.substr(0, folder.rfind('/')) + "/kxkbrc")) config = ParseKxkbrc(*text);
    }
    if (!config) {
      if (auto text = FileText("/etc/default/keyboard")) config = ParseDefaultKeyboard(*text);
    }
    if (!config) {
      if (auto text = CommandOutput({"localectl", "status"}, 2000)) config = ParseLocalectl(*text);
    }
  }
  if (!config) config = KeyboardConfig{"", {"us"}, {""}, ""};
  return *config;
}

}  // namespace plat::evdev
