// Judging one transfer against its TransferLimits. No I/O and no clock of
// its own: the client passes the bytes that arrive and its tick count, so
// tests drive it with made-up times.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Http.h"

namespace plat::http {

class TransferMeter {
 public:
  enum class Verdict { Going, PastDeadline, TooSlow };

  // `start` and every `now` are millisecond ticks of one clock; only their
  // differences count, so a wrap-around of the 32-bit tick does no harm.
  TransferMeter(const TransferLimits& limits, std::uint32_t start);

  // The verdict at `now`. Closes the rate windows that have ended by then;
  // a window that brought too few bytes makes the transfer too slow.
  Verdict Check(std::uint32_t now);
  // Bytes that arrived at `now`, counted after Check(now).
  void Count(std::size_t bytes) { windowBytes_ += bytes; }
  // Time the caller spent in the program's own message handlers (a menu or
  // a box can hold it for long). The server is not read meanwhile, so that
  // time counts against neither bound.
  void Away(std::uint32_t ms);
  // How long a wait that starts at `now` may last before the next Check is
  // due: the deadline or the end of the current window.
  // net::kNoWaitLimit (0xFFFFFFFF) when neither bound is set.
  std::uint32_t WaitLimitMs(std::uint32_t now) const;

 private:
  bool RateBound() const { return limits_.minBytesPerSecond != 0 && limits_.rateWindowMs != 0; }

  TransferLimits limits_;
  std::uint32_t start_;
  std::uint32_t windowStart_;
  std::uint64_t windowBytes_ = 0;
};

}  // namespace plat::http
