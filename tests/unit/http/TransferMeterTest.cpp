// The transfer limits on made-up times: every step says when it happens,
// in milliseconds after the start of the Get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/Transfer.h"
#include "platform/net/Socket.h"

namespace {

using plat::http::TransferMeter;
using V = TransferMeter::Verdict;

struct Step {
  enum Op { Check, Count, Away, Limit } op;
  std::uint32_t t = 0;     // Check, Limit
  std::uint32_t n = 0;     // bytes (Count), ms (Away), expected limit (Limit)
  V verdict = V::Going;    // Check
};
Step At(std::uint32_t t, V want) { return {Step::Check, t, 0, want}; }
Step Got(std::uint32_t bytes) { return {Step::Count, 0, bytes}; }
Step Away(std::uint32_t ms) { return {Step::Away, 0, ms}; }
Step LimitAt(std::uint32_t t, std::uint32_t want) { return {Step::Limit, t, want}; }

constexpr std::uint32_t kNone = plat::net::kNoWaitLimit;
constexpr plat::TransferLimits kDeadline{1000, 0, 0};
// 1000 bytes/s over 2 s: at least 2000 bytes in every window.
constexpr plat::TransferLimits kFloor{0, 1000, 2000};

struct Case {
  const char* name;
  plat::TransferLimits limits;
  std::vector<Step> steps;
  std::uint32_t start = 5000;
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"no limits", {}, {LimitAt(0, kNone), At(0, V::Going), At(86400000, V::Going), LimitAt(86400000, kNone)}},
      {"deadline", kDeadline,
       {LimitAt(0, 1000), LimitAt(400, 600), At(999, V::Going), LimitAt(999, 1), At(1000, V::PastDeadline),
        LimitAt(1500, 0)}},
      {"bytes do not move the deadline", kDeadline, {Got(100000), At(999, V::Going), At(1000, V::PastDeadline)}},
      {"time in the program's own handlers does not count", kDeadline,
       {At(500, V::Going), Away(5000), At(5999, V::Going), LimitAt(5999, 1), At(6000, V::PastDeadline)}},
      {"window with enough bytes, then one without", kFloor,
       {LimitAt(0, 2000), Got(1500), At(1500, V::Going), Got(500), At(2000, V::Going), LimitAt(2000, 2000),
        Got(1999), At(4000, V::TooSlow)}},
      {"a silent window is too slow", kFloor, {At(1999, V::Going), At(2000, V::TooSlow)}},
      {"bytes that come after a window's end count in the next one", kFloor,
       {Got(1999), At(2000, V::TooSlow)}},
      {"each window is judged alone", kFloor,
       {Got(10000), At(2000, V::Going), At(3999, V::Going), At(4000, V::TooSlow)}},
      {"a slow but steady line: 1200 bytes/s in 100 ms pieces", kFloor, {}},
      {"a window stretched by time in the handlers", kFloor,
       {At(100, V::Going), Away(3000), LimitAt(3100, 1900), At(4999, V::Going), At(5000, V::TooSlow)}},
      {"both bounds: the wait ends at the nearer", {3000, 1000, 2000},
       {LimitAt(0, 2000), Got(2000), At(2500, V::Going), LimitAt(2500, 500), At(3000, V::PastDeadline)}},
      {"the tick count wraps around", {1000, 1000, 500},
       {Got(500), At(500, V::Going), Got(500), At(999, V::Going), At(1000, V::PastDeadline)}, 0xFFFFFE00u},
      {"a floor without a window is off", {0, 1000, 0}, {At(100000, V::Going), LimitAt(100000, kNone)}},
  };
  auto& steady = cases[8].steps;
  for (std::uint32_t t = 0; t < 20000; t += 100) {
    steady.push_back(At(t, V::Going));
    steady.push_back(Got(120));
  }
  return cases;
}

TEST(TransferMeter, Limits) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TransferMeter meter(c.limits, c.start);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.t));
      switch (s.op) {
        case Step::Check:
          EXPECT_EQ(meter.Check(c.start + s.t), s.verdict);
          break;
        case Step::Count:
          meter.Count(s.n);
          break;
        case Step::Away:
          meter.Away(s.n);
          break;
        case Step::Limit:
          EXPECT_EQ(meter.WaitLimitMs(c.start + s.t), s.n);
          break;
      }
    }
  }
}

}  // namespace
