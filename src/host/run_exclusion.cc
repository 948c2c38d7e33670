#include "host/run_exclusion.h"

#include <algorithm>

#include "host/held_by_another_run.h"
#include "host/one_name.h"
#include "platform/stop_signal.h"

namespace kelbry {

bool RunExclusion::Holds(const FileId& dir) const {
  return std::ranges::any_of(locked_, [&dir](const Locked& held) { return held.dir == dir; });
}

int RunExclusion::Exclude(const Where& target, const std::function<void()>& waiting,
                          const Kept& kept, Why& why, bool& too_long) {
  too_long = false;
  std::unique_ptr<Hold> lock;
  FileId dir;
  if (int error = adapter_.OpenDirectoryToLock(target, lock, dir, why)) return error;
  // A second lock of our own would wait for the first.
  if (Holds(dir)) return dos::kOk;
  const auto since = clock_.Now();
  for (bool noticed = false;; noticed = true) {
    const int error = adapter_.LockAgainstOtherRuns(target, *lock, false, why);
    // A file system without locks for a directory has no runs to exclude
    // there either.
    if (error == dos::kOk || why.cause == Cause::kUnsupported) break;
    if (why.refusal != Refusal::kHeldByAnotherRun) return error;
    if (clock_.Now() - since >= kOtherRunLimit) {
      too_long = true;
      return error;
    }
    if (!noticed && waiting) waiting();
    // Polled, so that a stop signal ends the wait as it ends a pause.
    clock_.Sleep(kOtherRunPoll);
    CheckStopSignal();
  }
  locked_.push_back({std::move(lock), dir});
  TakeAwayLeftovers(target, kept);
  return dos::kOk;
}

// The run's own file, still the one looked at: the run's user's, a
// group's of the run's user (an administrator's files are the group's),
// or of a volume that keeps no owners and so has none to tell.
bool RunExclusion::RunsOwn(const Where& entry, const EntryLook& look) {
  Owner owner = Owner::kOther;
  FileId id;
  Why ignored;
  return adapter_.OwnerOf(entry, owner, id, ignored) == dos::kOk && id == look.id &&
         owner != Owner::kOther;
}

// Entries of the exact form of the temporary names, regular files of one
// name and of the run's user, none another run holds.
void RunExclusion::TakeAwayLeftovers(const Where& target, const Kept& kept) {
  std::vector<Where> entries;
  adapter_.EntriesBeside(target, entries);
  for (const Where& entry : entries) {
    if (!IsTemporaryName(entry.name)) continue;
    Why ignored;
    EntryLook look;
    if (adapter_.Look(entry, false, dos::IoOp::kRemove, look, ignored) != dos::kOk) continue;
    if (!OneName(look) || kept(entry, look)) continue;
    if (!RunsOwn(entry, look) || HeldByAnotherRun(adapter_, entry, look)) continue;
    // One that cannot go stays for a later run; it harms nothing.
    adapter_.Remove(entry, look, dos::IoOp::kRemove, ignored);
  }
}

}  // namespace kelbry
