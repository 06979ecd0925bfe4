// What the single-instance guard does next, worked out from what it sees of
// the instance atom: take it, refuse the start, or first clear a dead
// instance's leftover.
#pragma once

namespace app {

// Deletes of a stale atom before giving up; each one drops one reference.
inline constexpr int kStaleAtomDeletes = 64;

// What the guard has seen, under its lock.
struct GuardSight {
  bool atomFound = false;
  // A running instance holds its life mark beside the atom; the mark goes
  // with the process, the atom outlives a crashed one.
  bool lifeHeld = false;
  // References of a stale atom deleted so far.
  int referencesDropped = 0;
};

enum class GuardStep {
  Take,        // add the atom, hold the life mark: this instance runs
  Refuse,      // another instance runs
  DropStale,   // delete one reference of the stale atom, then look again
};

GuardStep DecideGuardStep(const GuardSight& seen);

}  // namespace app
