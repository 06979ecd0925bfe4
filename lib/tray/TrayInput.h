// What the tray icon does with the user's mouse and keyboard input. Kept
// apart from the shell so that the table can be checked without Windows.
#pragma once

namespace tray {

// The notifications that the shell sends about the icon.
enum class TrayEvent {
  LeftDown,
  LeftUp,
  LeftDoubleClick,
  RightDown,
  RightUp,
  RightDoubleClick,
  MiddleDown,
  MiddleUp,
  MiddleDoubleClick,
  MouseMove,
  ContextMenu,  // right click or the menu key, from shells that send it
  Select,       // a left click, from shells that send it
  KeySelect,    // Enter or Space on the icon
  Other,
};

enum class TrayAction { None, ShowApplication, HideApplication, OpenMenu };

struct TrayState {
  bool windowShown = false;
  // The menu is open right now: a second opening request (a shell that
  // sends both the button release and the context-menu notification) must
  // not stack another menu on it.
  bool menuOpen = false;
  // The shell accepted our notification version and sends ContextMenu for a
  // right click; the plain button release then opens nothing, so the menu
  // opens once.
  bool shellSendsContextMenu = false;
  // The shell has no double click and reports a click as the icon's one
  // activation (a StatusNotifierItem host): the click then does what the
  // double click does on Windows.
  bool shellHasNoDoubleClick = false;
};

TrayAction DecideTrayAction(TrayEvent event, const TrayState& state);

}  // namespace tray
