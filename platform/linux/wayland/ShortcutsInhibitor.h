// While the key map editor records a key on Wayland, its window asks the
// compositor to pass every key to it, the desktop's own shortcuts included
// (Super combinations, often the media keys): the keyboard shortcuts
// inhibitor. Qt 6.4 never asks for one, and on Wayland its keyboard grab
// holds only within the program. The request goes on Qt's own connection,
// for the window's surface, with its events on a queue of their own, so
// that Qt's events are never taken from it.
#pragma once

#include <functional>
#include <memory>

#include "platform/linux/wayland/SurfaceSteps.h"

class QWindow;

namespace plat::desktop::wayland {

class ShortcutsInhibitor {
 public:
  ShortcutsInhibitor();
  ~ShortcutsInhibitor();
  ShortcutsInhibitor(const ShortcutsInhibitor&) = delete;
  ShortcutsInhibitor& operator=(const ShortcutsInhibitor&) = delete;

  // Qt runs on Wayland, where the desktop sees keys before a window does.
  static bool Applies();

  // For as long as the record waits. Several Begins are one.
  void Begin(QWindow* window);
  void End();
  // The compositor refused, or cannot be asked: a key that the desktop
  // binds may run the desktop's action instead of being recorded.
  bool Warns() const { return state_.Warns(); }
  // The compositor's answer came, or the record ended.
  std::function<void()> OnChange;

  struct Wire;

 private:
  void Answer(bool active);
  void Late();

  std::unique_ptr<Wire> wire_;
  InhibitState state_;
  bool begun_ = false;
};

}  // namespace plat::desktop::wayland
