// Our HTTP/1.0 client on the socket layer of this build (Winsock or POSIX).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Http.h"

namespace plat {

struct HttpCliOptions {
  // Dispatches the thread's waiting window messages; called whenever the
  // client wakes while it waits. May be empty.
  std::function<void()> processMessages;
  // On Windows, the client waits on its socket and the message queue
  // together; natively there is no queue and it waits on the socket alone.
  // Gives up on a connection that stays silent this long.
  std::uint32_t idleTimeoutMs = 30000;
};

std::unique_ptr<HttpClient> CreateHttpCli(const HttpCliOptions& options);

}  // namespace plat
