#include <exception>
#include <memory>

#include "app/Entry.h"
#include "app/Main.h"
#include "app/Texts.h"

namespace app {

int ProgramMain(const plat::Platform& platform) {
  try {
    platform.loop.SetTitle(text::kTitle);
    TMain main(platform);
    platform.loop.Run();
  } catch (const std::exception& e) {
    platform.dialogs.ShowException(e.what());
  } catch (...) {
    platform.dialogs.ShowException("");
  }
  return 0;
}

}  // namespace app
