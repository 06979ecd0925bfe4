// The program's own connection to the X server for the keyboard: the
// remote's chords as passive grabs on the root window, and typing through
// the XTEST extension. Qt's connection is left alone; this one is watched
// by the message loop through its descriptor.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/ChordKeys.h"

typedef struct _XDisplay Display;

namespace plat::x11 {

class XKeyboard : public desktop::ChordKeys {
 public:
  // Connects to $DISPLAY; nullptr when there is no X server, or it lacks
  // XTEST or XKB.
  static std::unique_ptr<XKeyboard> Open();
  ~XKeyboard() override;
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  int Fd() const;
  // The timer of the held chord's repeats that our typing stopped (see
  // Type); OnRepeatTimer when it is readable.
  int RepeatFd() const { return repeatFd_; }
  void OnRepeatTimer();

  // Claims the chord (a TShortCut) system-wide under `id`, with and without
  // CapsLock and NumLock. False when another client holds it, or when the
  // layout has no key for it; nothing is claimed then.
  bool Grab(int id, TShortCut chord) override;
  void Ungrab(int id) override;
  bool Grabbed(int id) const override { return grabs_.count(id) != 0; }

  // Handles every event that waits: a chord's press, the server's
  // auto-repeat of its key and the key's release call OnHotKey with its
  // id; a change of the keyboard mapping claims the chords again on their
  // new keys (a chord that is held elsewhere by then goes silent).
  void ProcessEvents();
  // True when events were read along with a reply and wait in the queue,
  // where the descriptor no longer shows them, or when chords that came
  // in while keys were typed wait for OnHotKey.
  bool EventsQueued() const;

  // Types the transitions into the focused window, in order. While the
  // chord's key is down the server sends every key to us, the grabbing
  // client, and the chord's modifiers would be added to ours: the grab
  // ends and the held modifiers are released around our keys. The chord's
  // key stays down, and a grab of our own takes its repeats and its
  // release until it comes up. A key that we type stops the server's
  // repeats of the chord's key when both come from one device (XTEST
  // typing over an XTEST chord): the repeats then go on from our timer at
  // the server's delay and interval, as long as the key is down.
  // Modifiers held without the chord's key are waited out for up to
  // `releaseCapMs` first.
  void Type(const std::vector<KeyTransition>& keys, int releaseCapMs);
  void Type(const std::vector<KeyTransition>& keys) override { Type(keys, 500); }

  // The keysyms of a key without modifiers, one per layout group, for
  // reading a key that the user pressed (VirtualKeyForKey).
  std::vector<unsigned long> PlainKeysyms(unsigned keycode) const;

 private:
  struct Claim {
    TShortCut chord;
    unsigned keycode;
    std::vector<unsigned> modifierSets;
  };
  XKeyboard(::Display* display, int xkbEvent);
  void ReadModifierMasks();
  unsigned KeycodeForChord(TShortCut chord) const;
  std::vector<unsigned> ModifierSets(TShortCut chord) const;
  bool GrabAll(unsigned keycode, const std::vector<unsigned>& sets);
  void UngrabAll(unsigned keycode, const std::vector<unsigned>& sets);
  void Regrab();
  // Reads the events that have come: the keyboard's state follows them,
  // and chords wait in `chords_` for ProcessEvents to hand them on.
  void ReadEvents();
  // The held chord's key came up (or counts as up): its release waits
  // for OnHotKey, and our grab that followed it ends.
  void ChordUp();
  bool ModifiersHeld();
  void WaitForModifiers(int capMs);
  void FakeReleaseModifiers();
  // After typing while the chord's key is down: the keyboard grabbed again,
  // so that the key's repeats and its release come to us.
  void FollowHeldChord();
  // Our repeats of the held chord: from its press's delay on, at the
  // server's interval, when the server repeats the key at all; or none.
  void RepeatHeldChord();
  void StopRepeats();
  // The key that types `keysym`: the layout's own, unless it is `avoid`,
  // else the spare keycode lent to it.
  unsigned KeycodeForKeysym(unsigned long keysym, unsigned avoid = 0);

  ::Display* display_;
  unsigned long root_;
  unsigned altMask_ = 0, numLockMask_ = 0;
  std::vector<unsigned> modifierKeycodes_;  // keys that add to the state when held
  unsigned heldMods_ = 0;                   // their modifier bits
  std::map<int, Claim> grabs_;
  std::vector<std::pair<int, HotKeyPhase>> chords_;
  // The keyboard as the server's events tell it, so that typing needs no
  // round trip to learn whether the chord is still down: the modifiers
  // held (from the XKB extension's state events, of code `xkbEvent_`) and
  // the chord's key, whose release comes to us while the chord's grab holds.
  int xkbEvent_;
  unsigned baseMods_ = 0;
  bool chordDown_ = false;
  unsigned lastChordKeycode_ = 0;
  int heldId_ = 0;          // the id of the chord whose key is down
  long long heldSinceMs_ = 0;  // when its press came, on CLOCK_MONOTONIC
  int repeatFd_ = -1;       // a timerfd
  bool ownGrab_ = false;    // the keyboard grabbed to follow a held chord
  // A keycode without keysyms, lent to keysyms the layout lacks. It keeps
  // the last one until the next need: taken back at once, a client that
  // reads the mapping late would see the key as nothing.
  unsigned spareKeycode_ = 0;
  unsigned long spareKeysym_ = 0;
};

}  // namespace plat::x11
