/* menuhook.dll
   The WH_CALLWNDPROC hook that menutext.exe installs on the thread that runs
   a popup menu. Wine keeps a menu's items in the process that created the
   menu: from another process GetMenuItemCount() fails. The system loads this
   library into that process, and there, when the registered message
   MENUHOOK_MESSAGE comes to a popup menu window ("#32768"), the hook reads
   the menu's items and sends them back with WM_COPYDATA to the window whose
   handle is the message's wParam. */
#include "menuhook.h"

static UINT g_message;

static void send_items(HWND popup, HWND reply) {
  static char buf[MENUHOOK_MAX_BYTES];
  size_t used = 0;
  HMENU menu = (HMENU)SendMessageW(popup, MN_GETHMENU, 0, 0);
  int count = menu ? GetMenuItemCount(menu) : -1;
  COPYDATASTRUCT cds;
  int i;
  for (i = 0; i < count; i++) {
    MenuRecord rec;
    MENUITEMINFOW mii;
    WCHAR text[1024];
    memset(&mii, 0, sizeof mii);
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_STRING | MIIM_STATE | MIIM_ID | MIIM_FTYPE;
    mii.dwTypeData = text;
    mii.cch = sizeof text / sizeof text[0];
    text[0] = 0;
    /* A failed or possibly cut text fails the whole read: a partial list
       must not pass for the menu. */
    if (!GetMenuItemInfoW(menu, (UINT)i, TRUE, &mii) || mii.cch >= sizeof text / sizeof text[0] - 1) {
      count = -1;
      break;
    }
    rec.id = mii.wID;
    rec.state = mii.fState;
    rec.type = mii.fType;
    rec.len = mii.cch;
    if (used + sizeof rec + rec.len * sizeof(WCHAR) > sizeof buf) {
      count = -1;
      break;
    }
    memcpy(buf + used, &rec, sizeof rec);
    used += sizeof rec;
    memcpy(buf + used, text, rec.len * sizeof(WCHAR));
    used += rec.len * sizeof(WCHAR);
  }
  cds.dwData = count < 0 ? MENUHOOK_FAILED : MENUHOOK_MAGIC;
  cds.cbData = count < 0 ? 0 : (DWORD)used;
  cds.lpData = buf;
  SendMessageTimeoutW(reply, WM_COPYDATA, (WPARAM)popup, (LPARAM)&cds, SMTO_ABORTIFHUNG, 5000,
                      NULL);
}

__declspec(dllexport) LRESULT CALLBACK MenuHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT *cwp = (const CWPSTRUCT *)lParam;
    if (!g_message) g_message = RegisterWindowMessageW(MENUHOOK_MESSAGE);
    if (cwp->message == g_message && cwp->wParam) {
      WCHAR cls[16];
      cls[0] = 0;
      GetClassNameW(cwp->hwnd, cls, 16);
      if (!lstrcmpW(cls, L"#32768")) send_items(cwp->hwnd, (HWND)cwp->wParam);
    }
  }
  return CallNextHookEx(NULL, code, wParam, lParam);
}
