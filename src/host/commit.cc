#include "host/commit.h"

#include <algorithm>

#include "platform/stop_signal.h"

namespace kelbry {
namespace {

inline constexpr std::string_view kHeldOpen = "held open by another program, not replaced";

// A file another program holds is mostly let go in a moment: a put-back or
// a removal of it is tried again, a while, before it is told.
bool WorthAnotherTry(Cause cause) {
  return cause == Cause::kInUse || cause == Cause::kDeletePending;
}

template <typename Try>
int TriedAWhile(Clock& clock, Why& why, Try once) {
  for (int tries = 1;; ++tries) {
    why = {};
    const int error = once(why);
    if (error == dos::kOk || !WorthAnotherTry(why.cause) || tries == kPutBackTries) return error;
    clock.SleepThroughStops(kPutBackPause);
  }
}

class Commit {
 public:
  Commit(FileAdapter& adapter, Clock& clock, std::span<const CommitItem> items)
      : adapter_(adapter), clock_(clock), items_(items) {
    outcome_.held_by_other = items.size();
  }

  CommitOutcome Run() {
    for (CommitStep step = CommitStep::kSyncing; step != CommitStep::kDone;) step = Next(step);
    const bool any_placed = std::ranges::any_of(
        items_, [](const CommitItem& item) { return item.staged->placed; });
    const bool not_put_back = std::ranges::any_of(
        outcome_.left, [](const FileLeft& left) { return left.not_put_back; });
    outcome_.pair = !any_placed            ? PairLeft::kOld
                    : not_put_back         ? PairLeft::kMixed
                    : outcome_.left.empty() ? PairLeft::kNew
                                            : PairLeft::kNewWithFilesLeft;
    // The old pair stands again: a stop signal held since ends the run.
    if (outcome_.pair == PairLeft::kOld && passed_) ReturnBeforePointOfNoReturn();
    return std::move(outcome_);
  }

 private:
  CommitStep Next(CommitStep step) {
    switch (step) {
      case CommitStep::kSyncing: return Sync();
      case CommitStep::kPlacing: return Place();
      case CommitStep::kPuttingBack: return PutBack();
      case CommitStep::kDroppingOld: return DropOld();
      case CommitStep::kSyncingDirectories: return SyncDirectories();
      case CommitStep::kDone: break;
    }
    return CommitStep::kDone;
  }

  void Fail(int error, std::size_t item, Why why) {
    outcome_.error = error;
    outcome_.failing = item;
    outcome_.why = std::move(why);
  }

  CommitStep Sync() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      Why why;
      if (int error = adapter_.Sync(*items_[i].staged, why)) {
        Fail(error, i, std::move(why));
        return CommitStep::kDone;
      }
    }
    // Nothing may end the run between the placings, and one that fails
    // puts back those before it: both listings or neither are new.
    HoldStopSignals(true);
    // A stop signal that came before ends the run here, the old listings
    // standing; one from here on is held until the run's end.
    if (StopSignal() != 0) HoldStopSignals(false);
    PassPointOfNoReturn();
    passed_ = true;
    return CommitStep::kPlacing;
  }

  CommitStep Place() {
    for (; placed_ < items_.size(); ++placed_) {
      Why why;
      if (int error = adapter_.Place(*items_[placed_].staged, why)) {
        // Another program that holds the old file keeps the new one out.
        if (why.cause == Cause::kInUse) {
          outcome_.held_by_other = placed_;
          why.reason = kHeldOpen;
        }
        Fail(error, placed_, std::move(why));
        // Left half done, it is put back with those before it.
        if (items_[placed_].staged->placed) ++placed_;
        return CommitStep::kPuttingBack;
      }
    }
    return CommitStep::kDroppingOld;
  }

  CommitStep PutBack() {
    while (placed_ > 0) {
      --placed_;
      Why why;
      Staged& staged = *items_[placed_].staged;
      if (TriedAWhile(clock_, why, [&](Why& w) { return adapter_.Undo(staged, w); }) != dos::kOk) {
        outcome_.left.push_back({placed_, dos::kAccessDenied, std::move(why), true});
      }
    }
    return CommitStep::kDroppingOld;
  }

  CommitStep DropOld() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      Why why;
      Staged& staged = *items_[i].staged;
      if (int error = TriedAWhile(clock_, why, [&](Why& w) { return adapter_.DropOld(staged, w); })) {
        outcome_.left.push_back({i, error, std::move(why), false});
      }
    }
    HoldStopSignals(false);
    return CommitStep::kSyncingDirectories;
  }

  // Each directory a placed one is in, once (both listings mostly share
  // one); some file systems cannot sync a directory, and the renames stand
  // anyway.
  CommitStep SyncDirectories() {
    std::vector<FileId> synced;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const CommitItem& item = items_[i];
      if (!item.staged->placed || std::ranges::find(synced, item.dir) != synced.end()) continue;
      synced.push_back(item.dir);
      Why why;
      if (int error = adapter_.SyncDirectory(*item.staged, why);
          error != dos::kOk && why.cause != Cause::kUnsupported && outcome_.error == dos::kOk) {
        Fail(error, i, std::move(why));
      }
    }
    return CommitStep::kDone;
  }

  FileAdapter& adapter_;
  Clock& clock_;
  std::span<const CommitItem> items_;
  CommitOutcome outcome_;
  std::size_t placed_ = 0;
  bool passed_ = false;
};

}  // namespace

CommitOutcome CommitReplacements(FileAdapter& adapter, Clock& clock,
                                 std::span<const CommitItem> items) {
  return Commit(adapter, clock, items).Run();
}

}  // namespace kelbry
