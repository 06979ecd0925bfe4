/* marker.exe FILE [WORDS...]
     writes WORDS, joined by blanks, and a line end to FILE, then exits.
   marker.exe (no argument)
     writes "cmdline=<its command line>" and "module=<its own path>", in
     UTF-8, to marker-started.txt beside itself, then exits. A test that puts a copy of
     this program where a real one is expected can so see that the copy was
     started, and how.
   It has no window, so it never takes the keyboard focus. */
#include "helper_util.h"

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
  static char text[90000];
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
    /* Wide throughout, in UTF-8 on disk: the copy may sit in a folder named
       in any script, with a path of any length. */
    static wchar_t module[32768], wpath[32768 + 32], wtmp[32768 + 40];
    static char utf8cmd[16384], utf8module[65536];
    wchar_t *slash;
    HANDLE h;
    DWORD len = GetModuleFileNameW(NULL, module, 32768), written = 0;
    if (len == 0 || len >= 32768) return 1;
    WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, utf8cmd, sizeof utf8cmd, NULL, NULL);
    WideCharToMultiByte(CP_UTF8, 0, module, -1, utf8module, sizeof utf8module, NULL, NULL);
    n = (size_t)snprintf(text, sizeof text, "cmdline=%s\nmodule=%s\n", utf8cmd, utf8module);
    if (n >= sizeof text) n = sizeof text - 1;
    slash = wcsrchr(module, L'\\');
    if (!slash) return 1;
    *slash = 0;
    /* The long form lifts the classic limit; Wine takes it like Windows. */
    _snwprintf(wpath, sizeof wpath / sizeof *wpath, L"%ls%ls\\marker-started.txt",
               wcsncmp(module, L"\\\\", 2) == 0 ? L"" : L"\\\\?\\", module);
    /* Whole or not at all: a reader never sees half of it. */
    _snwprintf(wtmp, sizeof wtmp / sizeof *wtmp, L"%ls.tmp", wpath);
    h = CreateFileW(wtmp, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 1;
    WriteFile(h, text, (DWORD)n, &written, NULL);
    CloseHandle(h);
    if (written != n) return 1;
    return MoveFileExW(wtmp, wpath, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
  }
}
