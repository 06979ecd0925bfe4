// Timers and system-wide hot keys of the Windows backend.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/Platform.h"

namespace plat::win {

class AppCore;
struct FormState;

// A SetTimer timer on the application's timer window, one identifier per
// object.
class Win32Timer : public Timer {
 public:
  Win32Timer(AppCore& app, std::uint32_t intervalMs);
  ~Win32Timer() override;
  void SetInterval(std::uint32_t ms) override;
  std::uint32_t Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  // WM_TIMER arrived for this timer.
  void Fire();

 private:
  void Arm();
  void Disarm();

  AppCore& app_;
  UINT_PTR id_;
  std::uint32_t interval_;
  bool enabled_ = false;
};

// A hot key registered to the main form's window under an identifier of its
// own, so that two combinations can never share one.
//
// The system says only that the combination went down: the first WM_HOTKEY
// of a hold is the press, and the keyboard's auto-repeat, while the button
// stays down, brings more of them, the repeats. That it came up is learnt
// from the state of the combination's main key, checked on a short timer
// that runs only while a button is held.
class Win32HotKey : public HotKey {
 public:
  Win32HotKey(AppCore& app, std::shared_ptr<FormState> form);
  ~Win32HotKey() override;
  void SetHotKey(TShortCut value) override;
  TShortCut GetHotKey() const override { return value_; }
  void SetActive(bool active) override;
  bool Active() const override { return active_; }
  // WM_HOTKEY arrived with this object's identifier.
  void Fire();

  // How often the main key's state is checked while the button is held.
  static constexpr std::uint32_t kReleaseCheckMs = 15;

 private:
  bool Register();
  void Unregister();
  void CheckRelease();
  // Stops following a hold without reporting its end: the combination
  // changed or was given up.
  void ForgetHold();

  AppCore& app_;
  std::shared_ptr<FormState> form_;
  int id_;
  TShortCut value_ = 0;
  bool active_ = false;
  bool held_ = false;
  Win32Timer releaseCheck_;
};

// The modifiers of RegisterHotKey for a hot key value: Alt, Ctrl and Shift
// only; the Windows key is never part of one.
UINT HotKeyModifiers(TShortCut value);

}  // namespace plat::win
