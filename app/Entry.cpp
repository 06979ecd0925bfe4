#include <exception>
#include <memory>

#include "app/Entry.h"
#include "app/Main.h"
#include "app/Texts.h"

namespace app {

int ProgramMain(plat::Platform& platform) {
  try {
    platform.SetTitle(text::kTitle);
    TMain main(platform);
    platform.Run();
  } catch (const std::exception& e) {
    platform.ShowException(e.what());
  } catch (...) {
    platform.ShowException("");
  }
  return 0;
}

}  // namespace app
