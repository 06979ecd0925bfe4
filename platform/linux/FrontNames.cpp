#include "platform/linux/FrontNames.h"

#include <algorithm>

namespace plat::desktop {

std::vector<std::string> EachOnce(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  return out;
}

void FrontNames::Set(std::uint64_t window, std::vector<std::string> ids, bool active) {
  windows_[window] = EachOnce(ids);
  if (active) {
    active_ = window;
    hasActive_ = true;
  } else if (hasActive_ && active_ == window) {
    hasActive_ = false;
  }
}

void FrontNames::Remove(std::uint64_t window) {
  windows_.erase(window);
  if (hasActive_ && active_ == window) hasActive_ = false;
}

std::vector<std::string> FrontNames::InFront() const {
  if (!hasActive_) return {};
  auto it = windows_.find(active_);
  return it == windows_.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> FrontNames::Open() const {
  std::vector<std::string> all;
  for (const auto& [window, ids] : windows_) all.insert(all.end(), ids.begin(), ids.end());
  return EachOnce(all);
}

}  // namespace plat::desktop
