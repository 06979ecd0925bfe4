// What the HTTP client needs of the network: a connector that opens TCP
// connections, and the connections themselves. The real ones come from the
// system's sockets (Winsock or POSIX); the simulated platform answers from a
// script in virtual time. Either way the same client reads the answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace http {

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

class Connector {
 public:
  virtual ~Connector() = default;
  // Resolves the host's IPv4 address and connects to it. Every wait of the
  // connection gives up after `idleTimeoutMs` without progress (0 waits
  // forever), and dispatches the thread's window messages meanwhile. Throws
  // plat::Exception when the name is not resolved, the connection is
  // refused or fails, or either step takes longer than the idle time.
  virtual std::unique_ptr<Connection> Connect(const std::string& host, std::uint16_t port,
                                              std::uint32_t idleTimeoutMs) = 0;
};

}  // namespace http
