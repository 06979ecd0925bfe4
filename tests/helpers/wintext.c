/* wintext.exe
   Prints every top-level window of the session with its child windows, and
   the texts of the tools of every tooltip window, in UTF-8, one record a
   line, fields separated by tabs:
     W hwnd pid visible x,y,w,h style exstyle class title client
     C hwnd parent visible x,y,w,h style exstyle class text place
     T hwnd index owner-hwnd text
   hwnd values are hexadecimal. x,y,w,h is the window's rectangle on the
   screen; client is the top-level window's client area on the screen, and
   place a child's rectangle in its parent's client area, both as x,y,w,h.
   All are in device pixels, whatever the system's DPI: this program is DPI
   aware, so the system does not scale what it reads. In texts a
   backslash, a tab, a CR and an LF are written as \\, \t, \r and \n.
   T records are the tools of a tooltip window: a tray icon's hint, a
   balloon's text (Wine 8 does not answer TTM_GETTITLE, so a balloon's
   title is only seen on a screenshot).
   A test reads what a message box, an edit or a tray tooltip shows this
   way; X only knows the window titles. */
#include "helper_util.h"
#include <commctrl.h>

static char g_out[1 << 20];
static size_t g_len;

static void out(const char *s, size_t n) {
  if (g_len + n > sizeof g_out) {
    hu_stdout(g_out, (DWORD)g_len);
    g_len = 0;
  }
  memcpy(g_out + g_len, s, n);
  g_len += n;
}

static void out_s(const char *s) { out(s, strlen(s)); }

static void out_text(const WCHAR *w) { hu_write_field(w, out); }

static void out_window(char kind, HWND w, HWND parent) {
  WCHAR cls[256], text[4096];
  char head[256];
  RECT r, c;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  GetWindowRect(w, &r);
  cls[0] = text[0] = 0;
  GetClassNameW(w, cls, 256);
  /* WM_GETTEXT, so that the text of another process's controls comes too. */
  SendMessageTimeoutW(w, WM_GETTEXT, 4096, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, NULL);
  text[4095] = 0;
  if (kind == 'W')
    sprintf(head, "W\t%llx\t%lu\t", (unsigned long long)(ULONG_PTR)w, pid);
  else
    sprintf(head, "C\t%llx\t%llx\t", (unsigned long long)(ULONG_PTR)w,
            (unsigned long long)(ULONG_PTR)parent);
  out_s(head);
  sprintf(head, "%d\t%ld,%ld,%ld,%ld\t%08lx\t%08lx\t", IsWindowVisible(w) ? 1 : 0, r.left, r.top,
          r.right - r.left, r.bottom - r.top, (unsigned long)GetWindowLongW(w, GWL_STYLE),
          (unsigned long)GetWindowLongW(w, GWL_EXSTYLE));
  out_s(head);
  out_text(cls);
  out("\t", 1);
  out_text(text);
  if (kind == 'W') {
    GetClientRect(w, &c);
    MapWindowPoints(w, NULL, (POINT *)&c, 2);
  } else {
    c = r;
    MapWindowPoints(NULL, parent, (POINT *)&c, 2);
  }
  sprintf(head, "\t%ld,%ld,%ld,%ld\n", c.left, c.top, c.right - c.left, c.bottom - c.top);
  out_s(head);
}

/* The tool texts live in the tooltip's own process: hand it a buffer there. */
/* A message to another program's window that gives up after 2 s, so that a
   program that is busy for a moment cannot hold the reading up: its
   answer, or 0. */
static LRESULT ask(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(w, msg, wp, lp, SMTO_ABORTIFHUNG, 2000, &result)) return 0;
  return (LRESULT)result;
}

static void out_tooltip_tools(HWND tip) {
  DWORD pid = 0;
  HANDLE proc;
  char *remote;
  int count, i;
  GetWindowThreadProcessId(tip, &pid);
  proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                         PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!proc) return;
  remote = VirtualAllocEx(proc, NULL, 16384, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote) {
    count = (int)ask(tip, TTM_GETTOOLCOUNT, 0, 0);
    for (i = 0; i < count; i++) {
      TTTOOLINFOW ti;
      WCHAR text[4096];
      char head[96];
      SIZE_T done;
      memset(&ti, 0, sizeof ti);
      ti.cbSize = sizeof ti;
      WriteProcessMemory(proc, remote, &ti, sizeof ti, &done);
      if (!ask(tip, TTM_ENUMTOOLSW, (WPARAM)i, (LPARAM)remote)) continue;
      ReadProcessMemory(proc, remote, &ti, sizeof ti, &done);
      memset(text, 0, sizeof text);
      WriteProcessMemory(proc, remote + 4096, text, sizeof text / 2, &done);
      ti.lpszText = (LPWSTR)(remote + 4096);
      WriteProcessMemory(proc, remote, &ti, sizeof ti, &done);
      ask(tip, TTM_GETTEXTW, 4096 / sizeof(WCHAR), (LPARAM)remote);
      ReadProcessMemory(proc, remote + 4096, text, 4096, &done);
      text[4096 / sizeof(WCHAR) - 1] = 0;
      sprintf(head, "T\t%llx\t%d\t%llx\t", (unsigned long long)(ULONG_PTR)tip, i,
              (unsigned long long)(ULONG_PTR)ti.hwnd);
      out_s(head);
      out_text(text);
      out("\n", 1);
    }
    VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  }
  CloseHandle(proc);
}

static BOOL CALLBACK child_proc(HWND w, LPARAM top) {
  out_window('C', w, GetParent(w) ? GetParent(w) : (HWND)top);
  return TRUE;
}

static BOOL CALLBACK top_proc(HWND w, LPARAM unused) {
  WCHAR cls[64];
  (void)unused;
  out_window('W', w, NULL);
  EnumChildWindows(w, child_proc, (LPARAM)w);
  cls[0] = 0;
  GetClassNameW(w, cls, 64);
  if (!lstrcmpiW(cls, TOOLTIPS_CLASSW)) out_tooltip_tools(w);
  return TRUE;
}

/* Device pixels: without this, a system of more than 96 dpi would show this
   program every other program's rectangles scaled down to 96 dpi. */
static void become_dpi_aware(void) {
  typedef BOOL(WINAPI * SetContext)(HANDLE);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  SetContext set = (SetContext)(void (*)(void))GetProcAddress(user32, "SetProcessDpiAwarenessContext");
  /* DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 */
  if (!set || !set((HANDLE)(LONG_PTR)-4)) SetProcessDPIAware();
}

int main(void) {
  become_dpi_aware();
  EnumWindows(top_proc, 0);
  hu_stdout(g_out, (DWORD)g_len);
  return 0;
}
