// The idle time of one network wait, counted from the last progress. The
// socket backends of every system share it.
#pragma once

#include <chrono>
#include <cstdint>

namespace net {

class IdleClock {
 public:
  // What RemainingMs gives for a wait without a limit; it is also the
  // value that Windows' waits take for "forever".
  static constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

  // 0 ms: no limit.
  explicit IdleClock(std::uint32_t ms) : ms_(ms), start_(Clock::now()) {}
  void Progress() { start_ = Clock::now(); }

  // Milliseconds left: kNoLimit for no limit, 0 once the time is up.
  std::uint32_t RemainingMs() const {
    if (ms_ == 0) return kNoLimit;
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    return used >= ms_ ? 0 : static_cast<std::uint32_t>(ms_ - used);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::uint32_t ms_;
  Clock::time_point start_;
};

}  // namespace net
