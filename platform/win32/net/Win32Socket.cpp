// TCP connections on Winsock. A socket reports its events to an event
// object (WSAEventSelect), and a wait covers that event and the thread's
// message queue together, so window messages are dispatched while the
// client waits and the processor sleeps otherwise.
#include "platform/win32/net/SocketApi.h"

#include <climits>
#include <memory>

#include "platform/SystemNet.h"
#include "platform/Types.h"
#include "platform/net/IdleClock.h"
#include "platform/net/NameLookup.h"
#include "platform/win32/Handles.h"

namespace plat::win {
namespace {

using Messages = std::function<void()>;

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
using OwnedSocket = Owned<SOCKET, SocketTraits>;
// Socket events are kernel events: CloseHandle releases them.
using OwnedEvent = UniqueHandle;

// Waits until `event` is signalled. False when the idle time ran out.
bool WaitFor(HANDLE event, const Messages& processMessages, const net::IdleClock& idle) {
  for (;;) {
    // kNoLimit is INFINITE.
    const DWORD ms = idle.RemainingMs();
    if (ms == 0) return false;
    DWORD r;
    if (processMessages) {
      // MWMO_INPUTAVAILABLE also wakes for messages that were already in
      // the queue but had been seen by an earlier peek.
      r = ::MsgWaitForMultipleObjectsEx(1, &event, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) processMessages();
    } else {
      // Without a way to dispatch them, waiting for messages would spin.
      r = ::WaitForSingleObject(event, ms);
    }
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_FAILED) return false;
  }
}

// The lookup thread signals a manual-reset event.
class EventDoorbell : public net::Doorbell {
 public:
  EventDoorbell(Messages processMessages, const std::string& host)
      : processMessages_(std::move(processMessages)), finished_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!finished_) throw Exception("Cannot start the lookup of " + host);
  }
  void Ring() override { ::SetEvent(finished_.Get()); }
  bool Wait(const net::IdleClock& idle) override { return WaitFor(finished_.Get(), processMessages_, idle); }

 private:
  Messages processMessages_;
  OwnedEvent finished_;
};

class Win32Connection : public http::Connection {
 public:
  Win32Connection(SOCKET s, HANDLE event, Messages processMessages, std::uint32_t idleMs)
      : s_(s), event_(event), processMessages_(std::move(processMessages)), idleMs_(idleMs) {}

  void SendAll(const char* data, std::size_t size) override {
    net::IdleClock idle(idleMs_);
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
      if (!WaitFor(event_.Get(), processMessages_, idle)) throw Exception("Timed out sending the request");
      Rearm();
    }
  }

  http::RecvResult Receive(char* buffer, std::size_t size) override {
    net::IdleClock idle(idleMs_);
    for (;;) {
      int n = ::recv(s_.Get(), buffer, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
      if (n > 0) return {http::RecvStatus::Data, static_cast<std::size_t>(n)};
      if (n == 0) return {http::RecvStatus::Closed, 0};
      if (::WSAGetLastError() != WSAEWOULDBLOCK) return {http::RecvStatus::Lost, 0};
      if (!WaitFor(event_.Get(), processMessages_, idle)) return {http::RecvStatus::TimedOut, 0};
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
  Messages processMessages_;
  std::uint32_t idleMs_;
};

class Win32Connector : public http::Connector {
 public:
  explicit Win32Connector(Messages processMessages) : processMessages_(std::move(processMessages)) {}

  std::unique_ptr<http::Connection> Connect(const std::string& host, std::uint16_t port,
                                            std::uint32_t idleMs) override {
    StartWinsock();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr =
        net::LookUp(host, idleMs, [&] { return std::make_shared<EventDoorbell>(processMessages_, host); });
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
      net::IdleClock idle(idleMs);
      for (;;) {
        if (!WaitFor(event.Get(), processMessages_, idle)) throw Exception("Timed out connecting to " + where);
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
    return std::make_unique<Win32Connection>(s.Release(), e, processMessages_, idleMs);
  }

 private:
  Messages processMessages_;
};

}  // namespace
}  // namespace plat::win

namespace plat {
std::unique_ptr<http::Connector> CreateSystemConnector(std::function<void()> processMessages) {
  return std::make_unique<win::Win32Connector>(std::move(processMessages));
}
}  // namespace plat
