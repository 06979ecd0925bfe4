// zemro2-pair-helper: the one piece of pairing that needs root, run through
// pkexec or sudo.
//   listen SECONDS        waits for a Ctrl+Alt+Shift chord on any keyboard
//                         of /dev/input and prints that device's identity
//                         (never the keys themselves); exit 2 on time-out
//   allow VENDOR PRODUCT  writes the udev rule that lets the user at the
//                         seat read that one device (four hex digits each)
//   forget                removes the rule
// It takes no path and no setting from its caller: the folder is
// /dev/input and the rule's place is fixed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/evdev/Pairing.h"
#include "platform/evdev/SessionKeyboard.h"

namespace {

using namespace plat::evdev;

int Usage() {
  std::fprintf(stderr, "usage: zemro2-pair-helper listen SECONDS | allow VENDOR PRODUCT | forget\n");
  return 64;
}

void ReloadUdev() {
  CommandOutput({"udevadm", "control", "--reload"}, 10000);
  CommandOutput({"udevadm", "trigger", "--action=change", "--subsystem-match=input"}, 10000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "listen" && argc == 3) {
    const int seconds = std::atoi(argv[2]);
    if (seconds <= 0 || seconds > 120) return Usage();
    PairingListener listener("/dev/input");
    const auto id = listener.Wait(seconds * 1000);
    if (!id) return 2;
    std::fputs(IdentityLines(*id).c_str(), stdout);
    return 0;
  }
  if (command == "allow" && argc == 4) {
    const auto rule = ReceiverRule(argv[2], argv[3]);
    if (!rule) return Usage();
    const std::string path = kReceiverRulePath, temp = path + ".new";
    ::umask(022);
    {
      std::ofstream out(temp, std::ios::trunc);
      out << *rule;
      if (!out.flush()) {
        std::perror(temp.c_str());
        return 1;
      }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      std::perror(path.c_str());
      return 1;
    }
    ReloadUdev();
    return 0;
  }
  if (command == "forget" && argc == 2) {
    if (::unlink(kReceiverRulePath) != 0) std::perror(kReceiverRulePath);
    ReloadUdev();
    return 0;
  }
  return Usage();
}
