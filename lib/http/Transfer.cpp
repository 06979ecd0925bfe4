/*
 * Judges a transfer's total time first, then its bytes window by window.
 */
#include "lib/http/Transfer.h"

namespace http {

TransferMeter::TransferMeter(const TransferLimits& limits, std::uint32_t start)
    : limits_(limits), start_(start), windowStart_(start) {}

TransferMeter::Verdict TransferMeter::Check(std::uint32_t now) {
  if (limits_.deadlineMs != 0 && now - start_ >= limits_.deadlineMs) return Verdict::PastDeadline;
  if (limits_.minBytesPerSecond == 0 || limits_.rateWindowMs == 0) return Verdict::Going;
  const std::uint64_t needed = std::uint64_t{limits_.minBytesPerSecond} * limits_.rateWindowMs / 1000;
  // One late call may close several windows; the first takes all counted bytes, so the next has
  // none and fails if needed is above 0.
  while (now - windowStart_ >= limits_.rateWindowMs) {
    if (windowBytes_ < needed) return Verdict::TooSlow;
    windowStart_ += limits_.rateWindowMs;
    windowBytes_ = 0;
  }
  return Verdict::Going;
}

}  // namespace http
