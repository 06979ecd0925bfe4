// The HTTP client component as the update code sees it.
#pragma once

#include <functional>

#include "platform/Files.h"
#include "platform/Types.h"

namespace plat {

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // The URL of the next Get. A relocation followed inside Get leaves it as
  // the program set it.
  virtual void SetURL(const AnsiString& url) = 0;
  virtual AnsiString URL() const = 0;

  // Every byte of a body goes to this stream; with none set, bytes are
  // dropped. The stream belongs to the caller.
  virtual void SetRcvdStream(OutStream* stream) = 0;
  virtual OutStream* RcvdStream() const = 0;

  // Fetches URL and returns when the transfer is over, dispatching the
  // thread's window messages meanwhile; OnDocBegin and OnDocEnd run inside.
  // Throws Exception when no answer arrives, for a status of 400 or more
  // other than 401 and 407 (after its body), and at once while a transfer
  // is under way.
  virtual void Get() = 0;

  // Raised once for each body, before its first byte is stored.
  std::function<void()> OnDocBegin;
  // Raised once that body is complete, with the receive stream still set.
  std::function<void()> OnDocEnd;
};

}  // namespace plat
