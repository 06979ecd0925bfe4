// The recorder of the start-up trace, linked into ZEMRO2-trace.exe only:
// every step the Windows backend reports is stamped with the
// high-resolution counter and kept in memory, and the whole list is
// written to "startup-trace.txt" beside the executable when the program
// ends, so that recording costs the start-up next to nothing.
//
// Under Wine the counter runs on the Linux monotonic raw clock, so the
// benchmark can put these stamps on its own time line.
#include <windows.h>

#include <cstdio>

#include "platform/win32/Trace.h"

namespace {

struct Entry {
  LONGLONG ticks;
  const char* step;
};

constexpr int kMaxEntries = 256;
Entry g_entries[kMaxEntries];
int g_count = 0;

void Record(const char* step) noexcept {
  if (g_count == kMaxEntries) return;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  g_entries[g_count++] = {now.QuadPart, step};
}

struct Recorder {
  Recorder() { plat::win::g_startupTrace = &Record; }
  ~Recorder() {
    plat::win::g_startupTrace = nullptr;
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash || (slash - path) + 19 >= MAX_PATH) return;
    wcscpy(slash + 1, L"startup-trace.txt");
    FILE* f = _wfopen(path, L"w");
    if (!f) return;
    LARGE_INTEGER freq;
    ::QueryPerformanceFrequency(&freq);
    for (int i = 0; i < g_count; ++i) {
      const LONGLONG t = g_entries[i].ticks;
      const long long us = t / freq.QuadPart * 1000000LL + t % freq.QuadPart * 1000000LL / freq.QuadPart;
      std::fprintf(f, "t=%lld\t%s\n", us, g_entries[i].step);
    }
    std::fclose(f);
  }
};

Recorder g_recorder;

}  // namespace
