// The HTTP client component as the update code uses it: HTTP/1.0 GET with
// relocations, one connection per request, over a Connector.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lib/http/Answer.h"
#include "lib/http/Connection.h"
#include "lib/http/Url.h"
#include "platform/Files.h"
#include "platform/Types.h"

namespace http {

class Client {
 public:
  // Gives up on a connection that stays silent this long.
  static constexpr std::uint32_t kIdleTimeoutMs = 30000;

  explicit Client(Connector& connector, std::uint32_t idleTimeoutMs = kIdleTimeoutMs);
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
  // more other than 401 and 407 (after its body), and at once while a
  // transfer is under way.
  void Get();

  // Raised once for each body, before its first byte is stored. An answer
  // without a byte of body raises neither event.
  std::function<void()> OnDocBegin;
  // Raised once that body is complete (or cut short), with the receive
  // stream still set.
  std::function<void()> OnDocEnd;

 private:
  struct Delivery;
  // One request and its answer; the body goes to the caller.
  AnswerHead Fetch(const Url& target);

  Connector& connector_;
  std::uint32_t idleTimeoutMs_;
  std::vector<char> buffer_;
  plat::AnsiString url_;
  plat::OutStream* stream_ = nullptr;
  bool busy_ = false;
};

}  // namespace http
