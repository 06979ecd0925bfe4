// TCP connections on POSIX sockets. There is no message queue here, so a
// wait is a poll() on the socket alone; the caller's processMessages still
// runs at every wake-up, as it does on Windows.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/SystemNet.h"
#include "platform/Types.h"
#include "platform/net/IdleClock.h"
#include "platform/net/NameLookup.h"
#include "platform/posix/net/SocketApi.h"

namespace plat::posix {
namespace {

using Messages = std::function<void()>;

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

// Waits until `fd` is ready for `events`. False when the idle time ran out.
bool WaitFor(int fd, short events, const Messages& processMessages, const net::IdleClock& idle) {
  for (;;) {
    const std::uint32_t left = idle.RemainingMs();
    if (left == 0) return false;
    const int ms = left == net::IdleClock::kNoLimit ? -1 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, ms);
    if (processMessages) processMessages();
    // An error of poll() itself is left to the socket call that follows.
    if (r > 0 || (r < 0 && errno != EINTR)) return true;
  }
}

// The lookup thread writes one byte into a pipe; the pipe stays readable
// from then on.
class PipeDoorbell : public net::Doorbell {
 public:
  PipeDoorbell(Messages processMessages, const std::string& host) : processMessages_(std::move(processMessages)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw Exception("Cannot start the lookup of " + host);
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
  }
  void Ring() override {
    char one = 1;
    (void)!::write(writeEnd_.get(), &one, 1);
  }
  bool Wait(const net::IdleClock& idle) override { return WaitFor(readEnd_.get(), POLLIN, processMessages_, idle); }

 private:
  Messages processMessages_;
  Fd readEnd_, writeEnd_;
};

class PosixConnection : public http::Connection {
 public:
  PosixConnection(int fd, Messages processMessages, std::uint32_t idleMs)
      : fd_(fd), processMessages_(std::move(processMessages)), idleMs_(idleMs) {}

  void SendAll(const char* data, std::size_t size) override {
    net::IdleClock idle(idleMs_);
    while (size > 0) {
      ssize_t n = ::send(fd_.get(), data, size, MSG_NOSIGNAL);
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        idle.Progress();
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(fd_.get(), POLLOUT, processMessages_, idle)) throw Exception("Timed out sending the request");
      } else {
        throw Exception(std::string("Connection lost while sending: ") + std::strerror(errno));
      }
    }
  }

  http::RecvResult Receive(char* buffer, std::size_t size) override {
    net::IdleClock idle(idleMs_);
    for (;;) {
      ssize_t n = ::recv(fd_.get(), buffer, size, 0);
      if (n > 0) return {http::RecvStatus::Data, static_cast<std::size_t>(n)};
      if (n == 0) return {http::RecvStatus::Closed, 0};
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return {http::RecvStatus::Lost, 0};
      if (!WaitFor(fd_.get(), POLLIN, processMessages_, idle)) return {http::RecvStatus::TimedOut, 0};
    }
  }

 private:
  Fd fd_;
  Messages processMessages_;
  std::uint32_t idleMs_;
};

class PosixConnector : public http::Connector {
 public:
  explicit PosixConnector(Messages processMessages) : processMessages_(std::move(processMessages)) {}

  std::unique_ptr<http::Connection> Connect(const std::string& host, std::uint16_t port,
                                            std::uint32_t idleMs) override {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr =
        net::LookUp(host, idleMs, [&] { return std::make_shared<PipeDoorbell>(processMessages_, host); });
    const std::string where = host + ":" + std::to_string(port);

    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.get() < 0) throw Exception(std::string("Cannot create a socket: ") + std::strerror(errno));
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      if (errno != EINPROGRESS && errno != EINTR)
        throw Exception("Cannot connect to " + where + ": " + std::strerror(errno));
      net::IdleClock idle(idleMs);
      if (!WaitFor(s.get(), POLLOUT, processMessages_, idle)) throw Exception("Timed out connecting to " + where);
      int error = 0;
      socklen_t len = sizeof error;
      if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
      if (error != 0) throw Exception("Cannot connect to " + where + ": " + std::strerror(error));
    }
    return std::make_unique<PosixConnection>(s.release(), processMessages_, idleMs);
  }

 private:
  Messages processMessages_;
};

}  // namespace
}  // namespace plat::posix

namespace plat {
std::unique_ptr<http::Connector> CreateSystemConnector(std::function<void()> processMessages) {
  return std::make_unique<posix::PosixConnector>(std::move(processMessages));
}
}  // namespace plat
