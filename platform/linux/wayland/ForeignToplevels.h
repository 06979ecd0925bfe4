// The program in front on the wlroots compositors (sway, Hyprland, labwc,
// river, Wayfire...): their foreign toplevel list, which names every
// window's app_id and marks the activated one. On a Wayland connection of
// its own beside Qt's, read from Qt's loop as its events come.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/FrontProgram.h"

namespace plat::desktop::wayland {

class ForeignToplevels : public FrontProgram {
 public:
  // None where there is no Wayland display or the compositor does not offer
  // the list; `why` then says which. The windows open now are known on
  // return.
  static std::unique_ptr<ForeignToplevels> Connect(std::string& why);
  ~ForeignToplevels() override;
  ForeignToplevels(const ForeignToplevels&) = delete;
  ForeignToplevels& operator=(const ForeignToplevels&) = delete;

  std::vector<std::string> InFront() override;
  std::vector<std::string> Open() override;

  struct Wire;

 private:
  explicit ForeignToplevels(std::unique_ptr<Wire> wire);
  std::unique_ptr<Wire> wire_;
};

}  // namespace plat::desktop::wayland
