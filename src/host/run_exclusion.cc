#include "host/run_exclusion.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <tuple>
#include <vector>

#include "host/changed_during_the_run.h"
#include "host/held_by_another_run.h"
#include "host/one_name.h"
#include "platform/stop_signal.h"

namespace kelbry {

bool RunExclusion::Holds(const FileId& dir) const {
  return std::ranges::any_of(locked_, [&dir](const Locked& held) { return held.dir == dir; });
}

namespace {

bool Before(const FileId& a, const FileId& b) {
  return std::tie(a.volume, a.low, a.high) < std::tie(b.volume, b.low, b.high);
}

// Whether a lock went through. A file system without locks for a directory
// has no runs to exclude there either.
bool LockWent(int error, const Why& why) {
  return error == dos::kOk || why.cause == Cause::kUnsupported;
}

}  // namespace

int RunExclusion::Lock(Locked& locked, const std::function<void()>& waiting, bool& noticed,
                       Why& why, bool& too_long) {
  const auto since = clock_.Now();
  for (;;) {
    const int error = adapter_.LockAgainstOtherRuns(locked.target, *locked.lock, false, why);
    if (LockWent(error, why)) return dos::kOk;
    if (why.refusal != Refusal::kHeldByAnotherRun) return error;
    if (clock_.Now() - since >= kOtherRunLimit) {
      too_long = true;
      return error;
    }
    if (!noticed && waiting) waiting();
    noticed = true;
    // Polled, so that a stop signal ends the wait as it ends a pause.
    clock_.Sleep(kOtherRunPoll);
    CheckStopSignal();
  }
}

int RunExclusion::Exclude(const Where& target, const std::function<void()>& waiting,
                          const Kept& kept, Why& why, bool& too_long, Where& held) {
  too_long = false;
  Locked next{nullptr, {}, target};
  if (int error = adapter_.OpenDirectoryToLock(target, next.lock, next.dir, why)) return error;
  // A second lock of our own would wait for the first.
  if (Holds(next.dir)) return dos::kOk;
  const auto after_next = [&next](const Locked& l) { return Before(next.dir, l.dir); };
  // Never a wait while one after it is held: unless it is free at once,
  // those are let go for the wait.
  std::vector<Locked> later;
  if (std::ranges::any_of(locked_, after_next)) {
    const int error = adapter_.LockAgainstOtherRuns(target, *next.lock, false, why);
    if (LockWent(error, why)) {
      locked_.push_back(std::move(next));
      TakeAwayLeftovers(target, kept);
      return dos::kOk;
    }
    if (why.refusal != Refusal::kHeldByAnotherRun) return error;
    const auto after = std::partition(locked_.begin(), locked_.end(), std::not_fn(after_next));
    later.assign(std::make_move_iterator(after), std::make_move_iterator(locked_.end()));
    locked_.erase(after, locked_.end());
    for (Locked& l : later) l.lock.reset();
    std::ranges::sort(later, [](const Locked& a, const Locked& b) { return Before(a.dir, b.dir); });
  }
  bool noticed = false;
  if (int error = Lock(next, waiting, noticed, why, too_long)) {
    held = target;
    return error;
  }
  locked_.push_back(std::move(next));
  TakeAwayLeftovers(target, kept);
  // Locked again in order; the directory must be the one let go. Its
  // leftovers went when it was first locked, and the run's own files there
  // stay.
  for (Locked& again : later) {
    FileId dir;
    if (int error = adapter_.OpenDirectoryToLock(again.target, again.lock, dir, why)) return error;
    if (!(dir == again.dir)) {
      why = {again.target.path, std::string(kChangedDuringTheRun)};
      return dos::kAccessDenied;
    }
    if (int error = Lock(again, waiting, noticed, why, too_long)) {
      held = again.target;
      return error;
    }
    locked_.push_back(std::move(again));
  }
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
