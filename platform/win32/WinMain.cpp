// The system's entry point of the Windows program.
#include <windows.h>

#include <exception>
#include <string>

#include "app/Entry.h"
#include "platform/Platform.h"
#include "platform/win32/Trace.h"
#include "platform/win32/files/Text.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  plat::win::TraceStep("entry");
  try {
    std::unique_ptr<plat::Backend> backend = plat::CreateBackend();
    plat::win::TraceStep("platform");
    app::ProgramMain(backend->Roles());
  } catch (const std::exception& e) {
    // Only a platform that cannot even start ends up here; the program's
    // own failures are shown by ProgramMain.
    ::MessageBoxW(nullptr, plat::win::Widen(std::string(e.what()) + ".").c_str(), L"ZEMRO2",
                  MB_ICONERROR | MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
  } catch (...) {
    ::MessageBoxW(nullptr, L"", L"ZEMRO2", MB_ICONERROR | MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
  }
  return 0;
}
