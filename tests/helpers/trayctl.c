/* trayctl.exe broadcast NAME
     sends the registered window message NAME to every top-level window, as
     the shell does with "TaskbarCreated" when it has started anew.
   trayctl.exe forget CLASS ID
     removes the notification-area icon ID of the top-level window of window
     class CLASS, so that the shell no longer shows it: the state of a shell
     that has just restarted and knows no icon yet.
   trayctl.exe hold FILE
     shows an icon of its own in the notification area until it is ended,
     so that the tray is there before a program adds its icon, as on a
     desktop whose notification area always shows; writes "ok" to FILE once
     the icon is added.
   Prints "ok" or "fail <reason>". */
#include "helper_util.h"
#include <shellapi.h>
#include <stdlib.h>

static int hold(const char *status) {
  NOTIFYICONDATAW nid;
  MSG m;
  HWND w = CreateWindowW(L"STATIC", L"trayctl", WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
  if (!w) {
    printf("fail window %lu\n", GetLastError());
    return 1;
  }
  memset(&nid, 0, sizeof nid);
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 1;
  nid.uFlags = NIF_ICON | NIF_TIP;
  nid.hIcon = LoadIconW(NULL, (LPCWSTR)IDI_APPLICATION);
  lstrcpyW(nid.szTip, L"trayctl");
  if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
    printf("fail add\n");
    return 1;
  }
  hu_write_file_atomic(status, "ok\n", 3);
  while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

int main(int argc, char **argv) {
  WCHAR name[256];
  if (argc >= 3 && !strcmp(argv[1], "hold")) return hold(argv[2]);
  if (argc < 3) {
    printf("fail usage\n");
    return 2;
  }
  MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, name, 256);
  if (!strcmp(argv[1], "broadcast")) {
    UINT msg = RegisterWindowMessageW(name);
    DWORD_PTR answer;
    if (!msg) {
      printf("fail register %lu\n", GetLastError());
      return 1;
    }
    SendMessageTimeoutW(HWND_BROADCAST, msg, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    printf("ok\n");
    return 0;
  }
  if (!strcmp(argv[1], "forget") && argc >= 4) {
    NOTIFYICONDATAW nid;
    HWND w = FindWindowW(name, NULL);
    if (!w) {
      printf("fail no window\n");
      return 1;
    }
    memset(&nid, 0, sizeof nid);
    nid.cbSize = sizeof nid;
    nid.hWnd = w;
    nid.uID = (UINT)strtoul(argv[3], NULL, 10);
    if (!Shell_NotifyIconW(NIM_DELETE, &nid)) {
      printf("fail delete\n");
      return 1;
    }
    printf("ok\n");
    return 0;
  }
  printf("fail usage\n");
  return 2;
}
