#include "app/GuardStep.h"

namespace app {

GuardStep DecideGuardStep(const GuardSight& seen) {
  if (!seen.atomFound) return GuardStep::Take;
  if (seen.lifeHeld) return GuardStep::Refuse;
  // Left by an instance that crashed or was killed: each reference it
  // added goes, then the mark is taken over. An atom that has more
  // references than that is shared all the same rather than blocking every
  // start until the user signs out.
  return seen.referencesDropped < kStaleAtomDeletes ? GuardStep::DropStale : GuardStep::Take;
}

}  // namespace app
