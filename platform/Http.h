// The HTTP client component as the update code sees it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Files.h"
#include "platform/Types.h"

namespace plat {

// Bounds on one Get against a server that answers slowly on purpose. Every
// byte received counts (heads too), and the time runs from the start of the
// Get, relocations included. 0 turns a bound off.
struct TransferLimits {
  // The whole Get must be over after this long.
  std::uint32_t deadlineMs = 0;
  // Every window of rateWindowMs, counted from the start, must bring at
  // least minBytesPerSecond on average.
  std::uint32_t minBytesPerSecond = 0;
  std::uint32_t rateWindowMs = 0;
};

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
  // other than 401 and 407 (after its body), past a limit of SetLimits
  // (after OnDocEnd of a body under way), and at once while a transfer is
  // under way.
  virtual void Get() = 0;

  // The limits of the following Gets.
  virtual void SetLimits(const TransferLimits& limits) = 0;

  // Ends the transfer under way as soon as the running event handler
  // returns: Get then returns without reading another byte or following a
  // relocation. Does nothing when no transfer runs.
  virtual void Abort() = 0;

  // Raised once for each body, before its first byte is stored.
  std::function<void()> OnDocBegin;
  // Raised once that body is complete, with the receive stream still set.
  std::function<void()> OnDocEnd;
};

}  // namespace plat
