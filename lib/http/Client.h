// The HTTP client component as the update code uses it: HTTP/1.0 GET with
// relocations, one connection per request, over a Connector.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lib/http/Answer.h"
#include "lib/http/Connection.h"
#include "lib/http/Transfer.h"
#include "lib/http/Url.h"
#include "platform/Files.h"
#include "platform/Types.h"

namespace http {

class Client {
 public:
  // Gives up on a connection that stays silent this long.
  static constexpr std::uint32_t kIdleTimeoutMs = 30000;

  // `tickCount` is the millisecond clock that TransferLimits are measured
  // with; empty: the system's steady clock.
  explicit Client(Connector& connector, std::uint32_t idleTimeoutMs = kIdleTimeoutMs,
                  std::function<std::uint32_t()> tickCount = {});
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The URL of the next Get. A relocation followed inside Get leaves it as
  // the program set it.
  void SetURL(const plat::AnsiString& url) { url_ = url; }
  const plat::AnsiString& URL() const { return url_; }

  // Every byte of a body goes to this stream; with none set, bytes are
  // dropped. The stream belongs to the caller.
  void SetRcvdStream(plat::OutStream* stream) { stream_ = stream; }
  plat::OutStream* RcvdStream() const { return stream_; }

  // Fetches URL and returns when the transfer is over, dispatching the
  // thread's window messages meanwhile; OnDocBegin and OnDocEnd run inside.
  // Throws plat::Exception when no answer arrives, for a status of 400 or
  // more other than 401 and 407 (after its body), past a limit of SetLimits
  // (after OnDocEnd of a body under way), and at once while a transfer is
  // under way.
  void Get();

  // The limits of the following Gets. They are judged at every receive, so
  // a transfer ends at the latest one idle time after it passes one; a
  // server that stays silent is the idle time-out's.
  void SetLimits(const TransferLimits& limits) { limits_ = limits; }

  // Ends the transfer under way as soon as the running event handler
  // returns: Get then returns without reading another byte or following a
  // relocation. Does nothing when no transfer runs.
  void Abort() { aborted_ = busy_; }

  // Whether a Get is under way (the caller may be running inside it).
  bool Busy() const { return busy_; }

  // Raised once for the body of the transfer's final answer, before its
  // first byte is stored: the answer that Get returns on, whatever its
  // status. A relocation that Get follows delivers no body, so its bytes
  // never reach the stream. An answer without a byte of body raises
  // neither event.
  std::function<void()> OnDocBegin;
  // Raised once that body is complete (or cut short), with the receive
  // stream still set.
  std::function<void()> OnDocEnd;

 private:
  struct Delivery;
  // One request and its answer; the body goes to the caller.
  AnswerHead Fetch(const Url& target);
  // Throws once the transfer is past one of its limits.
  void Judge(TransferMeter& meter);

  Connector& connector_;
  std::uint32_t idleTimeoutMs_;
  std::vector<char> buffer_;
  plat::AnsiString url_;
  plat::OutStream* stream_ = nullptr;
  std::function<std::uint32_t()> tick_;
  TransferLimits limits_;
  TransferMeter* meter_ = nullptr;  // during a Get
  bool busy_ = false;
  bool aborted_ = false;
};

}  // namespace http
