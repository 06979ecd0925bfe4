/* trayctl.exe broadcast NAME
     sends the registered window message NAME to every top-level window, as
     the shell does with "TaskbarCreated" when it has started anew.
   trayctl.exe forget CLASS ID
     removes the notification-area icon ID of the top-level window of window
     class CLASS, so that the shell no longer shows it: the state of a shell
     that has just restarted and knows no icon yet.
   Prints "ok" or "fail <reason>". */
#include "helper_util.h"
#include <shellapi.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  WCHAR name[256];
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
