#include "platform/win32/Programs.h"

#include <windows.h>

#include <string>

#include "platform/win32/Handles.h"
#include "platform/win32/files/Text.h"

namespace plat::win {
namespace {

std::wstring ExecutableOf(HANDLE process);

// The image's file name of a process, without its folder; empty when the
// process cannot be opened (it ended, or belongs to a higher level).
std::wstring ExecutableOf(DWORD pid) {
  if (pid == 0) return {};
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  return ExecutableOf(process.Get());
}

std::wstring ExecutableOf(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process, 0, path.data(), &n)) {
      path.resize(n);
      break;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 0x8000) return {};
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return pid;
}

struct OpenWindows {
  DWORD self = ::GetCurrentProcessId();
  std::vector<DWORD> seen;  // each process once, also one that told no name
  std::vector<std::wstring> exes;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  auto& open = *reinterpret_cast<OpenWindows*>(param);
  if (!::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER) || ::GetWindowTextLengthW(window) == 0)
    return TRUE;
  const DWORD pid = ProcessOf(window);
  if (pid == open.self) return TRUE;
  for (DWORD p : open.seen)
    if (p == pid) return TRUE;
  open.seen.push_back(pid);
  const std::wstring exe = ExecutableOf(pid);
  if (exe.empty()) return TRUE;
  // Two processes of one program are one name.
  for (const std::wstring& e : open.exes)
    if (::CompareStringOrdinal(e.c_str(), -1, exe.c_str(), -1, TRUE) == CSTR_EQUAL) return TRUE;
  open.exes.push_back(exe);
  return TRUE;
}

}  // namespace

// The name of the program in front is asked for at every button; the
// image's path is the costly part (Wine turns it from a Unix path each
// time), so the last process's name is kept while the same process, by
// its identifier and its start time, stays in front.
std::vector<AnsiString> ProgramsInFront() {
  static DWORD lastPid = 0;
  static ULONGLONG lastStart = 0;
  static AnsiString lastName;
  HWND front = ::GetForegroundWindow();
  const DWORD pid = front ? ProcessOf(front) : 0;
  if (pid == 0) return {};
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) return {};
  const ULONGLONG start = (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  if (pid != lastPid || start != lastStart || lastName.empty()) {
    const std::wstring exe = ExecutableOf(process.Get());
    lastPid = pid;
    lastStart = start;
    lastName = exe.empty() ? AnsiString() : NarrowUtf8(exe);
  }
  if (lastName.empty()) return {};
  return {lastName};
}

std::vector<AnsiString> OpenPrograms() {
  OpenWindows open;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&open));
  std::vector<AnsiString> names;
  for (const std::wstring& e : open.exes) names.push_back(NarrowUtf8(e));
  return names;
}

}  // namespace plat::win
