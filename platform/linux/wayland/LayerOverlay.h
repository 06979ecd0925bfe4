// The status view above every window, where the compositor offers the wlr
// layer shell (sway and the other wlroots compositors, KWin): a surface of
// the overlay layer at the output's top right corner that takes neither the
// keyboard nor the pointer, since the tray icon is the control. Qt 6.4
// keeps no window on top on Wayland and ignores a window's own placement,
// so this speaks Wayland itself, on a connection of its own beside Qt's,
// watched from Qt's loop. The view is a widget that is never shown itself:
// each frame is the widget drawn into shared memory.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace plat::desktop::wayland {

class LayerOverlay {
 public:
  // None where there is no Wayland display or the compositor lacks the
  // layer shell or shared memory; `why` then says which, for the journal.
  static std::unique_ptr<LayerOverlay> Connect(QWidget& view, std::string& why);
  ~LayerOverlay();
  LayerOverlay(const LayerOverlay&) = delete;
  LayerOverlay& operator=(const LayerOverlay&) = delete;

  void Show();
  void Hide();
  // From Show until Hide, or until the compositor closed the surface (an
  // output that went away): a later Show makes it anew.
  bool Shown() const;
  // What the view shows has changed: one frame soon for all changes made
  // until then.
  void Changed();
  // The connection is gone (the compositor ended or refused it): nothing
  // shows any more, and Shown() keeps what it was then. OnLost is called
  // once, from the loop.
  bool Lost() const;
  std::function<void()> OnLost;

  struct Wire;

 private:
  explicit LayerOverlay(std::unique_ptr<Wire> wire);
  std::unique_ptr<Wire> wire_;
};

}  // namespace plat::desktop::wayland
