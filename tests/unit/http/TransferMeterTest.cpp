// The transfer limits on made-up times: every step says when it happens,
// in milliseconds after the start of the Get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/http/Transfer.h"

namespace {

using http::TransferMeter;
using V = TransferMeter::Verdict;

struct Step {
  bool check;              // a Check at t, else bytes that arrive
  std::uint32_t t = 0;
  std::uint32_t bytes = 0;
  V verdict = V::Going;
};
Step At(std::uint32_t t, V want) { return {true, t, 0, want}; }
Step Got(std::uint32_t bytes) { return {false, 0, bytes}; }

constexpr http::TransferLimits kDeadline{1000, 0, 0};
// 1000 bytes/s over 2 s: at least 2000 bytes in every window.
constexpr http::TransferLimits kFloor{0, 1000, 2000};

struct Case {
  const char* name;
  http::TransferLimits limits;
  std::vector<Step> steps;
  std::uint32_t start = 5000;
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"no limits", {}, {At(0, V::Going), Got(0), At(86400000, V::Going)}},
      {"deadline", kDeadline, {At(999, V::Going), At(1000, V::PastDeadline), At(1500, V::PastDeadline)}},
      {"bytes do not move the deadline", kDeadline, {Got(100000), At(999, V::Going), At(1000, V::PastDeadline)}},
      {"window with enough bytes, then one without", kFloor,
       {Got(1500), At(1500, V::Going), Got(500), At(2000, V::Going), Got(1999), At(4000, V::TooSlow)}},
      {"a silent window is too slow", kFloor, {At(1999, V::Going), At(2000, V::TooSlow)}},
      {"bytes that come after a window's end count in the next one", kFloor, {Got(1999), At(2000, V::TooSlow)}},
      {"each window is judged alone", kFloor,
       {Got(10000), At(2000, V::Going), At(3999, V::Going), At(4000, V::TooSlow)}},
      {"a check late by windows judges each of them", kFloor, {Got(5000), At(4000, V::TooSlow)}},
      {"a slow but steady line: 1200 bytes/s in 100 ms pieces", kFloor, {}},
      {"both bounds", {3000, 1000, 2000}, {Got(2000), At(2500, V::Going), At(3000, V::PastDeadline)}},
      {"the tick count wraps around", {1000, 1000, 500},
       {Got(500), At(500, V::Going), Got(500), At(999, V::Going), At(1000, V::PastDeadline)}, 0xFFFFFE00u},
      {"a floor without a window is off", {0, 1000, 0}, {At(100000, V::Going)}},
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
      if (s.check) {
        EXPECT_EQ(meter.Check(c.start + s.t), s.verdict);
      } else {
        meter.Count(s.bytes);
      }
    }
  }
}

}  // namespace
