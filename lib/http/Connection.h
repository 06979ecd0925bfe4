// TCP connections for the HTTP client: one interface, a Winsock and a POSIX
// implementation. Every wait dispatches the caller's window messages and
// gives up after a set time without progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::net {

struct WaitSettings {
  // Called whenever a wait wakes up; on Windows the wait also wakes for
  // every message that arrives in the thread's queue. May be empty.
  std::function<void()> processMessages;
  // A wait that sees no progress for this long gives up; 0 waits forever.
  std::uint32_t idleTimeoutMs = 30000;
};

enum class RecvStatus {
  Data,      // `size` bytes were read
  Closed,    // the peer closed the connection in order
  Lost,      // the connection broke (reset, network error)
  TimedOut,  // nothing arrived for the idle time
};

struct RecvResult {
  RecvStatus status = RecvStatus::Closed;
  std::size_t size = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Sends every byte. Throws plat::Exception when the connection fails or
  // takes nothing for the idle time.
  virtual void SendAll(const char* data, std::size_t size) = 0;
  // Waits until bytes arrive or the connection ends.
  virtual RecvResult Receive(char* buffer, std::size_t size) = 0;
};

// Resolves the host's IPv4 address and connects to it. Throws
// plat::Exception when the name is not resolved, the connection is refused
// or fails, or either step takes longer than the idle time.
std::unique_ptr<Connection> Connect(const std::string& host, std::uint16_t port,
                                    const WaitSettings& wait);

}  // namespace plat::net
