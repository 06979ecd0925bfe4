#include "platform/win32/Dpi.h"

namespace plat::win {

namespace {

// Functions of Windows 10 (1607) and later, looked up once: the program
// also runs on older systems, which lack them.
struct DpiFunctions {
  UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
  int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;

  DpiFunctions() {
    if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
      getDpiForWindow = reinterpret_cast<decltype(getDpiForWindow)>(
          reinterpret_cast<void (*)()>(::GetProcAddress(user32, "GetDpiForWindow")));
      getSystemMetricsForDpi = reinterpret_cast<decltype(getSystemMetricsForDpi)>(
          reinterpret_cast<void (*)()>(::GetProcAddress(user32, "GetSystemMetricsForDpi")));
    }
  }
};

const DpiFunctions& Functions() {
  static const DpiFunctions functions;
  return functions;
}

UINT SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

int IconSize(int metric, int designSize, UINT dpi) {
  if (Functions().getSystemMetricsForDpi) {
    const int size = Functions().getSystemMetricsForDpi(metric, dpi);
    if (size > 0) return size;
  }
  // The system's own size holds for the system's DPI; other scales follow
  // it in proportion.
  const int system = ::GetSystemMetrics(metric);
  const UINT systemDpi = SystemDpi();
  if (system <= 0) return Scale(designSize, dpi);
  return dpi == systemDpi ? system : ::MulDiv(system, static_cast<int>(dpi), static_cast<int>(systemDpi));
}

}  // namespace

UINT WindowDpi(HWND hwnd) {
  if (hwnd && Functions().getDpiForWindow) {
    const UINT dpi = Functions().getDpiForWindow(hwnd);
    if (dpi > 0) return dpi;
  }
  return SystemDpi();
}

int SmallIconSize(UINT dpi) { return IconSize(SM_CXSMICON, 16, dpi); }
int LargeIconSize(UINT dpi) { return IconSize(SM_CXICON, 32, dpi); }

}  // namespace plat::win
