/* menutext.exe [HWND]
   Prints the items of a shown popup menu (the "#32768" window HWND, in
   hexadecimal; without it the first visible one), one record a line, fields
   separated by tabs:
     M hwnd count
     I index id state type utf16 text
   state and type are the MFS_* and MFT_* bits in hexadecimal, utf16 is the
   item's text as UTF-16 code units, four hexadecimal digits each, and text
   is the same text in UTF-8 for people (\\, \t, \r and \n escaped).
   Exit code 0 when the menu was read, 1 when there is no such menu, 2 when
   it could not be read.

   Wine keeps a menu in the process that made it, so another process cannot
   read it (GetMenuItemCount fails). menuhook.dll, beside this program, is
   hooked into the menu window's thread (WH_CALLWNDPROC); the system loads it
   into the menu's process, where it reads the items and sends them back to
   this program's window with WM_COPYDATA. */
#include "helper_util.h"
#include "menuhook.h"
#include <stdlib.h>

static char g_items[MENUHOOK_MAX_BYTES];
static DWORD g_items_len;
static int g_got;   /* 0 nothing yet, 1 items, -1 the hook could not read them */

static LRESULT CALLBACK reply_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT *cds = (const COPYDATASTRUCT *)lp;
    if (cds->dwData == MENUHOOK_MAGIC && cds->cbData <= sizeof g_items) {
      memcpy(g_items, cds->lpData, cds->cbData);
      g_items_len = cds->cbData;
      g_got = 1;
    } else {
      g_got = -1;
    }
    return TRUE;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

static BOOL CALLBACK find_menu(HWND w, LPARAM found) {
  WCHAR cls[16];
  cls[0] = 0;
  GetClassNameW(w, cls, 16);
  if (!lstrcmpW(cls, L"#32768") && IsWindowVisible(w)) {
    *(HWND *)found = w;
    return FALSE;
  }
  return TRUE;
}

static void out(const char *s, size_t n) { hu_stdout(s, (DWORD)n); }

/* Prints the records; FALSE when they do not add up. */
static BOOL print_items(HWND menu) {
  static char line[8 * 4096];
  static WCHAR text[4096];
  DWORD at = 0;
  int count = 0, i;
  char *p;
  /* Count first, so that the M line can say how many follow. */
  while (at < g_items_len) {
    MenuRecord rec;
    if (g_items_len - at < sizeof rec) return FALSE;
    memcpy(&rec, g_items + at, sizeof rec);
    if (rec.len >= 4096 || g_items_len - at - sizeof rec < rec.len * sizeof(WCHAR)) return FALSE;
    at += sizeof rec + rec.len * sizeof(WCHAR);
    count++;
  }
  sprintf(line, "M\t%llx\t%d\n", (unsigned long long)(ULONG_PTR)menu, count);
  hu_stdout(line, (DWORD)strlen(line));
  at = 0;
  for (i = 0; i < count; i++) {
    MenuRecord rec;
    UINT k;
    memcpy(&rec, g_items + at, sizeof rec);
    memcpy(text, g_items + at + sizeof rec, rec.len * sizeof(WCHAR));
    text[rec.len] = 0;
    at += sizeof rec + rec.len * sizeof(WCHAR);
    p = line + sprintf(line, "I\t%d\t%u\t%x\t%x\t", i, rec.id, rec.state, rec.type);
    for (k = 0; k < rec.len; k++) p += sprintf(p, "%04x", (unsigned)text[k]);
    *p++ = '\t';
    hu_stdout(line, (DWORD)(p - line));
    hu_write_field(text, out);
    hu_stdout("\n", 1);
  }
  return TRUE;
}

static int fail(const char *why) {
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), why, (DWORD)strlen(why), &written, NULL);
  return 2;
}

int main(int argc, char **argv) {
  HWND menu = NULL, reply;
  WNDCLASSW wc;
  WCHAR dll_path[MAX_PATH];
  WCHAR *slash;
  HMODULE dll;
  HOOKPROC proc;
  HHOOK hook;
  DWORD tid;
  DWORD_PTR result;
  MSG msg;
  long long deadline;

  if (argc > 1) menu = (HWND)(ULONG_PTR)strtoull(argv[1], NULL, 16);
  else EnumWindows(find_menu, (LPARAM)&menu);
  if (!menu || !IsWindow(menu)) return 1;
  tid = GetWindowThreadProcessId(menu, NULL);

  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = reply_proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"zemro2-menutext";
  RegisterClassW(&wc);
  reply = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance,
                        NULL);
  if (!reply) return fail("menutext: no reply window\n");

  GetModuleFileNameW(NULL, dll_path, MAX_PATH);
  slash = wcsrchr(dll_path, L'\\');
  if (!slash || (size_t)(slash - dll_path) + 16 > MAX_PATH) return fail("menutext: own path\n");
  lstrcpyW(slash + 1, L"menuhook.dll");
  dll = LoadLibraryW(dll_path);
  proc = dll ? (HOOKPROC)(void *)GetProcAddress(dll, MENUHOOK_PROC) : NULL;
  if (!proc) return fail("menutext: menuhook.dll is missing or broken\n");
  hook = SetWindowsHookExW(WH_CALLWNDPROC, proc, dll, tid);
  if (!hook) return fail("menutext: SetWindowsHookEx failed\n");

  /* The menu's thread runs the menu's own message loop, which takes sent
     messages; the reply comes while this call waits for it. */
  SendMessageTimeoutW(menu, RegisterWindowMessageW(MENUHOOK_MESSAGE), (WPARAM)reply, 0,
                      SMTO_ABORTIFHUNG, 5000, &result);
  deadline = hu_now_us() + 5000000;
  while (!g_got && hu_now_us() < deadline) {
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (!g_got) MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
  }
  UnhookWindowsHookEx(hook);
  if (g_got != 1) return fail(g_got ? "menutext: the menu could not be read\n"
                                    : "menutext: no answer from the menu's process\n");
  return print_items(menu) ? 0 : fail("menutext: malformed answer\n");
}
