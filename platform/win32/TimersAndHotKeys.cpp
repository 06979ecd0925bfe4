#include "platform/win32/TimersAndHotKeys.h"

#include "platform/win32/App.h"
#include "platform/win32/Form.h"
#include "platform/win32/Trace.h"

namespace plat::win {

// ----------------------------------------------------------------- timer

Win32Timer::Win32Timer(AppCore& app, std::uint32_t intervalMs)
    : app_(app), id_(app.AddTimer(this)), interval_(intervalMs) {}

Win32Timer::~Win32Timer() {
  Disarm();
  app_.RemoveTimer(id_);
}

void Win32Timer::SetInterval(std::uint32_t ms) {
  interval_ = ms;
  if (enabled_) Arm();  // starts anew with the new interval
}

void Win32Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  TraceStep(enabled ? "timer on" : "timer off");
  if (enabled)
    Arm();
  else
    Disarm();
}

void Win32Timer::Arm() {
  Disarm();
  if (interval_ == 0) return;  // an interval of 0 never fires
  // SetTimer on the same identifier would restart the count, but a fresh
  // one after KillTimer also drops a tick that is already waiting.
  if (!::SetTimer(app_.TimerWindow(), id_, interval_, nullptr)) throw Exception("Not enough timers available");
}

// Killing a timer that is not set is harmless.
void Win32Timer::Disarm() { ::KillTimer(app_.TimerWindow(), id_); }

void Win32Timer::Fire() {
  if (!enabled_ || interval_ == 0) return;
  app_.Guard([this] {
    if (OnTimer) OnTimer();
  });
}

// --------------------------------------------------------------- hot key

UINT HotKeyModifiers(TShortCut value) {
  UINT mods = 0;
  if (value & kShortCutAlt) mods |= MOD_ALT;
  if (value & kShortCutCtrl) mods |= MOD_CONTROL;
  if (value & kShortCutShift) mods |= MOD_SHIFT;
  return mods;
}

Win32HotKey::Win32HotKey(AppCore& app, std::shared_ptr<FormState> form)
    : app_(app), form_(std::move(form)), id_(form_->nextHotKeyId++), releaseCheck_(app, kReleaseCheckMs) {
  form_->hotKeys[id_] = this;
  releaseCheck_.OnTimer = [this] { CheckRelease(); };
}

Win32HotKey::~Win32HotKey() {
  Unregister();
  form_->hotKeys.erase(id_);
}

void Win32HotKey::SetHotKey(TShortCut value) {
  if (value == value_) return;
  value_ = value;
  ForgetHold();
  if (active_) {
    // Re-registered under the new combination; a refusal leaves it off.
    Unregister();
    active_ = Register();
  }
}

void Win32HotKey::SetActive(bool active) {
  if (active == active_) return;
  if (active) {
    active_ = Register();  // refused: stays inactive, nothing is reported
  } else {
    Unregister();
    active_ = false;
    ForgetHold();
  }
}

bool Win32HotKey::Register() {
  if (!form_->hwnd) return false;
  const bool claimed = ::RegisterHotKey(form_->hwnd, id_, HotKeyModifiers(value_), value_ & 0xFF) != 0;
  TraceStep(claimed ? "hot key claimed" : "hot key refused");
  return claimed;
}

void Win32HotKey::Unregister() {
  if (active_ && form_->hwnd) ::UnregisterHotKey(form_->hwnd, id_);
}

void Win32HotKey::Fire() {
  if (!active_) return;
  const HotKeyPhase phase = held_ ? HotKeyPhase::Repeat : HotKeyPhase::Press;
  if (!held_) {
    held_ = true;
    releaseCheck_.SetEnabled(true);
  }
  app_.Guard([this, phase] {
    if (OnHotKey) OnHotKey(*this, phase);
  });
}

void Win32HotKey::CheckRelease() {
  if (!held_) return;
  // The high bit: the key is down now. Only the main key counts; the
  // modifiers may come up first, or stay down for the next button.
  if (::GetAsyncKeyState(value_ & 0xFF) & 0x8000) return;
  ForgetHold();
  if (active_ && OnHotKey) OnHotKey(*this, HotKeyPhase::Release);
}

void Win32HotKey::ForgetHold() {
  held_ = false;
  releaseCheck_.SetEnabled(false);
}

}  // namespace plat::win
