// TCP connections on POSIX sockets. There is no message queue here, so a
// wait is a poll() on the socket alone; the caller's processMessages still
// runs at every wake-up, as it does on Windows.
#include "lib/http/Connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Types.h"

namespace plat::net {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The idle time of one wait, counted from the last progress.
class IdleClock {
 public:
  explicit IdleClock(std::uint32_t ms) : ms_(ms), start_(Clock::now()) {}
  void Progress() { start_ = Clock::now(); }
  // Milliseconds for poll(): -1 for no limit, 0 once the time is up.
  int RemainingMs() const {
    if (ms_ == 0) return -1;
    auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    return used >= ms_ ? 0 : static_cast<int>(ms_ - used);
  }

 private:
  std::uint32_t ms_;
  Clock::time_point start_;
};

// Waits until `fd` is ready for `events`. False when the idle time ran out.
bool WaitFor(int fd, short events, const WaitSettings& wait, const IdleClock& idle) {
  for (;;) {
    int ms = idle.RemainingMs();
    if (ms == 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, ms);
    if (wait.processMessages) wait.processMessages();
    // An error of poll() itself is left to the socket call that follows.
    if (r > 0 || (r < 0 && errno != EINTR)) return true;
  }
}

// A lookup runs on a helper thread so that the caller can go on dispatching
// messages; the thread signals through a pipe. If the caller gives up, the
// thread finishes alone and the shared state goes with its last owner.
struct Lookup {
  std::mutex mutex;
  bool done = false;
  bool found = false;
  in_addr address{};
  Fd readEnd, writeEnd;
};

in_addr Resolve(const std::string& host, const WaitSettings& wait) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;

  auto lookup = std::make_shared<Lookup>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw Exception("Cannot start the lookup of " + host);
  lookup->readEnd.reset(fds[0]);
  lookup->writeEnd.reset(fds[1]);
  std::thread([lookup, host] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    {
      std::lock_guard<std::mutex> lock(lookup->mutex);
      if (error == 0 && found != nullptr) {
        lookup->address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        lookup->found = true;
      }
      lookup->done = true;
    }
    if (found != nullptr) ::freeaddrinfo(found);
    char one = 1;
    (void)!::write(lookup->writeEnd.get(), &one, 1);
  }).detach();

  IdleClock idle(wait.idleTimeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lookup->mutex);
      if (lookup->done) {
        if (!lookup->found) throw Exception("Host not found: " + host);
        return lookup->address;
      }
    }
    if (!WaitFor(lookup->readEnd.get(), POLLIN, wait, idle))
      throw Exception("Timed out looking up " + host);
  }
}

class PosixConnection : public Connection {
 public:
  PosixConnection(int fd, const WaitSettings& wait) : fd_(fd), wait_(wait) {}

  void SendAll(const char* data, std::size_t size) override {
    IdleClock idle(wait_.idleTimeoutMs);
    while (size > 0) {
      ssize_t n = ::send(fd_.get(), data, size, MSG_NOSIGNAL);
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        idle.Progress();
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(fd_.get(), POLLOUT, wait_, idle)) throw Exception("Timed out sending the request");
      } else {
        throw Exception(std::string("Connection lost while sending: ") + std::strerror(errno));
      }
    }
  }

  RecvResult Receive(char* buffer, std::size_t size) override {
    IdleClock idle(wait_.idleTimeoutMs);
    for (;;) {
      ssize_t n = ::recv(fd_.get(), buffer, size, 0);
      if (n > 0) return {RecvStatus::Data, static_cast<std::size_t>(n)};
      if (n == 0) return {RecvStatus::Closed, 0};
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return {RecvStatus::Lost, 0};
      if (!WaitFor(fd_.get(), POLLIN, wait_, idle)) return {RecvStatus::TimedOut, 0};
    }
  }

 private:
  Fd fd_;
  WaitSettings wait_;
};

}  // namespace

std::unique_ptr<Connection> Connect(const std::string& host, std::uint16_t port,
                                    const WaitSettings& wait) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = Resolve(host, wait);
  const std::string where = host + ":" + std::to_string(port);

  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.get() < 0) throw Exception(std::string("Cannot create a socket: ") + std::strerror(errno));
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS && errno != EINTR)
      throw Exception("Cannot connect to " + where + ": " + std::strerror(errno));
    IdleClock idle(wait.idleTimeoutMs);
    if (!WaitFor(s.get(), POLLOUT, wait, idle)) throw Exception("Timed out connecting to " + where);
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) throw Exception("Cannot connect to " + where + ": " + std::strerror(error));
  }
  return std::make_unique<PosixConnection>(s.release(), wait);
}

}  // namespace plat::net
