// TCP connections of the build's system (Winsock or POSIX) for the HTTP
// client.
#pragma once

#include <functional>
#include <memory>

#include "lib/http/Connection.h"

namespace plat {

// `processMessages` dispatches the thread's waiting window messages; every
// wait calls it when it wakes, and on Windows a wait also wakes for each
// message that arrives in the thread's queue. May be empty.
std::unique_ptr<http::Connector> CreateSystemConnector(std::function<void()> processMessages);

}  // namespace plat
