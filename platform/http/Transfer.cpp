#include "platform/http/Transfer.h"

#include <algorithm>

#include "platform/net/Socket.h"

namespace plat::http {

TransferMeter::TransferMeter(const TransferLimits& limits, std::uint32_t start)
    : limits_(limits), start_(start), windowStart_(start) {}

TransferMeter::Verdict TransferMeter::Check(std::uint32_t now) {
  if (limits_.deadlineMs != 0 && now - start_ >= limits_.deadlineMs) return Verdict::PastDeadline;
  if (!RateBound()) return Verdict::Going;
  const std::uint64_t needed =
      std::uint64_t{limits_.minBytesPerSecond} * limits_.rateWindowMs / 1000;
  while (now - windowStart_ >= limits_.rateWindowMs) {
    if (windowBytes_ < needed) return Verdict::TooSlow;
    windowStart_ += limits_.rateWindowMs;
    windowBytes_ = 0;
  }
  return Verdict::Going;
}

void TransferMeter::Away(std::uint32_t ms) {
  start_ += ms;
  windowStart_ += ms;
}

std::uint32_t TransferMeter::WaitLimitMs(std::uint32_t now) const {
  std::uint32_t limit = net::kNoWaitLimit;
  auto until = [now](std::uint32_t from, std::uint32_t span) {
    const std::uint32_t used = now - from;
    return used >= span ? 0u : span - used;
  };
  if (limits_.deadlineMs != 0) limit = std::min(limit, until(start_, limits_.deadlineMs));
  if (RateBound()) limit = std::min(limit, until(windowStart_, limits_.rateWindowMs));
  return limit;
}

}  // namespace plat::http
