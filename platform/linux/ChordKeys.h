// The remote's chords and the typed keys, whichever way the session
// allows them: X11's hot keys with XTEST, or the receiver itself with a
// virtual keyboard at the device level. The hot keys of the program go
// through the one that was chosen at start.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Platform.h"
#include "platform/Types.h"

namespace plat::desktop {

class ChordKeys {
 public:
  virtual ~ChordKeys() = default;
  // Claims the chord (a TShortCut) under `id`; false when it cannot be had.
  virtual bool Grab(int id, TShortCut chord) = 0;
  virtual void Ungrab(int id) = 0;
  virtual bool Grabbed(int id) const = 0;
  // Types the transitions into the focused window, in order.
  virtual void Type(const std::vector<KeyTransition>& keys) = 0;
  // While OnHotKey runs: when the button's event (its press, repeat or
  // release) happened, on the monotonic clock in nanoseconds, as the
  // device stamped it; 0 when unknown.
  virtual std::int64_t PressedNs() const { return 0; }
  // A claimed chord's button went down, repeats or came up, with the
  // chord's id.
  std::function<void(int id, HotKeyPhase phase)> OnHotKey;
};

}  // namespace plat::desktop
