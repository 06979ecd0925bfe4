#include "lib/cmdline/DesktopOptions.h"

namespace cmdline {

const Program& DesktopProgram() {
  static const Program program = {
      "zemro2",
      "",
      0,
      0,
      {
          // One line per option: {"--name", kOption, "what it does"}.
          {"--setup", kSetup, "open the key map editor, in the running zemro2 when there is one"},
          {"--pair", kPair, "pair the remote's receiver: press any of its buttons, then confirm"},
      },
      "Without options zemro2 starts in the notification area and plays the\n"
      "remote's buttons from the key map ~/.config/zemro2/ZEMRO2.ini.\n"
      "See zemro2(1) and the README for the key map and for Wayland.\n",
  };
  return program;
}

}  // namespace cmdline
