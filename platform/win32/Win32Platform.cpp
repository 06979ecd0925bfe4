// The Windows backend of the platform layer.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/Platform.h"
#include "platform/SystemFiles.h"
#include "platform/http/HttpCli.h"
#include "platform/win32/App.h"
#include "platform/win32/Components.h"
#include "platform/win32/Form.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Trace.h"
#include "platform/win32/Tray.h"
#include "platform/win32/files/Text.h"

namespace plat {
namespace win {
namespace {

// How long a start waits for another one to finish its single-instance
// check. The check takes about a second; a holder that takes longer hangs,
// and this start then goes on without the lock.
constexpr DWORD kGuardLockWaitMs = 10000;

class MutexLock : public InstanceLock {
 public:
  explicit MutexLock(const AnsiString& name) : mutex_(::CreateMutexW(nullptr, FALSE, Widen(name).c_str())) {
    if (!mutex_) return;  // no lock to be had: the check runs unguarded
    const DWORD r = ::WaitForSingleObject(mutex_.Get(), kGuardLockWaitMs);
    // An instance that died holding it leaves it abandoned, which is ours.
    owned_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  ~MutexLock() override {
    if (owned_) ::ReleaseMutex(mutex_.Get());
  }

 private:
  UniqueHandle mutex_;
  bool owned_ = false;
};

Win32Form& AsWin32(Form& form) {
  auto* f = dynamic_cast<Win32Form*>(&form);
  if (!f) throw Exception("The form does not belong to this platform");
  return *f;
}

class Win32Platform : public Platform {
 public:
  Win32Platform() : files_(CreateSystemFileSystem()) {}

  void SetTitle(const AnsiString& title) override { app_.SetTitle(title); }
  AnsiString Title() const override { return app_.Title(); }
  void ProcessMessages() override { app_.ProcessMessages(); }
  void WaitForMessage(std::uint32_t ms) override { app_.WaitForMessage(ms); }
  void Terminate() override { app_.Terminate(); }
  bool Terminated() const override { return app_.Terminated(); }
  void Run() override { app_.Run(); }
  void ShowException(const AnsiString& message) override { app_.ShowException(message); }
  void ShowMessage(const AnsiString& text) override { app_.ShowMessage(text); }
  bool AskYesNo(const AnsiString& text, const AnsiString& caption) override { return app_.AskYesNo(text, caption); }
  void MessageBeep() override { ::MessageBeep(MB_OK); }

  std::uint32_t GetTickCount() override { return ::GetTickCount(); }

  AnsiString ModuleFileName() override {
    TraceStep("program path");
    // The path can be longer than the classic 259 characters; the buffer
    // grows until the whole path fits, so it is never cut off.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) throw Exception("Cannot read the program's path: " + SystemErrorText(::GetLastError()));
      if (n < path.size()) {
        path.resize(n);
        break;
      }
      if (path.size() >= 0x10000) throw Exception("The program's path is too long");
      path.resize(path.size() * 2);
    }
    AnsiString result;
    if (!NarrowExactly(path, result))
      throw Exception("The program's path has characters outside the Cyrillic code page (1251): " + result);
    return result;
  }

  AnsiString ParamStr1() override {
    TraceStep("argument");
    return Narrow(ParamStr(std::wstring(::GetCommandLineW()), 1));
  }

  std::uint16_t GlobalFindAtom(const AnsiString& name) override { return ::GlobalFindAtomW(Widen(name).c_str()); }
  std::uint16_t GlobalAddAtom(const AnsiString& name) override {
    TraceStep("instance atom");
    return ::GlobalAddAtomW(Widen(name).c_str());
  }
  void GlobalDeleteAtom(std::uint16_t atom) override { ::GlobalDeleteAtom(atom); }

  std::unique_ptr<InstanceLock> LockInstanceGuard(const AnsiString& name) override {
    TraceStep("instance guard");
    return std::make_unique<MutexLock>(name);
  }

  bool WinExec(const AnsiString& commandLine, ShowMode show) override {
    // What WinExec does, on the wide function so that a command line in
    // 1251 starts the right program on a system of any language; and it
    // does not wait for the started program to become idle.
    std::wstring line = Widen(commandLine);
    line.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = show == ShowMode::Hide ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return false;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    return true;
  }

  void SendKeys(const std::vector<KeyTransition>& keys) override {
    if (keys.empty()) return;
    // One call: nothing the user types can come between the transitions.
    std::vector<INPUT> inputs(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      inputs[i].type = INPUT_KEYBOARD;
      inputs[i].ki.wVk = keys[i].vk;
      inputs[i].ki.wScan = keys[i].scan;
      inputs[i].ki.dwFlags = keys[i].up ? KEYEVENTF_KEYUP : 0;
      inputs[i].ki.time = 0;
      inputs[i].ki.dwExtraInfo = 0;
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  FileSystem& Files() override {
    TraceStep("files");
    return *files_;
  }

  std::unique_ptr<Form> CreateForm(const WindowDesc& desc) override {
    auto form = std::make_unique<Win32Form>(app_, desc);
    TraceStep("form window");
    return form;
  }

  std::unique_ptr<TrayIcon> CreateTrayIcon(Form& form, const AnsiString& hint) override {
    auto tray = std::make_unique<Win32Tray>(app_, AsWin32(form).State(), hint);
    TraceStep("tray icon added");
    return tray;
  }

  std::unique_ptr<Timer> CreateTimer(std::uint32_t intervalMs) override {
    return std::make_unique<Win32Timer>(app_, intervalMs);
  }

  std::unique_ptr<HotKey> CreateHotKey(Form& owner) override {
    return std::make_unique<Win32HotKey>(app_, AsWin32(owner).State());
  }

  std::unique_ptr<HttpClient> CreateHttpClient() override {
    HttpCliOptions options;
    options.processMessages = [this] { app_.ProcessMessages(); };
    auto client = CreateHttpCli(options);
    TraceStep("http client");
    return client;
  }

 private:
  AppCore app_;
  std::unique_ptr<FileSystem> files_;
};

}  // namespace
}  // namespace win

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<win::Win32Platform>(); }

}  // namespace plat
