#include "platform/evdev/Pairing.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/SystemFiles.h"
#include "platform/evdev/DeviceKeyboard.h"
#include "platform/evdev/DeviceTexts.h"
#include "platform/evdev/SessionKeyboard.h"

#ifndef ZEMRO2_HELPER_PATH
#define ZEMRO2_HELPER_PATH "/usr/libexec/zemro2/zemro2-pair-helper"
#endif

namespace plat::evdev {
namespace {

long long NowMs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

bool Yes(const std::string& answer) {
  for (const char* yes : {"y", "Y", "yes", "д", "Д", "да", "Да"})
    if (answer == yes) return true;
  return false;
}

}  // namespace

PairingListener::PairingListener(const std::string& dir) {
  for (const std::string& file : EventFiles(dir)) {
    int error = 0;
    auto node = Node::Open(dir, file, &error);
    if (!node) {
      if (error == EACCES || error == EPERM) ++denied_;
      continue;
    }
    if (node->HasKeys() && node->Identity().name != kVirtualKeyboardName) nodes_.push_back(std::move(node));
  }
}

std::vector<int> PairingListener::Fds() const {
  std::vector<int> fds;
  for (const auto& node : nodes_) fds.push_back(node->Fd());
  return fds;
}

std::optional<DeviceIdentity> PairingListener::Read(int fd) {
  for (const auto& node : nodes_) {
    if (node->Fd() != fd) continue;
    bool chord = false;
    node->ReadChords([&](const ChordEvent& e, std::int64_t) { chord = chord || e.phase == HotKeyPhase::Press; });
    if (chord) return node->Identity();
  }
  return std::nullopt;
}

std::optional<DeviceIdentity> PairingListener::Wait(int ms) {
  const long long end = NowMs() + ms;
  std::vector<pollfd> fds;
  for (int fd : Fds()) fds.push_back({fd, POLLIN, 0});
  for (long long left = ms; left > 0; left = end - NowMs()) {
    if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    for (pollfd& p : fds) {
      if (!p.revents) continue;
      if (auto id = Read(p.fd)) return id;
      // A device that hung up is no longer asked.
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) p.fd = -1;
    }
  }
  return std::nullopt;
}

std::string HelperPath() {
  if (::access(ZEMRO2_HELPER_PATH, X_OK) == 0) return ZEMRO2_HELPER_PATH;
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ZEMRO2_HELPER_PATH;
  const std::string self(exe, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "zemro2-pair-helper";
}

std::vector<std::string> PrivilegedCommand(const desktop::EnvLookup& env, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (::geteuid() != 0) {
    const auto display = env("DISPLAY"), wayland = env("WAYLAND_DISPLAY");
    const bool desktop = (display && !display->empty()) || (wayland && !wayland->empty());
    argv.push_back(desktop || !::isatty(0) ? "pkexec" : "sudo");
  }
  argv.push_back(HelperPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool RememberReceiver(const std::string& keyMap, const DeviceIdentity& id) {
  if (keyMap.empty()) return false;
  desktop::MakeFolders(keyMap.substr(0, keyMap.rfind('/')));
  try {
    auto files = CreateSystemFileSystem();
    ini::IniFile ini(*files, keyMap);
    WriteReceiver(ini, id);
    ini.UpdateFile();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zemro2: %s\n", e.what());
    return false;
  }
}

int PairInTerminal(const desktop::EnvLookup& env) {
  const DevicePaths paths = PathsFrom(env);
  PairingListener listener(paths.inputDir);
  std::optional<DeviceIdentity> found;
  bool helped = false;
  if (listener.Listening() == 0 && listener.Denied() == 0) {
    std::fprintf(stderr, "zemro2: %s\n", text::kPairNoDevices);
    return 1;
  }
  std::printf("%s\n", text::kPairPrompt);
  std::fflush(stdout);
  if (listener.Listening() > 0) {
    found = listener.Wait(kPairingSeconds * 1000);
  } else {
    // The devices are root's: the helper listens for us.
    helped = true;
    auto argv = PrivilegedCommand(env, {"listen", std::to_string(kPairingSeconds)});
    if (auto out = CommandOutput(argv, (kPairingSeconds + 90) * 1000)) found = ParseIdentityLines(*out);
    else {
      std::fprintf(stderr, "zemro2: %s\n", text::kPairNoAccess);
      return 1;
    }
  }
  if (!found) {
    std::fprintf(stderr, "zemro2: %s\n", text::kPairTimeout);
    return 1;
  }
  std::printf("%s\n%s [д/Н] ", Describe(*found).c_str(), text::kPairConfirm);
  std::fflush(stdout);
  std::string answer;
  std::getline(std::cin, answer);
  if (!Yes(answer)) {
    std::printf("%s\n", text::kPairCancelled);
    return 1;
  }
  if (!RememberReceiver(paths.keyMap, *found)) return 1;
  // The user could not read it without help: the rule for this one device.
  if (helped || ProbeReceiver(paths.inputDir, *found) == Access::Denied) {
    if (!CommandOutput(PrivilegedCommand(env, AllowArguments(*found)), 120000))
      std::fprintf(stderr, "zemro2: %s\n", text::kPairNoAccess);
  }
  std::printf("%s%s\n%s\n", text::kPairDone, Describe(*found).c_str(), text::kPairRestart);
  return 0;
}

}  // namespace plat::evdev
