// The main window on the Qt desktop: the same controls at the same places
// as on Windows, in Qt's device-independent pixels, so that the window is
// scaled with the screen's DPI.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/Platform.h"

namespace plat::desktop {

// Runs a handler of the program: an exception that leaves it is shown in
// the standard error box, and the program goes on.
using Guard = std::function<void(const std::function<void()>&)>;

class StatusWindow;
namespace wayland {
class LayerOverlay;
}

class QtForm : public Form {
 public:
  // `overlayAllowed`: the status view may show as an overlay (see
  // UseOverlay); the user can keep the plain window instead.
  QtForm(const WindowDesc& desc, const QIcon& icon, Guard guard, bool overlayAllowed = false);
  ~QtForm() override;

  void SetOuterSize(int width, int height) override;
  std::unique_ptr<Control> AddGradient(const GradientDesc& desc) override;
  std::unique_ptr<Control> AddGradientPanel(const GradientDesc& desc, const LabelDesc& label) override;
  std::unique_ptr<Edit> AddEdit(const EditDesc& desc) override;
  bool Showing() const override;
  void Close() override;

  // Hides the window, and with it its taskbar entry; the tray icon stays.
  void HideApplication();
  // Shows the window on top, centred on the screen the first time, even
  // when Qt takes it for shown already.
  void ShowApplication();

  // A right click in the window: the tray's menu at that point, so that
  // every item is at hand where the desktop shows no tray icon.
  std::function<void(const QPoint&)> OnMenu;

  // On Wayland, where the compositor has the layer shell, the view shows
  // as an overlay above every window at the screen's top right corner, and
  // the window itself never shows: Qt can neither keep it on top there nor
  // place it. The show, hide and toggle of the tray and the program then go
  // to the overlay. Off, or where there is no such compositor, the plain
  // window as on X11; the overlay, which takes no click, wants a tray icon
  // to be controlled from. Takes effect at once where the view shows, else
  // at its next show.
  void UseOverlay(bool on);

 private:
  // What the view shows has changed.
  void Changed();
  bool OverlayConnected();
  void LoseOverlay();

  std::unique_ptr<StatusWindow> window_;
  Guard guard_;
  int outerWidth_, outerHeight_;
  bool placed_ = false;
  bool overlayAllowed_;
  bool overlayWanted_ = false;
  bool overlayTried_ = false;
  bool overlayOn_ = false;  // the view is the overlay (once shown that way)
  // Declared after the window that it draws, so that it goes first.
  std::unique_ptr<wayland::LayerOverlay> overlay_;
};

}  // namespace plat::desktop
