#include "platform/x11/XKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "platform/x11/VirtualKeys.h"

namespace plat::x11 {
namespace {

// Xlib reports errors through one handler for the whole process. Ours
// notes a refused grab on our connection and ignores our other errors
// (a key that vanished with a layout change is no reason to end the
// program, which is what Xlib's own handler does); errors of any other
// connection go to the handler that was there before.
Display* g_ours = nullptr;
bool g_refused = false;
XErrorHandler g_previous = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (display != g_ours) return g_previous ? g_previous(display, error) : 0;
  if (error->error_code == BadAccess && error->request_code == X_GrabKey) g_refused = true;
  return 0;
}

constexpr unsigned kChordMasks = ShiftMask | ControlMask;

long long NowMs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

bool KeyDown(const char keys[32], unsigned keycode) {
  return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

}  // namespace

std::unique_ptr<XKeyboard> XKeyboard::Open() {
  Display* display = ::XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int event, error, major, minor;
  if (!::XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "zemro2: the X server has no XTEST extension; keys cannot be typed\n");
    ::XCloseDisplay(display);
    return nullptr;
  }
  // The held modifiers are followed through XKB's state events.
  int xkbEvent, opcode;
  major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!::XkbQueryExtension(display, &opcode, &xkbEvent, &error, &major, &minor) ||
      !::XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierBaseMask,
                               XkbModifierBaseMask)) {
    std::fprintf(stderr, "zemro2: the X server has no XKB extension; keys cannot be typed\n");
    ::XCloseDisplay(display);
    return nullptr;
  }
  // A held chord's auto-repeat then comes as presses alone, so that a
  // release is the button's.
  Bool detectable = False;
  ::XkbSetDetectableAutoRepeat(display, True, &detectable);
  if (!detectable) std::fprintf(stderr, "zemro2: the X server reports auto-repeat as releases; a held button may play as pressed again\n");
  return std::unique_ptr<XKeyboard>(new XKeyboard(display, xkbEvent));
}

XKeyboard::XKeyboard(Display* display, int xkbEvent)
    : display_(display), root_(DefaultRootWindow(display)), xkbEvent_(xkbEvent) {
  g_ours = display_;
  XErrorHandler previous = ::XSetErrorHandler(OnXError);
  if (previous != OnXError) g_previous = previous;
  repeatFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  ReadModifierMasks();
  // Modifiers already held at start; the events tell every change after.
  XkbStateRec state;
  if (::XkbGetState(display_, XkbUseCoreKbd, &state) == Success) baseMods_ = state.base_mods;
}

XKeyboard::~XKeyboard() {
  if (ownGrab_) ::XUngrabKeyboard(display_, CurrentTime);
  for (const auto& entry : grabs_) UngrabAll(entry.second.keycode, entry.second.modifierSets);
  if (spareKeycode_ != 0) {
    KeySym none = NoSymbol;
    ::XChangeKeyboardMapping(display_, static_cast<int>(spareKeycode_), 1, &none, 1);
  }
  ::XSync(display_, False);
  ::XCloseDisplay(display_);
  if (repeatFd_ >= 0) ::close(repeatFd_);
  if (g_ours == display_) g_ours = nullptr;
}

int XKeyboard::Fd() const { return ConnectionNumber(display_); }

bool XKeyboard::EventsQueued() const {
  return !chords_.empty() || XEventsQueued(display_, QueuedAlready) > 0;
}

void XKeyboard::ReadModifierMasks() {
  altMask_ = Mod1Mask;
  numLockMask_ = 0;
  modifierKeycodes_.clear();
  heldMods_ = 0;
  XModifierKeymap* map = ::XGetModifierMapping(display_);
  if (!map) return;
  const KeyCode alt = ::XKeysymToKeycode(display_, XK_Alt_L);
  const KeyCode meta = ::XKeysymToKeycode(display_, XK_Meta_L);
  const KeyCode numLock = ::XKeysymToKeycode(display_, XK_Num_Lock);
  for (int mod = 0; mod < 8; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
      if (code == 0) continue;
      if (mod >= Mod1MapIndex && (code == alt || (alt == 0 && code == meta)))
        altMask_ = 1u << mod;
      if (mod >= Mod1MapIndex && code == numLock) numLockMask_ = 1u << mod;
      // Lock keys toggle; only keys that count while held are waited for.
      if (mod != LockMapIndex && code != numLock) {
        modifierKeycodes_.push_back(code);
        heldMods_ |= 1u << mod;
      }
    }
  }
  ::XFreeModifiermap(map);
}

unsigned XKeyboard::KeycodeForChord(TShortCut chord) const {
  const auto vk = static_cast<std::uint8_t>(chord & 0xFF);
  if (const KeySym sym = KeysymForVirtualKey(vk); sym != NoSymbol) {
    if (const KeyCode code = ::XKeysymToKeycode(display_, sym)) return code;
  }
  // A layout without Latin letters still has the keys the receiver presses.
  return PcKeycodeForVirtualKey(vk);
}

std::vector<unsigned> XKeyboard::ModifierSets(TShortCut chord) const {
  unsigned mods = 0;
  if (chord & kShortCutShift) mods |= ShiftMask;
  if (chord & kShortCutCtrl) mods |= ControlMask;
  if (chord & kShortCutAlt) mods |= altMask_;
  // The chord counts whatever CapsLock and NumLock are.
  std::vector<unsigned> sets{mods, mods | LockMask};
  if (numLockMask_ != 0) {
    sets.push_back(mods | numLockMask_);
    sets.push_back(mods | LockMask | numLockMask_);
  }
  return sets;
}

bool XKeyboard::GrabAll(unsigned keycode, const std::vector<unsigned>& sets) {
  g_refused = false;
  for (unsigned mods : sets)
    ::XGrabKey(display_, static_cast<int>(keycode), mods, root_, False, GrabModeAsync, GrabModeAsync);
  // A grab that another client holds fails with BadAccess, which arrives
  // only with the server's answer.
  ::XSync(display_, False);
  if (!g_refused) return true;
  UngrabAll(keycode, sets);
  return false;
}

void XKeyboard::UngrabAll(unsigned keycode, const std::vector<unsigned>& sets) {
  for (unsigned mods : sets) ::XUngrabKey(display_, static_cast<int>(keycode), mods, root_);
  ::XFlush(display_);
}

bool XKeyboard::Grab(int id, TShortCut chord) {
  Ungrab(id);
  const unsigned keycode = KeycodeForChord(chord);
  if (keycode == 0) return false;
  auto sets = ModifierSets(chord);
  if (!GrabAll(keycode, sets)) return false;
  grabs_[id] = {chord, keycode, std::move(sets)};
  return true;
}

void XKeyboard::Ungrab(int id) {
  auto it = grabs_.find(id);
  if (it == grabs_.end()) return;
  UngrabAll(it->second.keycode, it->second.modifierSets);
  grabs_.erase(it);
}

void XKeyboard::Regrab() {
  ReadModifierMasks();
  // Keys change places with a layout (A and Q swap for AZERTY): every moved
  // chord lets go of its old key before any takes its new one, or one
  // chord's release would undo another's fresh grab of the same key.
  std::vector<int> moved;
  for (auto& entry : grabs_) {
    Claim& g = entry.second;
    if (KeycodeForChord(g.chord) == g.keycode && ModifierSets(g.chord) == g.modifierSets) continue;
    UngrabAll(g.keycode, g.modifierSets);
    moved.push_back(entry.first);
  }
  for (int id : moved) {
    Claim& g = grabs_[id];
    g.keycode = KeycodeForChord(g.chord);
    g.modifierSets = ModifierSets(g.chord);
    if (g.keycode == 0 || !GrabAll(g.keycode, g.modifierSets)) grabs_.erase(id);
  }
}

void XKeyboard::ProcessEvents() {
  ReadEvents();
  while (!chords_.empty()) {
    const auto [id, phase] = chords_.front();
    chords_.erase(chords_.begin());
    if (OnHotKey) OnHotKey(id, phase);
  }
}

void XKeyboard::ReadEvents() {
  bool mappingChanged = false;
  while (::XPending(display_) > 0) {
    XEvent event;
    ::XNextEvent(display_, &event);
    if (event.type == MappingNotify) {
      ::XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request != MappingPointer) mappingChanged = true;
      continue;
    }
    if (event.type == xkbEvent_) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbStateNotify) baseMods_ = xkb.state.base_mods;
      continue;
    }
    if (event.type == KeyRelease && chordDown_ && event.xkey.keycode == lastChordKeycode_) {
      ChordUp();
      continue;
    }
    if (event.type != KeyPress) continue;
    // The server's auto-repeat of the held chord, whatever its modifiers
    // do meanwhile.
    if (chordDown_ && event.xkey.keycode == lastChordKeycode_) {
      chords_.push_back({heldId_, HotKeyPhase::Repeat});
      continue;
    }
    const unsigned state = event.xkey.state & (kChordMasks | altMask_);
    for (const auto& entry : grabs_) {
      const Claim& g = entry.second;
      if (g.keycode != event.xkey.keycode || g.modifierSets.empty() ||
          (g.modifierSets[0] & (kChordMasks | altMask_)) != state)
        continue;
      // Another button while one is down: only the new one repeats.
      if (chordDown_) chords_.push_back({heldId_, HotKeyPhase::Release});
      StopRepeats();
      lastChordKeycode_ = g.keycode;
      heldId_ = entry.first;
      heldSinceMs_ = NowMs();
      chordDown_ = true;
      chords_.push_back({entry.first, HotKeyPhase::Press});
      break;
    }
  }
  if (mappingChanged) Regrab();
}

void XKeyboard::ChordUp() {
  chordDown_ = false;
  StopRepeats();
  chords_.push_back({heldId_, HotKeyPhase::Release});
  // The grab that followed the held chord has done its work.
  if (ownGrab_) ::XUngrabKeyboard(display_, CurrentTime);
  ownGrab_ = false;
}

void XKeyboard::RepeatHeldChord() {
  XKeyboardState state;
  ::XGetKeyboardControl(display_, &state);
  const bool keyRepeats = lastChordKeycode_ < 256 && (state.auto_repeats[lastChordKeycode_ / 8] & (1 << (lastChordKeycode_ % 8)));
  unsigned delay = 0, interval = 0;
  if (repeatFd_ < 0 || state.global_auto_repeat != AutoRepeatModeOn || !keyRepeats ||
      !::XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval) || interval == 0)
    return;
  const long long first = std::max(heldSinceMs_ + delay, NowMs() + 1);
  itimerspec timing{};
  timing.it_value = {static_cast<time_t>(first / 1000), static_cast<long>(first % 1000) * 1000000};
  timing.it_interval = {static_cast<time_t>(interval / 1000), static_cast<long>(interval % 1000) * 1000000};
  ::timerfd_settime(repeatFd_, TFD_TIMER_ABSTIME, &timing, nullptr);
}

void XKeyboard::StopRepeats() {
  if (repeatFd_ < 0) return;
  itimerspec off{};
  ::timerfd_settime(repeatFd_, 0, &off, nullptr);
}

void XKeyboard::OnRepeatTimer() {
  std::uint64_t ticks = 0;
  if (::read(repeatFd_, &ticks, sizeof ticks) != sizeof ticks) return;
  // The release may be waiting: it comes first.
  ReadEvents();
  if (chordDown_) chords_.push_back({heldId_, HotKeyPhase::Repeat});
  ProcessEvents();
}

bool XKeyboard::ModifiersHeld() {
  ReadEvents();
  return !chordDown_ && (baseMods_ & heldMods_) != 0;
}

void XKeyboard::WaitForModifiers(int capMs) {
  const long long end = NowMs() + capMs;
  while (ModifiersHeld()) {
    const long long left = end - NowMs();
    if (left <= 0) break;
    // The release arrives as an event.
    pollfd watch{Fd(), POLLIN, 0};
    ::poll(&watch, 1, static_cast<int>(left));
  }
}

void XKeyboard::FakeReleaseModifiers() {
  char keys[32];
  ::XQueryKeymap(display_, keys);
  for (unsigned code : modifierKeycodes_)
    if (KeyDown(keys, code)) ::XTestFakeKeyEvent(display_, code, False, CurrentTime);
  baseMods_ = 0;
}

void XKeyboard::FollowHeldChord() {
  if (::XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
    // Another client holds the keyboard: the button's repeats and release
    // go there, and the button counts as released here.
    ChordUp();
    return;
  }
  ownGrab_ = true;
  // A release that the server handled before the grab went to the window.
  char keys[32];
  ::XQueryKeymap(display_, keys);
  if (!KeyDown(keys, lastChordKeycode_)) ChordUp();
}

unsigned XKeyboard::KeycodeForKeysym(unsigned long keysym, unsigned avoid) {
  if (const KeyCode code = ::XKeysymToKeycode(display_, keysym); code != 0 && code != avoid) return code;
  if (spareKeycode_ == 0) {
    int min, max, perCode;
    ::XDisplayKeycodes(display_, &min, &max);
    KeySym* syms = ::XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &perCode);
    if (!syms) return 0;
    for (int code = max; code >= min && spareKeycode_ == 0; --code) {
      const KeySym* row = syms + (code - min) * perCode;
      if (std::all_of(row, row + perCode, [](KeySym s) { return s == NoSymbol; })) spareKeycode_ = code;
    }
    ::XFree(syms);
    if (spareKeycode_ == 0) return 0;
  }
  if (spareKeysym_ != keysym) {
    KeySym sym = keysym;
    ::XChangeKeyboardMapping(display_, static_cast<int>(spareKeycode_), 1, &sym, 1);
    spareKeysym_ = keysym;
  }
  return spareKeycode_;
}

std::vector<unsigned long> XKeyboard::PlainKeysyms(unsigned keycode) const {
  std::vector<unsigned long> syms;
  if (keycode < 8 || keycode > 255) return syms;
  for (int group = 0; group < XkbNumKbdGroups; ++group)
    if (const KeySym sym = ::XkbKeycodeToKeysym(display_, static_cast<KeyCode>(keycode), group, 0); sym != NoSymbol)
      syms.push_back(sym);
  return syms;
}

void XKeyboard::Type(const std::vector<KeyTransition>& keys, int releaseCapMs) {
  if (keys.empty()) return;
  WaitForModifiers(releaseCapMs);
  // The grab (the chord's own, or ours that follows a held chord) ends
  // here, and the held modifiers are let go of, so that our keys go to the
  // focused window with only the modifiers of the slot. The chord's key
  // stays down, so that the server goes on repeating it while the button
  // is held.
  const bool held = chordDown_;
  ::XUngrabKeyboard(display_, CurrentTime);
  ownGrab_ = false;
  if (held || (baseMods_ & heldMods_) != 0) FakeReleaseModifiers();
  for (const KeyTransition& key : keys) {
    const KeySym sym = KeysymForVirtualKey(key.vk);
    if (sym == NoSymbol) continue;  // a code that names no key types nothing
    // The held chord's own letter goes on the spare key: a release of the
    // chord's key would end the server's repeats of it.
    const unsigned code = KeycodeForKeysym(sym, held ? lastChordKeycode_ : 0);
    if (code == 0) continue;
    ::XTestFakeKeyEvent(display_, code, key.up ? False : True, CurrentTime);
  }
  // The repeats and the release of the held chord come to us again.
  if (held) FollowHeldChord();
  if (chordDown_) RepeatHeldChord();
  ::XFlush(display_);
}

}  // namespace plat::x11
