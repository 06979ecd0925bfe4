#include "platform/win32/App.h"

#include <commctrl.h>

#include <exception>
#include <set>

#include "platform/Types.h"
#include "platform/win32/Dpi.h"
#include "platform/win32/Form.h"
#include "platform/win32/TimersAndHotKeys.h"
#include "platform/win32/Trace.h"
#include "platform/win32/files/Text.h"

namespace plat::win {

void (*g_startupTrace)(const char* step) noexcept = nullptr;

namespace {
constexpr wchar_t kTaskbarClass[] = L"ZEMRO2Application";
constexpr wchar_t kTimerClass[] = L"ZEMRO2Timers";
constexpr UINT kActivateForm = WM_APP + 1;
// A second start's request: a global atom of its text in wParam, which the
// receiver deletes.
UINT RequestMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"ZEMRO2_request");
  return message;
}
constexpr int kAppIconId = 1;  // ICON 1 in the resources

// Until the program sets its title, it is the executable's name without
// the extension.
std::string DefaultTitle() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n < MAX_PATH ? n : 0);
  const auto slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return Narrow(name);
}
}  // namespace

void Window::RegisterWindowClass(const wchar_t* name, UINT style, HBRUSH background, HICON icon, HICON smallIcon) {
  static std::set<std::wstring> registered;
  if (registered.count(name)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = &Window::Proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.hIconSm = smallIcon;
  wc.lpszClassName = name;
  if (::RegisterClassExW(&wc)) registered.insert(name);
}

// ---------------------------------------------------------------- Window

Window::~Window() {
  if (hwnd_) {
    // Messages sent while the window goes away must not reach an object
    // that is half destroyed.
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
}

void Window::Create(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* text, int x, int y,
                    int width, int height, HWND parent) {
  HWND hwnd = ::CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent, nullptr,
                                ::GetModuleHandleW(nullptr), this);
  if (!hwnd) throw Exception("Cannot create window: " + SystemErrorText(::GetLastError()));
}

LRESULT Window::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return Default(msg, wParam, lParam); }

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    // The object comes with the creation; from here on it gets every
    // message of its window.
    auto* created = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (created) {
      created->hwnd_ = hwnd;
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
  }
  auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  try {
    result = self->OnMessage(msg, wParam, lParam);
  } catch (...) {
    self->app_.ShowCurrentException();
  }
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
  }
  return result;
}

// ------------------------------------------------- the taskbar owner window

// Hidden and of no size, it owns the main form. While it is visible the
// program has a taskbar button, captioned with the application title and
// showing the emblem; the form itself, being owned, has none of its own.
class AppCore::TaskbarWindowImpl : public Window {
 public:
  explicit TaskbarWindowImpl(AppCore& app) : Window(app) {
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2, y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    Create(kTaskbarClass, WS_EX_APPWINDOW, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, L"", x, y, 0, 0,
           nullptr);
    // The taskbar button's emblem, drawn at the size that the scale asks for.
    const UINT dpi = WindowDpi(Hwnd());
    if (HICON big = app.Icon(LargeIconSize(dpi)))
      ::SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON small = app.Icon(SmallIconSize(dpi)))
      ::SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  }

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    auto form = app_.MainForm();
    switch (msg) {
      case WM_SYSCOMMAND:
        // The taskbar button's own commands act on the whole program.
        switch (wParam & 0xFFF0) {
          case SC_MINIMIZE:
            if (form) form->HideApplication();
            return 0;
          case SC_RESTORE:
            if (form) form->ShowApplication();
            return 0;
          case SC_CLOSE:
            if (form) form->RequestClose();
            return 0;
          case SC_MAXIMIZE:
            return 0;
        }
        break;
      case WM_CLOSE:
        if (form) form->RequestClose();
        return 0;
      case WM_ACTIVATE:
        // A click on the taskbar button activates this window; the user
        // means the form.
        if (LOWORD(wParam) != WA_INACTIVE) ::PostMessageW(Hwnd(), kActivateForm, 0, 0);
        return 0;
      case kActivateForm:
        if (form && form->hwnd && ::IsWindowVisible(form->hwnd)) ::SetActiveWindow(form->hwnd);
        return 0;
    }
    if (msg == RequestMessage() && msg != 0) {
      const auto atom = static_cast<ATOM>(wParam);
      wchar_t text[256] = {};
      const UINT n = ::GlobalGetAtomNameW(atom, text, 256);
      ::GlobalDeleteAtom(atom);
      if (n > 0) app_.OnRequest(Narrow(std::wstring(text, n)));
      return 0;
    }
    return Default(msg, wParam, lParam);
  }
};

// ------------------------------------------------------- the timer window

class AppCore::TimerWindowImpl : public Window {
 public:
  explicit TimerWindowImpl(AppCore& app) : Window(app) {
    Create(kTimerClass, 0, 0, L"", 0, 0, 0, 0, HWND_MESSAGE);
  }

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER) {
      app_.OnTimerMessage(static_cast<UINT_PTR>(wParam));
      return 0;
    }
    return Default(msg, wParam, lParam);
  }
};

// -------------------------------------------------------------- AppCore

AppCore::AppCore() : instance_(::GetModuleHandleW(nullptr)), title_(DefaultTitle()) {
  Window::RegisterWindowClass(kTaskbarClass, 0, nullptr, Icon(32), Icon(16));
  Window::RegisterWindowClass(kTimerClass, 0, nullptr, nullptr, nullptr);
  taskbar_ = std::make_unique<TaskbarWindowImpl>(*this);
  ::SetWindowTextW(taskbar_->Hwnd(), Widen(title_).c_str());
  timerWindow_ = std::make_unique<TimerWindowImpl>(*this);
  TraceStep("application windows");
}

AppCore::~AppCore() = default;

void AppCore::InitCommonControls() {
  if (commonControls_) return;
  commonControls_ = true;
  // Looked up rather than imported: the library takes a good part of a
  // start-up to load, and the program starts without it. The manifest
  // makes this version 6.
  HMODULE comctl32 = ::LoadLibraryW(L"comctl32.dll");
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = comctl32 ? reinterpret_cast<Init>(reinterpret_cast<void (*)()>(
                             ::GetProcAddress(comctl32, "InitCommonControlsEx")))
                       : nullptr;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  if (init) init(&icc);
}

HICON AppCore::Icon(int size) const {
  // Shared icons from the resources stay loaded for the process's life.
  return static_cast<HICON>(
      ::LoadImageW(instance_, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, size, size, LR_SHARED));
}

void AppCore::SetTitle(const std::string& title) {
  title_ = title;
  if (taskbar_) ::SetWindowTextW(taskbar_->Hwnd(), Widen(title_).c_str());
}

HWND AppCore::TaskbarWindow() const { return taskbar_ ? taskbar_->Hwnd() : nullptr; }
HWND AppCore::TimerWindow() const { return timerWindow_ ? timerWindow_->Hwnd() : nullptr; }

void AppCore::OnRequest(const std::string& request) {
  if (onRequest_) Guard([&] { onRequest_(request); });
}

bool AppCore::AskRunningInstance(const std::string& request) {
  const UINT message = RequestMessage();
  if (message == 0) return false;
  // The running instance's taskbar window: one of our class in another
  // process.
  HWND found = nullptr;
  for (HWND w = ::FindWindowExW(nullptr, nullptr, kTaskbarClass, nullptr); w;
       w = ::FindWindowExW(nullptr, w, kTaskbarClass, nullptr)) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid != ::GetCurrentProcessId()) {
      found = w;
      // The window that it opens may come to the front.
      ::AllowSetForegroundWindow(pid);
      break;
    }
  }
  if (!found) return false;
  const ATOM atom = ::GlobalAddAtomW(Widen(request).c_str());
  if (atom == 0) return false;
  if (::PostMessageW(found, message, atom, 0)) return true;
  ::GlobalDeleteAtom(atom);
  return false;
}

void AppCore::Dispatch(MSG& msg) {
  // Tab moves between the editor's controls, as in a dialog.
  if (dialog_ && msg.hwnd && (msg.hwnd == dialog_ || ::IsChild(dialog_, msg.hwnd)) &&
      msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    // A key that a slot plays into the editor ("Проверить") is no command
    // of it: no Enter, Esc or access key, and it is not translated, so no
    // character of it picks a button either. Alt+F4 and the system menu go
    // with its Alt keys. The rest is dispatched: a media key still works.
    if (::GetMessageExtraInfo() == static_cast<LPARAM>(kPlayedKeyMark)) {
      if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return;
      ::DispatchMessageW(&msg);
      return;
    }
    if (::IsDialogMessageW(dialog_, &msg)) return;
  }
  // Tab and the arrow keys move between the form's edits, as in a dialog.
  if (auto form = MainForm(); form && form->hwnd && msg.hwnd &&
                              (msg.hwnd == form->hwnd || ::IsChild(form->hwnd, msg.hwnd)) &&
                              msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    if (::IsDialogMessageW(form->hwnd, &msg)) return;
  }
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

void AppCore::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

void AppCore::WaitForMessage(std::uint32_t ms) {
  ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void AppCore::Terminate() {
  // The request travels as WM_QUIT, which also ends any modal loop that
  // runs at that moment; the flag ends ours when control gets back to it.
  terminated_ = true;
  ::PostQuitMessage(0);
}

void AppCore::Run() {
  MSG msg;
  while (!terminated_) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

HWND AppCore::BoxOwner() const {
  auto form = MainForm();
  return form && form->hwnd && ::IsWindowVisible(form->hwnd) ? form->hwnd : nullptr;
}

void AppCore::ShowException(const std::string& message) {
  HWND owner = BoxOwner();
  // Without an owner the box must still come up above the always-on-top
  // form and in front of other programs.
  const UINT extra = owner ? 0 : MB_TOPMOST | MB_SETFOREGROUND;
  ::MessageBoxW(owner, Widen(ErrorBoxText(message)).c_str(), Widen(title_).c_str(), MB_ICONERROR | MB_OK | extra);
}

void AppCore::ShowMessage(const std::string& text) {
  HWND owner = BoxOwner();
  const UINT extra = owner ? 0 : MB_TOPMOST | MB_SETFOREGROUND;
  ::MessageBoxW(owner, Widen(text).c_str(), Widen(title_).c_str(), MB_OK | extra);
}

bool AppCore::AskYesNo(const std::string& text, const std::string& caption) {
  return ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(),
                       MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) == IDYES;
}

void AppCore::ShowCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const Exception& e) {
      ShowException(e.Message());
    } catch (const std::exception& e) {
      ShowException(e.what());
    } catch (...) {
      ShowException("");
    }
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

UINT_PTR AppCore::AddTimer(Win32Timer* timer) {
  const UINT_PTR id = nextTimerId_++;
  timers_[id] = timer;
  return id;
}

void AppCore::RemoveTimer(UINT_PTR id) { timers_.erase(id); }

void AppCore::OnTimerMessage(UINT_PTR id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) {
    ::KillTimer(TimerWindow(), id);
    return;
  }
  it->second->Fire();
}

}  // namespace plat::win
