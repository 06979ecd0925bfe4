#include "platform/win32/Tray.h"

#include <shellapi.h>

#include <algorithm>

#include "lib/tray/TrayInput.h"
#include "platform/win32/Dpi.h"
#include "platform/win32/Form.h"
#include "platform/win32/Trace.h"
#include "platform/win32/files/Text.h"

namespace plat::win {

using tray::DecideTrayAction;
using tray::TrayAction;
using tray::TrayEvent;
using tray::TrayState;

namespace {
constexpr wchar_t kTrayClass[] = L"ZEMRO2Tray";
constexpr UINT kCallback = WM_APP + 10;
constexpr UINT kIconId = 1;

// Copies at most what the field holds, always terminated; the shell shows
// no more anyway.
template <std::size_t N>
void CopyText(wchar_t (&field)[N], const std::wstring& text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.begin(), n, field);
  field[n] = L'\0';
}

TrayEvent EventOf(UINT code) {
  switch (code) {
    case WM_LBUTTONDOWN: return TrayEvent::LeftDown;
    case WM_LBUTTONUP: return TrayEvent::LeftUp;
    case WM_LBUTTONDBLCLK: return TrayEvent::LeftDoubleClick;
    case WM_RBUTTONDOWN: return TrayEvent::RightDown;
    case WM_RBUTTONUP: return TrayEvent::RightUp;
    case WM_RBUTTONDBLCLK: return TrayEvent::RightDoubleClick;
    case WM_MBUTTONDOWN: return TrayEvent::MiddleDown;
    case WM_MBUTTONUP: return TrayEvent::MiddleUp;
    case WM_MBUTTONDBLCLK: return TrayEvent::MiddleDoubleClick;
    case WM_MOUSEMOVE: return TrayEvent::MouseMove;
    case WM_CONTEXTMENU: return TrayEvent::ContextMenu;
    case NIN_SELECT: return TrayEvent::Select;
    case NIN_KEYSELECT: return TrayEvent::KeySelect;
    default: return TrayEvent::Other;
  }
}

}  // namespace

Win32Tray::Win32Tray(AppCore& app, std::shared_ptr<FormState> form, const AnsiString& hint)
    : Window(app), form_(std::move(form)), hint_(hint), images_(app.Instance()) {
  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  Window::RegisterWindowClass(kTrayClass, 0, nullptr, nullptr, nullptr);
  // A hidden top-level window: only those hear that the shell has started
  // anew.
  Create(kTrayClass, WS_EX_TOOLWINDOW, WS_POPUP, L"ZEMRO2 tray", 0, 0, 0, 0, nullptr);
  // Let the message through when the program runs with more rights than
  // the shell.
  if (taskbarCreated_) ::ChangeWindowMessageFilterEx(Hwnd(), taskbarCreated_, MSGFLT_ALLOW, nullptr);
  UpdateIconSize();
  TraceStep("tray window");
  Add();
}

Win32Tray::~Win32Tray() {
  // Also when adding seemed to fail: a busy shell can report a time-out
  // for an icon that it did add.
  NOTIFYICONDATAW nid = Data(0);
  ::Shell_NotifyIconW(NIM_DELETE, &nid);
}

NOTIFYICONDATAW Win32Tray::Data(UINT flags) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = Hwnd();
  nid.uID = kIconId;
  nid.uFlags = flags;
  nid.uCallbackMessage = kCallback;
  if (flags & NIF_ICON) nid.hIcon = CurrentIcon();
  if (flags & NIF_TIP) CopyText(nid.szTip, Widen(hint_));  // 127 characters at most
  return nid;
}

HICON Win32Tray::CurrentIcon() { return images_.Get(index_, iconSize_); }

bool Win32Tray::UpdateIconSize() {
  // The shell draws its icons at the small icon size of its scale; an image
  // of that size is shown as it is, never stretched.
  const int size = SmallIconSize(WindowDpi(Hwnd()));
  if (size == iconSize_ || size <= 0) return false;
  iconSize_ = size;
  return true;
}

void Win32Tray::Add() {
  NOTIFYICONDATAW nid = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  TraceStep("tray image");
  added_ = ::Shell_NotifyIconW(NIM_ADD, &nid) != 0;
  TraceStep("tray NIM_ADD");
  // A busy shell can time out and still add the icon: if it can be
  // modified, it is there.
  if (!added_) added_ = ::Shell_NotifyIconW(NIM_MODIFY, &nid) != 0;
  if (!added_) return;
  // The current behaviour: the shell sends WM_CONTEXTMENU for the right
  // button and the menu key. An older shell sends the plain button release.
  nid.uVersion = NOTIFYICON_VERSION_4;
  contextMenuVersion_ = ::Shell_NotifyIconW(NIM_SETVERSION, &nid) != 0;
  if (!contextMenuVersion_) {
    nid.uVersion = NOTIFYICON_VERSION;
    ::Shell_NotifyIconW(NIM_SETVERSION, &nid);
  }
}

void Win32Tray::Modify(UINT flags) {
  if (!added_) return;  // the shell has none yet; TaskbarCreated adds it
  NOTIFYICONDATAW nid = Data(flags);
  ::Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void Win32Tray::SetIconIndex(int index) {
  if (index == index_) return;
  index_ = index;
  Modify(NIF_ICON);
}

void Win32Tray::SetHint(const AnsiString& hint) {
  TraceStep("tray hint");
  hint_ = hint;
  Modify(NIF_TIP | NIF_SHOWTIP);
}

void Win32Tray::HideApplication() {
  TraceStep("hidden to the tray");
  form_->HideApplication();
}
void Win32Tray::ShowApplication() { form_->ShowApplication(); }

void Win32Tray::BalloonHint(const AnsiString& title, const AnsiString& text, std::uint32_t ms) {
  if (!added_) return;  // nowhere to show it; nothing is reported
  // Any balloon on show goes first: an empty text takes it away.
  NOTIFYICONDATAW nid = Data(NIF_INFO);
  ::Shell_NotifyIconW(NIM_MODIFY, &nid);
  nid = Data(NIF_INFO);
  CopyText(nid.szInfoTitle, Widen(title));  // 63 characters
  CopyText(nid.szInfo, Widen(text));        // 255 characters
  nid.uTimeout = ms;
  nid.dwInfoFlags = NIIF_INFO;
  ::Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void Win32Tray::OpenMenu() {
  UniqueMenu menu(::CreatePopupMenu());
  if (!menu) return;
  int listed = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]->visible) continue;  // hidden items are left out
    ::AppendMenuW(menu.Get(), MF_STRING, i + 1, Widen(items_[i]->caption).c_str());
    ++listed;
  }
  if (!listed) return;
  POINT pt;
  ::GetCursorPos(&pt);
  // In the foreground the menu closes when the user clicks elsewhere; the
  // message after it lets the menu's end be seen at once.
  ::SetForegroundWindow(Hwnd());
  menuOpen_ = true;
  const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
      menu.Get(), align | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y, Hwnd(), nullptr));
  menuOpen_ = false;
  ::PostMessageW(Hwnd(), WM_NULL, 0, 0);
  // The handler runs after the menu has gone, outside its loop.
  if (chosen >= 1 && chosen <= items_.size()) {
    const MenuItem* item = items_[chosen - 1];
    app_.Guard([item] {
      if (item->OnClick) item->OnClick();
    });
  }
}

LRESULT Win32Tray::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCallback) {
    // Every notification version puts the event in the low word.
    const TrayState state{form_->Showing(), menuOpen_, contextMenuVersion_};
    switch (DecideTrayAction(EventOf(LOWORD(lParam)), state)) {
      case TrayAction::ShowApplication:
        form_->ShowApplication();
        break;
      case TrayAction::HideApplication:
        form_->HideApplication();
        break;
      case TrayAction::OpenMenu:
        OpenMenu();
        break;
      case TrayAction::None:
        break;
    }
    return 0;
  }
  if (msg == WM_DPICHANGED) {
    if (UpdateIconSize()) Modify(NIF_ICON);
    return 0;
  }
  if (msg == taskbarCreated_ && taskbarCreated_) {
    // The shell has started anew, perhaps at another scale: the icon comes
    // back with its current image and hint.
    UpdateIconSize();
    NOTIFYICONDATAW nid = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    if (!(added_ && ::Shell_NotifyIconW(NIM_MODIFY, &nid))) Add();
    return 0;
  }
  if (msg == WM_CLOSE) return 0;  // it lives as long as the tray icon
  return Default(msg, wParam, lParam);
}

}  // namespace plat::win
