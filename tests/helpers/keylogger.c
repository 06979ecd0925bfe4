/* keylogger.exe LOGFILE TITLE [X Y]
   A plain window titled TITLE (at X,Y; 20,420 unless given) that takes the
   keyboard focus and appends one
   line per key message to LOGFILE:
     down vk=0x42 scan=0x00 sys=0 t=123456789
   down/up: WM_(SYS)KEYDOWN or WM_(SYS)KEYUP; scan: bits 16-23 of lParam;
   sys: 1 for the WM_SYS* messages; t: the high-resolution counter in
   microseconds when the message was taken from the queue. */
#include "helper_util.h"
#include <stdlib.h>

static const char *g_log;

static LRESULT CALLBACK wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: {
      char line[96];
      int down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
      int sys = msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
      sprintf(line, "%s vk=0x%02x scan=0x%02x sys=%d t=%lld\n", down ? "down" : "up",
              (unsigned)(wp & 0xFF), (unsigned)((lp >> 16) & 0xFF), sys, hu_now_us());
      hu_append_line(g_log, line);
      return 0;  /* no menu activation by Alt, no beeps */
    }
    case WM_SYSCHAR: case WM_CHAR:
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
  WNDCLASSA wc;
  HWND w;
  MSG m;
  int x = 20, y = 420;
  (void)prev; (void)cmd; (void)show;
  if (__argc < 3) return 2;
  g_log = __argv[1];
  if (__argc >= 5) {
    x = atoi(__argv[3]);
    y = atoi(__argv[4]);
  }
  /* Start with an empty log. */
  hu_write_file_atomic(g_log, "", 0);
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = wnd_proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = "zemro2_keylogger";
  RegisterClassA(&wc);
  w = CreateWindowA(wc.lpszClassName, __argv[2], WS_OVERLAPPEDWINDOW, x, y, 320, 200,
                    NULL, NULL, inst, NULL);
  if (!w) return 1;
  ShowWindow(w, SW_SHOWNORMAL);
  UpdateWindow(w);
  SetForegroundWindow(w);
  SetFocus(w);
  while (GetMessageA(&m, NULL, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
