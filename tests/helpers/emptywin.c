/* emptywin.exe STAMPFILE
   Creates and shows a window and runs a message loop, nothing else: the
   floor against which the program's start-up is measured. Once the window
   is shown it writes "t=<microseconds of the high-resolution counter>" to
   STAMPFILE, after a line "entry t=<...>" with the time its WinMain began. */
#include "helper_util.h"

static LRESULT CALLBACK wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
  WNDCLASSA wc;
  HWND w;
  MSG m;
  char line[128];
  int n;
  const long long entry = hu_now_us();
  (void)prev; (void)cmd; (void)show;
  if (__argc < 2) return 2;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = wnd_proc;
  wc.hInstance = inst;
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = "zemro2_emptywin";
  RegisterClassA(&wc);
  w = CreateWindowA(wc.lpszClassName, "emptywin", WS_OVERLAPPEDWINDOW, 600, 20, 200, 100,
                    NULL, NULL, inst, NULL);
  if (!w) return 1;
  ShowWindow(w, SW_SHOWNOACTIVATE);
  UpdateWindow(w);
  n = sprintf(line, "entry t=%lld\nt=%lld\n", entry, hu_now_us());
  hu_write_file_atomic(__argv[1], line, (DWORD)n);
  while (GetMessageA(&m, NULL, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
