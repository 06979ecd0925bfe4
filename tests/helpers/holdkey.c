/* holdkey.exe COMBO STATUSFILE
     registers the hot key COMBO (e.g. ctrl+alt+shift+C) for its own hidden
     window, writes "ok" or "fail <error>" to STATUSFILE and stays until it
     is ended; each time the hot key arrives it appends "hotkey".
   holdkey.exe --probe COMBO STATUSFILE [TIMEOUT_MS]
     waits until COMBO is free and writes "probing t=<microseconds>", then tries to register
     COMBO and releases it again at once, over and over, until the system
     refuses it because another program has claimed it: then it writes
     "taken t=<microseconds of the high-resolution counter>" (or "timeout")
     and ends.
   COMBO: any of ctrl, alt, shift, win joined by '+', then a letter, a digit
   or a virtual-key code as 0xNN. */
#include "helper_util.h"
#include <ctype.h>
#include <stdlib.h>

static const char *g_status;

static int parse_combo(const char *combo, UINT *mods, UINT *vk) {
  char buf[128], *tok, *save = NULL;
  *mods = 0;
  *vk = 0;
  if (strlen(combo) >= sizeof buf) return 0;
  strcpy(buf, combo);
  for (tok = strtok_r(buf, "+", &save); tok; tok = strtok_r(NULL, "+", &save)) {
    if (!_stricmp(tok, "ctrl") || !_stricmp(tok, "control")) *mods |= MOD_CONTROL;
    else if (!_stricmp(tok, "alt")) *mods |= MOD_ALT;
    else if (!_stricmp(tok, "shift")) *mods |= MOD_SHIFT;
    else if (!_stricmp(tok, "win")) *mods |= MOD_WIN;
    else if (strlen(tok) == 1 && isalnum((unsigned char)tok[0])) *vk = (UINT)toupper((unsigned char)tok[0]);
    else if (!_strnicmp(tok, "0x", 2)) *vk = (UINT)strtoul(tok + 2, NULL, 16);
    else return 0;
  }
  return *vk != 0;
}

static LRESULT CALLBACK wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_HOTKEY) {
    hu_append_line(g_status, "hotkey\n");
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

static int probe(UINT mods, UINT vk, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  BOOL seen_free = FALSE;
  for (;;) {
    if (!RegisterHotKey(NULL, 1, mods, vk)) {
      /* Only a claim made after the combination was seen free counts: a
         program that ended a moment ago may still hold it. */
      if (seen_free && GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED) {
        char line[64];
        int n = sprintf(line, "taken t=%lld\n", hu_now_us());
        hu_write_file_atomic(g_status, line, (DWORD)n);
        return 0;
      }
    } else {
      UnregisterHotKey(NULL, 1);
      if (!seen_free) {
        char line[64];
        int n = sprintf(line, "probing t=%lld\n", hu_now_us());
        hu_write_file_atomic(g_status, line, (DWORD)n);
      }
      seen_free = TRUE;
    }
    if (GetTickCount() - start >= timeout_ms) {
      hu_write_file_atomic(g_status, "timeout\n", 8);
      return 1;
    }
    Sleep(1);
  }
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
  UINT mods, vk;
  WNDCLASSA wc;
  HWND w;
  MSG m;
  char line[64];
  (void)prev; (void)cmd; (void)show;
  if (__argc >= 4 && !strcmp(__argv[1], "--probe")) {
    g_status = __argv[3];
    if (!parse_combo(__argv[2], &mods, &vk)) return 2;
    return probe(mods, vk, __argc >= 5 ? (DWORD)strtoul(__argv[4], NULL, 10) : 30000);
  }
  if (__argc < 3) return 2;
  g_status = __argv[2];
  if (!parse_combo(__argv[1], &mods, &vk)) {
    hu_write_file_atomic(g_status, "fail bad-combo\n", 15);
    return 2;
  }
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = wnd_proc;
  wc.hInstance = inst;
  wc.lpszClassName = "zemro2_holdkey";
  RegisterClassA(&wc);
  w = CreateWindowA(wc.lpszClassName, "holdkey", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, inst, NULL);
  if (!w) return 1;
  if (RegisterHotKey(w, 1, mods, vk)) {
    hu_write_file_atomic(g_status, "ok\n", 3);
  } else {
    int n = sprintf(line, "fail %lu\n", GetLastError());
    hu_write_file_atomic(g_status, line, (DWORD)n);
    return 1;
  }
  while (GetMessageA(&m, NULL, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
