// The single-instance guard's next step, one line per case.
#include <gtest/gtest.h>

#include "app/GuardStep.h"

namespace {

using app::GuardStep;

TEST(GuardStep, FromWhatTheGuardSees) {
  constexpr int kLast = app::kStaleAtomDeletes;
  struct Case {
    const char* name;
    bool atomFound;
    bool lifeHeld;
    int referencesDropped;
    GuardStep step;
  } cases[] = {
      {"no atom", false, false, 0, GuardStep::Take},
      {"an atom of a running instance", true, true, 0, GuardStep::Refuse},
      {"a dead instance's atom", true, false, 0, GuardStep::DropStale},
      {"still there after some deletes", true, false, 1, GuardStep::DropStale},
      {"still there before the last delete", true, false, kLast - 1, GuardStep::DropStale},
      {"gone after the deletes", false, false, 2, GuardStep::Take},
      {"still there after every delete: shared", true, false, kLast, GuardStep::Take},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::DecideGuardStep({c.atomFound, c.lifeHeld, c.referencesDropped}), c.step) << c.name;
  }
}

}  // namespace
