// TCP connections on Winsock. A socket reports its events to an event
// object (WSAEventSelect), and a wait covers that event and the thread's
// message queue together, so window messages are dispatched while the
// client waits and the processor sleeps otherwise.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <climits>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Types.h"
#include "lib/http/Connection.h"
#include "platform/win32/Handles.h"

namespace plat::net {
namespace {

void StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw Exception("Winsock is not available");
}

std::string Code(int error) { return "Winsock error " + std::to_string(error); }

struct SocketTraits {
  static SOCKET Empty() { return INVALID_SOCKET; }
  static void Close(SOCKET s) { ::closesocket(s); }
};
using OwnedSocket = win::Owned<SOCKET, SocketTraits>;
// Socket events are kernel events: CloseHandle releases them.
using OwnedEvent = win::UniqueHandle;

// The idle time of one wait, counted from the last progress.
class IdleClock {
 public:
  explicit IdleClock(std::uint32_t ms) : ms_(ms), start_(::GetTickCount64()) {}
  void Progress() { start_ = ::GetTickCount64(); }
  // INFINITE for no limit, 0 once the time is up.
  DWORD RemainingMs() const {
    if (ms_ == 0) return INFINITE;
    ULONGLONG used = ::GetTickCount64() - start_;
    return used >= ms_ ? 0 : static_cast<DWORD>(ms_ - used);
  }

 private:
  std::uint32_t ms_;
  ULONGLONG start_;
};

// Waits until `event` is signalled. False when the idle time ran out.
bool WaitFor(HANDLE event, const WaitSettings& wait, const IdleClock& idle) {
  for (;;) {
    DWORD ms = idle.RemainingMs();
    if (ms == 0) return false;
    DWORD r;
    if (wait.processMessages) {
      // MWMO_INPUTAVAILABLE also wakes for messages that were already in
      // the queue but had been seen by an earlier peek.
      r = ::MsgWaitForMultipleObjectsEx(1, &event, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) wait.processMessages();
    } else {
      // Without a way to dispatch them, waiting for messages would spin.
      r = ::WaitForSingleObject(event, ms);
    }
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_FAILED) return false;
  }
}

// A lookup runs on a helper thread so that the caller can go on dispatching
// messages; the thread signals an event. If the caller gives up, the thread
// finishes alone and the shared state goes with its last owner.
struct Lookup {
  std::mutex mutex;
  bool done = false;
  bool found = false;
  in_addr address{};
  OwnedEvent finished{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

in_addr Resolve(const std::string& host, const WaitSettings& wait) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;

  auto lookup = std::make_shared<Lookup>();
  if (lookup->finished.Get() == nullptr) throw Exception("Cannot start the lookup of " + host);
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
    ::SetEvent(lookup->finished.Get());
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
    if (!WaitFor(lookup->finished.Get(), wait, idle)) throw Exception("Timed out looking up " + host);
  }
}

class WinsockConnection : public Connection {
 public:
  WinsockConnection(SOCKET s, HANDLE event, const WaitSettings& wait) : s_(s), event_(event), wait_(wait) {}

  void SendAll(const char* data, std::size_t size) override {
    IdleClock idle(wait_.idleTimeoutMs);
    while (size > 0) {
      int n = ::send(s_.Get(), data, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        idle.Progress();
        continue;
      }
      int error = ::WSAGetLastError();
      if (error != WSAEWOULDBLOCK) throw Exception("Connection lost while sending: " + Code(error));
      if (!WaitFor(event_.Get(), wait_, idle)) throw Exception("Timed out sending the request");
      Rearm();
    }
  }

  RecvResult Receive(char* buffer, std::size_t size) override {
    IdleClock idle(wait_.idleTimeoutMs);
    for (;;) {
      int n = ::recv(s_.Get(), buffer, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
      if (n > 0) return {RecvStatus::Data, static_cast<std::size_t>(n)};
      if (n == 0) return {RecvStatus::Closed, 0};
      if (::WSAGetLastError() != WSAEWOULDBLOCK) return {RecvStatus::Lost, 0};
      if (!WaitFor(event_.Get(), wait_, idle)) return {RecvStatus::TimedOut, 0};
      Rearm();
    }
  }

 private:
  // Takes the recorded network events, which resets the event object; the
  // socket call that follows tells what happened.
  void Rearm() {
    WSANETWORKEVENTS events;
    ::WSAEnumNetworkEvents(s_.Get(), event_.Get(), &events);
  }

  OwnedSocket s_;
  OwnedEvent event_;
  WaitSettings wait_;
};

}  // namespace

std::unique_ptr<Connection> Connect(const std::string& host, std::uint16_t port,
                                    const WaitSettings& wait) {
  StartWinsock();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = Resolve(host, wait);
  const std::string where = host + ":" + std::to_string(port);

  OwnedSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (s.Get() == INVALID_SOCKET) throw Exception("Cannot create a socket: " + Code(::WSAGetLastError()));
  // Programs that we start must not inherit the connection.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s.Get()), HANDLE_FLAG_INHERIT, 0);
  OwnedEvent event(::WSACreateEvent());
  if (event.Get() == WSA_INVALID_EVENT) {
    event.Release();
    throw Exception("Cannot create a socket event: " + Code(::WSAGetLastError()));
  }
  // This also makes the socket non-blocking.
  if (::WSAEventSelect(s.Get(), event.Get(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
    throw Exception("Cannot watch the socket: " + Code(::WSAGetLastError()));

  if (::connect(s.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK) throw Exception("Cannot connect to " + where + ": " + Code(error));
    IdleClock idle(wait.idleTimeoutMs);
    for (;;) {
      if (!WaitFor(event.Get(), wait, idle)) throw Exception("Timed out connecting to " + where);
      WSANETWORKEVENTS events;
      if (::WSAEnumNetworkEvents(s.Get(), event.Get(), &events) != 0)
        throw Exception("Cannot connect to " + where + ": " + Code(::WSAGetLastError()));
      if (events.lNetworkEvents & FD_CONNECT) {
        if (events.iErrorCode[FD_CONNECT_BIT] != 0)
          throw Exception("Cannot connect to " + where + ": " + Code(events.iErrorCode[FD_CONNECT_BIT]));
        break;
      }
    }
  }
  HANDLE e = event.Release();
  return std::make_unique<WinsockConnection>(s.Release(), e, wait);
}

}  // namespace plat::net
