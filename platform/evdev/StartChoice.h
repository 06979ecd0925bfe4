// How the remote's keys are read and typed, chosen at start from what the
// session allows: the paired receiver at the device level (every desktop,
// Wayland and the text console included), X11's hot keys and XTEST in an
// X11 session, or neither, with a word on how to grant access.
#pragma once

namespace plat::evdev {

enum class Access { Opens, Absent, Denied };

struct StartFacts {
  bool paired = false;             // the key map names a receiver
  Access receiver = Access::Absent;  // its event nodes
  Access uinput = Access::Absent;    // /dev/uinput
  bool x11 = false;                // an X display is there
  bool wayland = false;            // the session is a Wayland one
};

enum class KeysBy { Device, X11, None };
enum class Notice {
  None,
  Pair,    // no usable receiver: pair it (which also writes its rule)
  Uinput,  // no virtual keyboard: the package's rule is missing
};

struct StartChoice {
  KeysBy keys = KeysBy::None;
  Notice notice = Notice::None;
  bool operator==(const StartChoice& o) const { return keys == o.keys && notice == o.notice; }
};

// The device level when /dev/uinput opens and the paired receiver opens,
// or is not plugged in yet (it is taken when it comes). Otherwise X11
// where there is an X display: in an X11 session silently unless a
// receiver was paired and cannot be used, in a Wayland session (XWayland)
// with the notice. Otherwise nothing but the notice.
StartChoice ChooseStart(const StartFacts& facts);

// When the device level was chosen but its virtual keyboard does not open
// after all: the choice as if /dev/uinput were denied, X11 or neither, with
// the notice.
StartChoice ChooseWithoutUinput(StartFacts facts);

}  // namespace plat::evdev
