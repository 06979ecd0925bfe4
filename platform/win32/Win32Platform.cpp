// The Windows backend of the platform layer.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/cmdline/CommandLine.h"
#include "platform/Platform.h"
#include "platform/SystemFiles.h"
#include "platform/SystemNet.h"
#include "platform/win32/App.h"
#include "platform/win32/Form.h"
#include "platform/win32/Handles.h"
#include "platform/win32/KeyMapDialog.h"
#include "platform/win32/Programs.h"
#include "platform/win32/TimersAndHotKeys.h"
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

// A named mutex that the instance owns for its whole life. The system
// closes its handle when the process ends, crash or not, and the name goes
// with the last handle.
class MutexLife : public InstanceLife {
 public:
  explicit MutexLife(const AnsiString& name) : mutex_(::CreateMutexW(nullptr, TRUE, Widen(name).c_str())) {}

 private:
  UniqueHandle mutex_;
};

bool MutexLifeHeld(const AnsiString& name) {
  UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, Widen(name).c_str()));
  if (!mutex) return ::GetLastError() == ERROR_ACCESS_DENIED;  // someone else's: held
  const DWORD r = ::WaitForSingleObject(mutex.Get(), 0);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
    // Nobody living owned it: its owner died while another handle kept the
    // name alive.
    ::ReleaseMutex(mutex.Get());
    return false;
  }
  return true;
}

Win32Form& AsWin32(Form& form) {
  auto* f = dynamic_cast<Win32Form*>(&form);
  if (!f) throw Exception("The form does not belong to this platform");
  return *f;
}

// One object fills every role; the window pieces share its AppCore.
class Win32Platform : public Backend,
                      public MessageLoop,
                      public Dialogs,
                      public InstanceGuard,
                      public Process,
                      public Launcher,
                      public Keyboard,
                      public Programs,
                      public Components {
 public:
  Win32Platform() : files_(CreateSystemFileSystem()) {
    app_.SetRequestHandler([this](const std::string& request) {
      if (OnRequest) OnRequest(request);
    });
  }

  Platform Roles() override { return {*this, *this, *this, *this, *this, *this, *this, *files_, *this, *network_}; }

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
    return NarrowUtf8(path);
  }

  AnsiString ParamStr1() override {
    TraceStep("argument");
    return Narrow(cmdline::ParamStr(std::wstring(::GetCommandLineW()), 1));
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
  std::unique_ptr<InstanceLife> HoldInstanceLife(const AnsiString& name) override {
    return std::make_unique<MutexLife>(name);
  }
  bool InstanceLifeHeld(const AnsiString& name) override { return MutexLifeHeld(name); }
  bool AskRunningInstance(const AnsiString& request) override { return app_.AskRunningInstance(request); }

  bool WinExec(const AnsiString& commandLine, ShowMode show) override {
    // What WinExec does, on the wide function so that the UTF-8 command
    // line starts the right program from a folder named in any script; and
    // it does not wait for the started program to become idle.
    const std::wstring line = WidenUtf8(commandLine);
    if (Start(line, show)) return true;
    // The system starts no program whose path passes the classic limit; its
    // short (8.3) name is within it.
    const std::wstring program = cmdline::ParamStr(line, 0);
    if (program.size() < MAX_PATH) return false;
    const std::wstring longForm = FilePath(NarrowUtf8(program));
    std::wstring shortForm(longForm.size() + 1, L'\0');
    const DWORD n = ::GetShortPathNameW(longForm.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
    if (n == 0 || n >= shortForm.size()) return false;
    shortForm.resize(n);
    if (shortForm.compare(0, 4, L"\\\\?\\") == 0) shortForm.erase(0, 4);
    if (shortForm.size() >= MAX_PATH) return false;
    const std::size_t end = line[0] == L'"' ? line.find(L'"', 1) : line.find(L' ');
    const std::wstring rest = end == std::wstring::npos ? L"" : line.substr(line[0] == L'"' ? end + 1 : end);
    return Start(L"\"" + shortForm + L"\"" + rest, show);
  }

 private:
  static bool Start(std::wstring line, ShowMode show) {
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

 public:

  void SendKeys(const std::vector<KeyTransition>& keys) override {
    if (keys.empty()) return;
    // The modifiers that are down now: the remote's Ctrl, Alt and Shift
    // while its button is still held (a repeat, a long press). They are let
    // go of around the typed keys and pressed again after them, so that
    // the slot's keys arrive as they are and the button's repeats still
    // come as its hot key.
    static const BYTE kModifiers[] = {VK_LCONTROL, VK_RCONTROL, VK_LSHIFT, VK_RSHIFT,
                                      VK_LMENU,    VK_RMENU,    VK_LWIN,   VK_RWIN};
    std::vector<BYTE> held;
    for (BYTE vk : kModifiers)
      if (::GetAsyncKeyState(vk) & 0x8000) held.push_back(vk);
    // One call: nothing the user types can come between the transitions.
    std::vector<INPUT> inputs;
    inputs.reserve(keys.size() + 2 * held.size());
    auto add = [&inputs](BYTE vk, WORD scan, DWORD flags) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
      in.ki.wScan = scan;
      in.ki.dwFlags = flags;
      in.ki.dwExtraInfo = AppCore::kPlayedKeyMark;
      inputs.push_back(in);
    };
    auto modifier = [&add](BYTE vk, bool up) {
      const bool extended = vk == VK_RCONTROL || vk == VK_RMENU || vk == VK_LWIN || vk == VK_RWIN;
      add(vk, static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)),
          (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0));
    };
    for (BYTE vk : held) modifier(vk, true);
    for (const KeyTransition& k : keys) add(k.vk, k.scan, k.up ? KEYEVENTF_KEYUP : 0);
    for (auto vk = held.rbegin(); vk != held.rend(); ++vk) modifier(*vk, false);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  std::vector<AnsiString> InFront() override { return ProgramsInFront(); }
  std::vector<AnsiString> Open() override { return OpenPrograms(); }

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

  std::unique_ptr<KeyMapWindow> CreateKeyMapWindow(Form&, const KeyMapWindowDesc& desc) override {
    return std::make_unique<KeyMapDialog>(app_, desc);
  }


 private:
  AppCore app_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<http::Connector> network_ = CreateSystemConnector([this] { app_.ProcessMessages(); });
};

}  // namespace
}  // namespace win

std::unique_ptr<Backend> CreateBackend() { return std::make_unique<win::Win32Platform>(); }

}  // namespace plat
