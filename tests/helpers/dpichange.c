/* dpichange.exe CLASS DPI LEFT TOP RIGHT BOTTOM
   Sends WM_DPICHANGED to the top-level window of window class CLASS, as the
   system does when the window moves to a monitor of another scale: DPI in
   both halves of wParam, lParam the suggested rectangle (screen pixels).
   The rectangle is written into the window's own process, where the
   window procedure reads it. Prints "sent" and the window's answer, or
   "fail <reason>". Wine has one DPI for all monitors and never sends the
   message itself. */
#include "helper_util.h"
#include <stdlib.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

int main(int argc, char **argv) {
  WCHAR cls[256];
  HWND w;
  DWORD pid = 0;
  HANDLE proc;
  RECT r, *remote;
  SIZE_T done;
  DWORD_PTR answer = 0;
  UINT dpi;
  if (argc < 7) {
    printf("fail usage\n");
    return 2;
  }
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, cls, 256);
  dpi = (UINT)strtoul(argv[2], NULL, 10);
  r.left = strtol(argv[3], NULL, 10);
  r.top = strtol(argv[4], NULL, 10);
  r.right = strtol(argv[5], NULL, 10);
  r.bottom = strtol(argv[6], NULL, 10);
  w = FindWindowW(cls, NULL);
  if (!w) {
    printf("fail no window\n");
    return 1;
  }
  GetWindowThreadProcessId(w, &pid);
  proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!proc) {
    printf("fail open process %lu\n", GetLastError());
    return 1;
  }
  remote = VirtualAllocEx(proc, NULL, sizeof r, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(proc, remote, &r, sizeof r, &done)) {
    printf("fail write %lu\n", GetLastError());
    return 1;
  }
  if (!SendMessageTimeoutW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)remote, SMTO_ABORTIFHUNG, 10000,
                           &answer)) {
    printf("fail send %lu\n", GetLastError());
    return 1;
  }
  VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  CloseHandle(proc);
  printf("sent %llu\n", (unsigned long long)answer);
  return 0;
}
