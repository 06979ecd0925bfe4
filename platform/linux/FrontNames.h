// The bookkeeping of the program in front that the event-driven sources
// share: the windows that a compositor (or a script or extension inside
// it) reports, each with its application ids and whether it is the active
// one. Ids are kept as reported; an empty id is no id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat::desktop {

// The ids of several names in their order, each once, without empty ones.
std::vector<std::string> EachOnce(const std::vector<std::string>& names);

class FrontNames {
 public:
  // A window's ids as they stand now; active makes it the one in front,
  // and a window that stops being active leaves nothing in front.
  void Set(std::uint64_t window, std::vector<std::string> ids, bool active);
  void Remove(std::uint64_t window);
  // The ids of the active window.
  std::vector<std::string> InFront() const;
  // The ids of every window, each once, in the windows' order.
  std::vector<std::string> Open() const;

 private:
  std::map<std::uint64_t, std::vector<std::string>> windows_;
  std::uint64_t active_ = 0;
  bool hasActive_ = false;
};

}  // namespace plat::desktop
