#include "platform/net/NameLookup.h"

#include <mutex>
#include <optional>
#include <thread>

// The system's socket headers, from the backend being built.
#include "SocketApi.h"

#include "platform/Types.h"

namespace net {
namespace {

// What the helper thread and the caller share.
struct Lookup {
  std::mutex mutex;
  bool done = false;
  std::optional<Ipv4> address;
};

std::optional<Ipv4> SystemResolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  const Ipv4 address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return address;
}

}  // namespace

Ipv4 LookUp(const std::string& host, std::uint32_t idleTimeoutMs,
            const std::function<std::shared_ptr<Doorbell>()>& makeBell) {
  in_addr literal{};
  if (::inet_pton(AF_INET, host.c_str(), &literal) == 1) return literal.s_addr;

  std::shared_ptr<Doorbell> bell = makeBell();
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, bell, host] {
    std::optional<Ipv4> address = SystemResolve(host);
    {
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->address = address;
      lookup->done = true;
    }
    bell->Ring();
  }).detach();

  IdleClock idle(idleTimeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lookup->mutex);
      if (lookup->done) {
        if (!lookup->address) throw plat::Exception("Host not found: " + host);
        return *lookup->address;
      }
    }
    if (!bell->Wait(idle)) throw plat::Exception("Timed out looking up " + host);
  }
}

}  // namespace net
