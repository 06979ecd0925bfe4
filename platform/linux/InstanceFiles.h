// The single-instance mark of the desktop build: a lock held on a file in
// the user's runtime folder. The kernel drops the lock with the process
// that holds it, so a program that was killed or crashed never locks the
// user out, unlike the Windows atom, which stays until the session ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace plat::desktop {

// The running instance's door for what a second start asks of it: a
// Unix-domain socket beside the lock files, which only its owner can open,
// taking one short request per connection from processes of the same user.
class RequestDoor {
 public:
  explicit RequestDoor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~RequestDoor();
  RequestDoor(const RequestDoor&) = delete;
  RequestDoor& operator=(const RequestDoor&) = delete;

  // Becomes readable when a start knocks.
  int Fd() const { return fd_; }
  // Takes one waiting connection: the request it brought, once the asker
  // has been told that it arrived; nothing for a connection of another
  // user or one that brought no well-formed request in time.
  std::optional<std::string> Take();

 private:
  int fd_;
  std::string path_;
};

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

  // The door of the instance that holds the life mark `name`; nullptr when
  // it cannot be made. A door left by a process that ended is replaced.
  std::unique_ptr<RequestDoor> OpenDoor(const std::string& name);
  // Hands `request` (a word of small letters) to the instance behind the
  // door `name`; true when it arrived there.
  bool Ask(const std::string& name, const std::string& request);

 private:
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name + ".lock"; }
  std::string DoorOf(const std::string& name) const { return folder_ + "/" + name + ".door"; }

  std::string folder_;
  std::map<std::uint16_t, int> held_;  // mark -> descriptor
  std::map<std::string, std::uint16_t> names_;
  std::uint16_t next_ = 0xC000;
};

}  // namespace plat::desktop
