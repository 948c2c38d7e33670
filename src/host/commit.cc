#include "host/commit.h"

#include <algorithm>

#include "host/changed_during_the_run.h"
#include "platform/files.h"
#include "platform/run_ended.h"
#include "platform/stop_signal.h"

namespace kelbry {
namespace {

using State = ReplacementState;

inline constexpr std::string_view kHeldOpen = "held open by another program, not replaced";

enum class CommitStep : std::uint8_t {
  kSyncing,
  kPlacing,
  kPuttingBack,
  kDroppingOld,
  kSyncingDirectories,
  kDone,
};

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
  Commit(FileAdapter& adapter, Clock& clock, std::span<Replacing* const> items)
      : adapter_(adapter), clock_(clock), items_(items) {
    outcome_.held_by_other = items.size();
  }

  CommitOutcome Run() {
    for (CommitStep step = CommitStep::kSyncing; step != CommitStep::kDone;) step = Next(step);
    const bool any_placed =
        std::ranges::any_of(items_, [](const Replacing* item) { return item->Placed(); });
    const bool not_put_back = std::ranges::any_of(
        outcome_.left, [](const FileLeft& left) { return left.not_put_back; });
    outcome_.pair = !any_placed             ? PairLeft::kOld
                    : not_put_back          ? PairLeft::kMixed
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

  // A failure at a listing's place is told of the listing.
  static int At(const Replacing& r, int error, Why& why) {
    why.path = r.path;
    return error;
  }
  static int Changed(const Replacing& r, Why& why) {
    why = {r.path, std::string(kChangedDuringTheRun)};
    return dos::kAccessDenied;
  }
  // Whether what stands at `name`, `now`, is the old file judged, a
  // regular file.
  bool IsTheOld(const Replacing& r, const std::string& name, EntryLook& now) {
    Why ignored;
    return adapter_.LookIn(*r.dir, name, now, ignored) == dos::kOk &&
           now.kind == EntryKind::kFile && now.id == r.old.id;
  }
  bool IsTheOld(const Replacing& r, const std::string& name) {
    EntryLook now;
    return IsTheOld(r, name, now);
  }

  CommitStep Sync() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      Replacing& r = *items_[i];
      Why why;
      int error = adapter_.SyncFile(*r.file, why);
      if (error == dos::kOk && r.beside.empty()) {
        error = UnderAFreeName(adapter_, clock_, r.beside, why, [&](std::string_view name, Why& w) {
          return adapter_.NameIn(*r.dir, *r.file, name, w);
        });
        if (error != dos::kOk) r.beside.clear();
      }
      if (error != dos::kOk) {
        Fail(At(r, error, why), i, std::move(why));
        return CommitStep::kDone;
      }
      r.state = State::kSynced;
    }
    // Nothing may end the run between the placings, and one that fails
    // puts back those before it: both listings or neither are new.
    HoldStopSignals(true);
    // A stop signal that came before ends the run here, the old listings
    // standing; one from here on is held until the run's end.
    if (StopSignal() != 0) {
      HoldStopSignals(false);
      EndForStopSignal();
    }
    return CommitStep::kPlacing;
  }

  // Keeps the old file of `r` and puts the new one in its place: swapped
  // where the system can, else in its one call for it, else linked aside
  // and renamed over, else moved aside first. What is kept must be the
  // file judged, or the placing is undone.
  int PlaceOne(Replacing& r, Why& why) {
    int error = dos::kOk;
    if (!r.old.exists()) {
      EntryLook now;
      if ((error = adapter_.LookIn(*r.dir, r.name, now, why))) return At(r, error, why);
      if (now.exists()) return Changed(r, why);
      if ((error = adapter_.RenameIn(*r.dir, r.beside, r.name, why))) return At(r, error, why);
      r.state = State::kPlaced;
      return dos::kOk;
    }
    error = adapter_.SwapIn(*r.dir, r.beside, r.name, why);
    if (error == dos::kOk) {
      r.kept = KeptBy::kSwap;
      r.aside = std::move(r.beside);
      r.beside.clear();
      r.state = State::kPlaced;
      return IsTheOld(r, r.aside) ? dos::kOk : Changed(r, why);
    }
    if (why.cause == Cause::kMissing) return Changed(r, why);
    if (why.cause != Cause::kUnsupported) return At(r, error, why);

    std::string aside;
    error = UnderAFreeName(adapter_, clock_, aside, why, [&](std::string_view name, Why& w) {
      return adapter_.ReplaceKeepingIn(*r.dir, r.beside, r.name, name, w);
    });
    if (error == dos::kOk || why.cause != Cause::kUnsupported) {
      const bool kept = !aside.empty() && IsTheOld(r, aside);
      if (kept || error == dos::kOk) {
        r.kept = KeptBy::kReplace;
        r.aside = aside;
      }
      if (error != dos::kOk) {
        // Left half done, the old file aside: put back with those before.
        if (kept) r.state = State::kOldKept;
        return why.cause == Cause::kMissing ? Changed(r, why) : At(r, error, why);
      }
      r.beside.clear();
      r.state = State::kPlaced;
      return kept ? dos::kOk : Changed(r, why);
    }

    error = UnderAFreeName(adapter_, clock_, aside, why, [&](std::string_view name, Why& w) {
      return adapter_.LinkIn(*r.dir, r.name, name, w);
    });
    r.kept = KeptBy::kLink;
    if (error != dos::kOk && why.cause == Cause::kUnsupported) {
      // No hard links here: moved aside, the name empty for a moment.
      aside = DrawTemporaryName(adapter_, clock_);
      error = adapter_.RenameIn(*r.dir, r.name, aside, why);
      r.kept = KeptBy::kMove;
    }
    if (error != dos::kOk) {
      r.kept = KeptBy::kNothing;
      return why.cause == Cause::kMissing ? Changed(r, why) : At(r, error, why);
    }
    r.aside = aside;
    r.state = State::kOldKept;
    EntryLook now;
    if (!IsTheOld(r, r.aside, now)) {
      // Not the file judged: a second name of it goes again.
      Why ignored;
      if (r.kept == KeptBy::kLink && now.exists() &&
          adapter_.RemoveIn(*r.dir, r.aside, now.id, ignored) == dos::kOk) {
        r.kept = KeptBy::kNothing;
        r.aside.clear();
        r.state = State::kSynced;
      }
      return Changed(r, why);
    }
    if ((error = adapter_.RenameIn(*r.dir, r.beside, r.name, why))) return At(r, error, why);
    r.beside.clear();
    r.state = State::kPlaced;
    return dos::kOk;
  }

  // Puts the old file of `r` back in its place, or takes the new one out
  // where there was none.
  int PutBackOne(Replacing& r, Why& why) {
    const bool placed = r.state == State::kPlaced;
    const auto tried = [&](auto verb) { return TriedAWhile(clock_, why, verb); };
    int error = dos::kOk;
    switch (r.kept) {
      case KeptBy::kNothing:
        if (!placed) return dos::kOk;
        error = tried([&](Why& w) { return adapter_.RenameIn(*r.dir, r.name, r.beside, w); });
        break;
      case KeptBy::kSwap:
        error = tried([&](Why& w) { return adapter_.SwapIn(*r.dir, r.aside, r.name, w); });
        if (error == dos::kOk) r.beside = std::move(r.aside);
        break;
      case KeptBy::kLink:
        if (!placed) {
          // The old file still in its place: its second name goes.
          error = tried([&](Why& w) { return adapter_.RemoveIn(*r.dir, r.aside, r.old.id, w); });
          if (error != dos::kOk && why.cause == Cause::kMissing) error = dos::kOk;
          if (error != dos::kOk) return error;
          break;
        }
        [[fallthrough]];
      case KeptBy::kReplace:
      case KeptBy::kMove:
        // The old file over the new one, in one step.
        error = tried([&](Why& w) { return adapter_.RenameIn(*r.dir, r.aside, r.name, w); });
        break;
    }
    if (error != dos::kOk) {
      r.state = State::kStranded;
      return error;
    }
    r.state = placed && r.kept != KeptBy::kNothing && r.kept != KeptBy::kSwap ? State::kSpent
                                                                              : State::kSynced;
    r.kept = KeptBy::kNothing;
    r.aside.clear();
    return dos::kOk;
  }

  // The point of no return, once the first listing stands. A stop noted
  // while it was put in place (Windows notes stops while they are held)
  // ends the run with the old one put back.
  void PassWhenFirstStands(Replacing& first) {
    try {
      PassPointOfNoReturn();
    } catch (const RunEnded&) {
      Why why;
      (void)PutBackOne(first, why);
      HoldStopSignals(false);
      throw;
    }
    passed_ = true;
  }

  CommitStep Place() {
    for (; placed_ < items_.size(); ++placed_) {
      Replacing& r = *items_[placed_];
      Why why;
      if (int error = PlaceOne(r, why)) {
        // Another program that holds the old file keeps the new one out.
        if (why.cause == Cause::kInUse) {
          outcome_.held_by_other = placed_;
          why.reason = kHeldOpen;
        }
        Fail(error, placed_, std::move(why));
        // Left half done, it is put back with those before it.
        if (r.Placed() || r.state == State::kOldKept) ++placed_;
        return CommitStep::kPuttingBack;
      }
      if (placed_ == 0) PassWhenFirstStands(r);
    }
    return CommitStep::kDroppingOld;
  }

  CommitStep PutBack() {
    while (placed_ > 0) {
      --placed_;
      Why why;
      Replacing& r = *items_[placed_];
      if (int error = PutBackOne(r, why)) {
        const bool stranded = r.state == State::kStranded;
        outcome_.left.push_back(
            {placed_, stranded ? int{dos::kAccessDenied} : error, std::move(why), stranded});
      }
    }
    return CommitStep::kDroppingOld;
  }

  CommitStep DropOld() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      Replacing& r = *items_[i];
      if (r.state != State::kPlaced) continue;
      if (r.kept != KeptBy::kNothing) {
        Why why;
        const int error = TriedAWhile(clock_, why, [&](Why& w) {
          return adapter_.RemoveIn(*r.dir, r.aside, r.old.id, w);
        });
        // One gone already is as good.
        if (error != dos::kOk && why.cause != Cause::kMissing) {
          if (why.cause == Cause::kOtherFile) why.reason = kChangedDuringTheRun;
          outcome_.left.push_back({i, error, std::move(why), false});
          continue;
        }
      }
      r.kept = KeptBy::kNothing;
      r.aside.clear();
      r.state = State::kDone;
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
      Replacing& r = *items_[i];
      if (!r.Placed() || std::ranges::find(synced, r.dir_id) != synced.end()) continue;
      synced.push_back(r.dir_id);
      Why why;
      if (int error = adapter_.SyncDirectory(*r.dir, why);
          error != dos::kOk && why.cause != Cause::kUnsupported && outcome_.error == dos::kOk) {
        Fail(error, i, std::move(why));
      }
    }
    return CommitStep::kDone;
  }

  FileAdapter& adapter_;
  Clock& clock_;
  std::span<Replacing* const> items_;
  CommitOutcome outcome_;
  std::size_t placed_ = 0;
  bool passed_ = false;
};

// The new file as the old one was: its owner and group where the run may
// give them (else its group alone, else the run's own), then its
// permissions, since a change of owner may clear some; a file system that
// keeps no permissions (FAT through FUSE) does without.
int TakeOwnerAndMode(FileAdapter& adapter, Replacing& r, Why& why) {
  Why ignored;
  if (adapter.ChangeOwner(*r.file, r.old.system_user, r.old.system_group, ignored) != dos::kOk) {
    (void)adapter.ChangeOwner(*r.file, kKeepOwner, r.old.system_group, ignored);
  }
  const int error = adapter.ChangeMode(*r.file, r.old.system_bits, why);
  if (error != dos::kOk && why.cause == Cause::kUnsupported) {
    why = {};
    return dos::kOk;
  }
  return error;
}

}  // namespace

std::string DrawTemporaryName(FileAdapter& adapter, Clock& clock) {
  return NextTemporaryName(adapter.ProcessId(),
                           static_cast<std::uint64_t>(clock.Now().time_since_epoch().count()));
}

int MakeNewFile(FileAdapter& adapter, Clock& clock, Replacing& r, const Where& told,
                std::unique_ptr<File>& file, Why& why) {
  r.beside.clear();
  int error = adapter.CreateIn(*r.dir, {}, told, r.file, file, r.id, why);
  if (error != dos::kOk && why.cause == Cause::kUnsupported) {
    error = UnderAFreeName(adapter, clock, r.beside, why, [&](std::string_view name, Why& w) {
      return adapter.CreateIn(*r.dir, name, told, r.file, file, r.id, w);
    });
    if (error != dos::kOk) r.beside.clear();
  }
  r.state = ReplacementState::kWritten;
  if (error == dos::kOk && r.old.exists()) {
    error = TakeOwnerAndMode(adapter, r, why);
    // One made under a name goes again.
    if (error != dos::kOk && !r.beside.empty()) {
      file.reset();
      r.file.reset();
      Why ignored;
      (void)adapter.RemoveIn(*r.dir, r.beside, r.id, ignored);
      r.beside.clear();
    }
  }
  return error;
}

CommitOutcome CommitReplacements(FileAdapter& adapter, Clock& clock,
                                 std::span<Replacing* const> items) {
  return Commit(adapter, clock, items).Run();
}

}  // namespace kelbry
