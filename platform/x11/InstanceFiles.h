// The single-instance mark of the desktop build: a lock held on a file in
// the user's runtime folder. The kernel drops the lock with the process
// that holds it, so a program that was killed or crashed never locks the
// user out, unlike the Windows atom, which stays until the session ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace plat::x11 {

class InstanceFiles {
 public:
  explicit InstanceFiles(std::string folder) : folder_(std::move(folder)) {}
  ~InstanceFiles();
  InstanceFiles(const InstanceFiles&) = delete;
  InstanceFiles& operator=(const InstanceFiles&) = delete;

  // As the global atom functions: non-zero while some process holds the
  // mark of that name.
  std::uint16_t Find(const std::string& name);
  // Takes the mark; 0 when another process holds it or there is no folder.
  std::uint16_t Add(const std::string& name);
  void Delete(std::uint16_t mark);

  // Waits, up to a cap, until no other start holds the guard of that name.
  std::unique_ptr<InstanceLock> Guard(const std::string& name);

  // A mark that is held as long as the returned object lives, and that a
  // process which ends takes along.
  std::unique_ptr<InstanceLife> HoldLife(const std::string& name);
  // True while a living process, this one included, holds that life mark.
  bool LifeHeld(const std::string& name);

 private:
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name + ".lock"; }

  std::string folder_;
  std::map<std::uint16_t, int> held_;  // mark -> descriptor
  std::map<std::string, std::uint16_t> names_;
  std::uint16_t next_ = 0xC000;
};

}  // namespace plat::x11
