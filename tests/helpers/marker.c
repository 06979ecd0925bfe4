/* marker.exe FILE [WORDS...]
     writes WORDS, joined by blanks, and a line end to FILE, then exits.
   marker.exe (no argument)
     writes "cmdline=<its command line>" and "module=<its own path>" to
     marker-started.txt beside itself, then exits. A test that puts a copy of
     this program where a real one is expected can so see that the copy was
     started, and how.
   It has no window, so it never takes the keyboard focus. */
#include "helper_util.h"

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
  static char text[8192], path[MAX_PATH + 32];
  size_t n = 0;
  int i;
  (void)inst; (void)prev; (void)cmd; (void)show;
  if (__argc >= 2) {
    for (i = 2; i < __argc; i++) {
      size_t len = strlen(__argv[i]);
      if (n + len + 2 >= sizeof text) break;
      if (i > 2) text[n++] = ' ';
      memcpy(text + n, __argv[i], len);
      n += len;
    }
    text[n++] = '\n';
    return hu_write_file_atomic(__argv[1], text, (DWORD)n) ? 0 : 1;
  }
  {
    char module[MAX_PATH];
    char *slash;
    DWORD len = GetModuleFileNameA(NULL, module, MAX_PATH);
    if (len == 0 || len >= MAX_PATH) return 1;
    n = (size_t)snprintf(text, sizeof text, "cmdline=%s\nmodule=%s\n", GetCommandLineA(), module);
    if (n >= sizeof text) n = sizeof text - 1;
    slash = strrchr(module, '\\');
    if (!slash) return 1;
    *slash = 0;
    snprintf(path, sizeof path, "%s\\marker-started.txt", module);
    return hu_write_file_atomic(path, text, (DWORD)n) ? 0 : 1;
  }
}
