// Looking a host name up without stopping the message loop: the system's
// resolver blocks, so it runs on a helper thread while the caller waits and
// dispatches its messages. Every socket backend compiles this file with its
// own SocketApi.h and brings its own way to be woken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/IdleClock.h"

namespace net {

// An IPv4 address in network byte order, as sockets take it.
using Ipv4 = std::uint32_t;

// How the helper thread wakes the caller: a pipe on POSIX, an event object
// on Windows.
class Doorbell {
 public:
  virtual ~Doorbell() = default;
  // Called once, on the helper thread, when the answer is there.
  virtual void Ring() = 0;
  // Waits for the ring, dispatching the caller's messages meanwhile.
  // False when the idle time ran out first.
  virtual bool Wait(const IdleClock& idle) = 0;
};

// The host's address: an IPv4 literal at once, a name from the system's
// resolver on a helper thread. `makeBell` is called only when the thread is
// needed. Throws plat::Exception when the name is not found, or when the
// idle time (0: none) runs out first; the thread then finishes alone, and
// what it shares with the caller goes with the last of the two.
Ipv4 LookUp(const std::string& host, std::uint32_t idleTimeoutMs,
            const std::function<std::shared_ptr<Doorbell>()>& makeBell);

}  // namespace net
