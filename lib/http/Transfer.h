// Bounds on one transfer against a server that answers slowly on purpose,
// and the meter that judges them. No I/O and no clock of its own: the client
// passes the bytes that arrive and its tick count, so tests drive the meter
// with made-up times.
#pragma once

#include <cstddef>
#include <cstdint>

namespace http {

// Every byte received counts (heads too), and the time runs from the start
// of the Get, relocations included. 0 turns a bound off.
struct TransferLimits {
  // The whole Get must be over after this long.
  std::uint32_t deadlineMs = 0;
  // Every window of rateWindowMs, counted from the start, must bring at
  // least minBytesPerSecond on average.
  std::uint32_t minBytesPerSecond = 0;
  std::uint32_t rateWindowMs = 0;
};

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

 private:
  TransferLimits limits_;
  std::uint32_t start_;
  std::uint32_t windowStart_;
  std::uint64_t windowBytes_ = 0;
};

}  // namespace http
