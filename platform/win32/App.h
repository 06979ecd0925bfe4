// The application object of the Windows backend: the message loop, the
// standard boxes, the owner window that bears the taskbar button, and the
// window that the timers tick on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace plat::win {

class AppCore;
struct FormState;

// A window of ours. The window procedure finds the object and calls
// OnMessage; no exception ever crosses into the system.
class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  HWND Hwnd() const { return hwnd_; }

  // Registers a window class of ours, once per process.
  static void RegisterWindowClass(const wchar_t* name, UINT style, HBRUSH background, HICON icon, HICON smallIcon);

 protected:
  explicit Window(AppCore& app) : app_(app) {}
  // Throws Exception when the system refuses the window.
  void Create(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* text, int x, int y, int width,
              int height, HWND parent);
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
  }

  AppCore& app_;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

class Win32Timer;

class AppCore {
 public:
  AppCore();
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  HINSTANCE Instance() const { return instance_; }
  // Loads the common controls (edits, tooltips) when first called.
  void InitCommonControls();
  // The program's emblem from its resources; null when the build has none.
  HICON Icon(int size) const;

  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

  void ProcessMessages();
  void WaitForMessage(std::uint32_t ms);
  void Terminate();
  bool Terminated() const { return terminated_; }
  void Run();

  void ShowException(const std::string& message);
  void ShowMessage(const std::string& text);
  bool AskYesNo(const std::string& text, const std::string& caption);

  // Runs a handler of the program at a dispatch boundary: an exception that
  // leaves it is shown in the standard error box, and the program goes on.
  template <typename F>
  void Guard(F&& handler) noexcept {
    try {
      handler();
    } catch (...) {
      ShowCurrentException();
    }
  }
  void ShowCurrentException() noexcept;

  // The main form, for the taskbar button's commands and the dialog keys.
  void SetMainForm(const std::shared_ptr<FormState>& form) { mainForm_ = form; }
  std::shared_ptr<FormState> MainForm() const { return mainForm_.lock(); }
  // The mark that the program's own typing carries (SendInput's
  // dwExtraInfo), so that the keys a slot plays into the editor are told
  // from the user's.
  static constexpr ULONG_PTR kPlayedKeyMark = 0x5A454D52;
  // A window of ours besides the form whose controls Tab moves between.
  void SetDialog(HWND dialog) { dialog_ = dialog; }
  HWND Dialog() const { return dialog_; }
  // What a second start asks of this instance arrives here.
  void SetRequestHandler(std::function<void(const std::string&)> handler) { onRequest_ = std::move(handler); }
  void OnRequest(const std::string& request);
  // Hands a request to the running instance's taskbar window; false when
  // there is none.
  bool AskRunningInstance(const std::string& request);

  // The owner of the main form: hidden, it takes the taskbar button away.
  HWND TaskbarWindow() const;

  // Timers tick on a message-only window of the application.
  UINT_PTR AddTimer(Win32Timer* timer);
  void RemoveTimer(UINT_PTR id);
  HWND TimerWindow() const;
  void OnTimerMessage(UINT_PTR id);

 private:
  void Dispatch(MSG& msg);
  HWND BoxOwner() const;

  class TaskbarWindowImpl;
  class TimerWindowImpl;

  HINSTANCE instance_;
  std::string title_;
  bool terminated_ = false;
  std::weak_ptr<FormState> mainForm_;
  std::unique_ptr<TaskbarWindowImpl> taskbar_;
  std::unique_ptr<TimerWindowImpl> timerWindow_;
  std::map<UINT_PTR, Win32Timer*> timers_;
  bool commonControls_ = false;
  HWND dialog_ = nullptr;
  std::function<void(const std::string&)> onRequest_;
  UINT_PTR nextTimerId_ = 1;
};

}  // namespace plat::win
