#include "lib/tray/TrayInput.h"

namespace tray {

TrayAction DecideTrayAction(TrayEvent event, const TrayState& state) {
  switch (event) {
    case TrayEvent::Select:
      if (!state.shellHasNoDoubleClick) return TrayAction::None;
      [[fallthrough]];
    case TrayEvent::LeftDoubleClick:
      if (state.menuOpen) return TrayAction::None;
      return state.windowShown ? TrayAction::HideApplication : TrayAction::ShowApplication;
    case TrayEvent::RightUp:
      if (state.shellSendsContextMenu || state.menuOpen) return TrayAction::None;
      return TrayAction::OpenMenu;
    case TrayEvent::ContextMenu:
    case TrayEvent::KeySelect:
      return state.menuOpen ? TrayAction::None : TrayAction::OpenMenu;
    default:
      // A single left click, the other buttons and pointer moves do nothing.
      return TrayAction::None;
  }
}

}  // namespace tray
