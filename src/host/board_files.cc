#include "host/board_files.h"

#include <algorithm>

#include "host/changed_during_the_run.h"
#include "host/commit.h"
#include "host/dos_entry.h"
#include "host/held_by_another_run.h"
#include "host/host_guard.h"
#include "host/one_name.h"

#include "platform/dos/dos_error.h"
#include "platform/stop_signal.h"

namespace kelbry {
namespace {

using dos::IoOp;

// The refusals' words, the same on every system.
namespace reason {
inline constexpr std::string_view kOthersLink =
    "another user's link in a shared sticky directory, never followed";
inline constexpr std::string_view kOtherListing = "the file of the other listing";
inline constexpr std::string_view kHeldByAnotherRun = "held by another run";
inline constexpr std::string_view kLeadsElsewhere = "leads elsewhere, not shown as a link";
inline constexpr std::string_view kIsDirectory = "is a directory";
inline constexpr std::string_view kChanged = kChangedDuringTheRun;
inline constexpr std::string_view kNamesDirectory = "names a directory";
inline constexpr std::string_view kForeignReplacement = "not a replacement of this file system";
inline constexpr std::string_view kOldLeft = "old listing left under this name";
inline constexpr std::string_view kNotPutBack = "not put back";
}  // namespace reason

std::string_view Words(Refusal refusal) {
  switch (refusal) {
    case Refusal::kHeldByAnotherRun: return reason::kHeldByAnotherRun;
    case Refusal::kNone: break;
  }
  return {};
}

// The kernel's rule for links in a sticky directory all may write to
// (protected_symlinks), which never sees a link the adapter follows itself.
bool MayFollow(const LinkHop& hop, std::uint64_t run_user) {
  return !(hop.dir_sticky && hop.dir_writable_by_all) || hop.owner == run_user ||
         hop.owner == hop.dir_owner;
}

// The failures of a step that a change under it explains: a link or a
// FIFO put there since the look, an entry gone or being let go by another
// run. The step is made again, at most kScratchFileTries times.
bool WorthAnotherTry(const Why& why) {
  return why.cause == Cause::kLink || why.cause == Cause::kNoReader || why.cause == Cause::kMissing ||
         why.cause == Cause::kDeletePending;
}

// DOS had no FIFOs, sockets or devices: whatever they are, they are not
// there, and never opened.
bool IsNoFile(const EntryLook& look) { return look.kind == EntryKind::kOther; }

// A scratch file a live run may hold: the run's user's, which no other
// user may open (and so lock). Any other is a leftover to replace, or any
// user could keep every run out by locking it.
bool MayBeLiveRunsScratchFile(const EntryLook& look) {
  constexpr std::uint32_t kGroupAndOthersReadWrite = 0066;
  return look.owner != Owner::kOther && (look.permissions & kGroupAndOthersReadWrite) == 0;
}

std::string NeverOpened(const EntryLook& look) { return look.what + ", never opened"; }

// A Why's path as a place to show.
Where PathAlone(const std::string& path) { return {path, {}, false}; }

}  // namespace

// A replacement the rules know of: pending until placed, for the twin
// check.
class BoardFiles::Pending final : public Replacement {
 public:
  Pending(BoardFiles& files, Replacing made, EntryId target, std::string_view dos_name)
      : owner(files), replacing(std::move(made)), entry(std::move(target)), name(dos_name) {
    owner.pending_.push_back(this);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() override {
    std::erase(owner.pending_, this);
    // A new file never put in place goes, known by the identity it was
    // made with; closed first, as Windows would not remove it open.
    replacing.file.reset();
    if (!replacing.beside.empty() && !replacing.Placed()) {
      Why ignored;
      (void)owner.adapter_.RemoveIn(*replacing.dir, replacing.beside, replacing.id, ignored);
    }
  }

  BoardFiles& owner;
  Replacing replacing;
  const EntryId entry;
  const std::string name;  // the DOS name it replaces
};

BoardFiles::BoardFiles(FileAdapter& adapter, Clock& clock)
    : adapter_(adapter), clock_(clock), names_(adapter), exclusion_(adapter, clock) {
  adapter_.Attach(failure_record());
}

BoardFiles::~BoardFiles() = default;

int BoardFiles::Failed(int error, const Why& why, std::string_view name) {
  const std::string_view words = why.refusal != Refusal::kNone ? Words(why.refusal) : why.reason;
  if (!words.empty()) NoteFailure(adapter_.Show(PathAlone(why.path)), words, name);
  return error;
}

int BoardFiles::Refuse(int error, const Where& where, std::string_view reason) {
  NoteFailure(adapter_.Show(where), reason);
  return error;
}

int BoardFiles::ExcludeOtherRuns(const Where& target) {
  Why why;
  bool too_long = false;
  const auto kept = [this](const Where& entry, const EntryLook& look) {
    return guard_.IsHostFile(look.id) || guard_.IsHeld(look.id) || guard_.IsHostEntry(adapter_, entry);
  };
  Where held;
  if (int error =
          exclusion_.Exclude(target, [this] { NoticeWait(); }, kept, why, too_long, held)) {
    if (too_long) return Refuse(error, held, kDirectoryHeldTooLong);
    // The directory followed to is not there any more.
    if (why.cause == Cause::kMissing && why.reason.empty()) {
      return Refuse(error, target, reason::kChanged);
    }
    return Failed(error, why);
  }
  return dos::kOk;
}

bool BoardFiles::Twinned(const EntryId& entry) const {
  return std::ranges::any_of(pending_, [this, &entry](const Pending* other) {
    return !other->replacing.Placed() && SameDosEntry(other->entry, entry, adapter_.Names());
  });
}

int BoardFiles::DoOpen(std::string_view name, std::uint8_t open_byte,
                       std::unique_ptr<File>& file) {
  Why why;
  if (int error = adapter_.CheckOpenByte(name, open_byte, why)) return Failed(error, why);
  Where where;
  if (int error = names_.Resolve(name, false, where, why)) return Failed(error, why);
  const bool writes = (open_byte & 0x07) != kAccessRead;
  EntryLook look;
  // Looked at first, so that a host file is never even opened to write,
  // nor anything but a file or a directory at all. A look that fails
  // leaves the failure to the open.
  if (int error = adapter_.Look(where, true, IoOp::kOpen, look, why); error != dos::kOk && writes) {
    return Failed(error, why);
  }
  if (IsNoFile(look)) return Refuse(dos::kFileNotFound, where, NeverOpened(look));
  if (const auto refused = RefusedFor(Intent::kWrite, {.host_file = writes && look.exists() && guard_.IsHostFile(look.id)});
      !refused.empty()) {
    return Refuse(dos::kAccessDenied, where, refused);
  }
  std::unique_ptr<File> opened;
  if (int error = adapter_.Open(where, name, open_byte, opened, look, why)) {
    return Failed(error, why);
  }
  // What the handle holds, should one have been put there since.
  if (IsNoFile(look)) return Refuse(dos::kFileNotFound, where, NeverOpened(look));
  if (const auto refused = RefusedFor(Intent::kWrite, {.host_file = writes && guard_.IsHostFile(look.id)});
      !refused.empty()) {
    return Refuse(dos::kAccessDenied, where, refused);
  }
  if (int error = adapter_.Share(*opened, open_byte, where, why)) return Failed(error, why);
  file = std::move(opened);
  return dos::kOk;
}

int BoardFiles::DoProbe(std::string_view name, std::uint8_t open_byte) {
  Why ignored;
  if (int error = adapter_.CheckOpenByte(name, open_byte, ignored)) return error;
  Where where;
  if (int error = names_.Resolve(name, false, where, ignored)) return error;
  EntryLook look;
  if (adapter_.Look(where, true, IoOp::kOpen, look, ignored) == dos::kOk && IsNoFile(look)) {
    return dos::kFileNotFound;
  }
  return adapter_.Probe(where, open_byte);
}

std::string BoardFiles::DoShowPath(std::string_view name) {
  Where where;
  Why ignored;
  if (names_.Resolve(name, false, where, ignored) != dos::kOk) where = {{}, std::string(name), false};
  return adapter_.Show(where);
}

int BoardFiles::DoCreate(std::string_view name, std::unique_ptr<File>& file) {
  Why why;
  Where where;
  if (int error = names_.Resolve(name, true, where, why)) return Failed(error, why);
  EntryLook look;
  if (int error = adapter_.Look(where, true, IoOp::kCreate, look, why)) return Failed(error, why);
  // Whatever else it is comes first: a host file is always a regular one.
  const auto refused = [this](const EntryLook& seen) {
    return seen.kind != EntryKind::kFile ? std::string_view(seen.what)
                                         : RefusedFor(Intent::kCreate, {.host_file = guard_.IsHostFile(seen.id)});
  };
  if (look.exists() && !refused(look).empty()) {
    return Refuse(dos::kAccessDenied, where, refused(look));
  }
  // Nor made under a host name, the entry's or the one its links lead to.
  Where target;
  EntryLook reached;
  std::vector<LinkHop> hops;
  const bool host_entry = guard_.IsHostEntry(adapter_, where) ||
                          (adapter_.Follow(where, target, reached, hops, why) == dos::kOk &&
                           guard_.IsHostEntry(adapter_, target));
  if (const auto words = RefusedFor(Intent::kCreate, {.host_entry = host_entry}); !words.empty()) {
    return Refuse(dos::kAccessDenied, where, words);
  }
  std::unique_ptr<File> opened;
  if (int error = adapter_.OpenToCreate(where, name, opened, look, why)) {
    return Failed(error, why);
  }
  if (!refused(look).empty()) return Refuse(dos::kAccessDenied, where, refused(look));
  // Emptied only once it is known to be a file the run may write.
  if (int error = adapter_.Empty(*opened, where, why)) return Failed(error, why);
  file = std::move(opened);
  return dos::kOk;
}

int BoardFiles::DoRemove(std::string_view name) {
  Why why;
  Where where;
  if (int error = names_.Resolve(name, false, where, why)) return Failed(error, why);
  if (const auto refused =
          RefusedFor(Intent::kRemove, {.host_entry = guard_.IsHostEntry(adapter_, where)});
      !refused.empty()) {
    return Refuse(dos::kAccessDenied, where, refused);
  }
  EntryLook look;
  if (int error = adapter_.Look(where, false, IoOp::kRemove, look, why)) {
    return Failed(error, why);
  }
  if (const auto refused = RefusedFor(
          Intent::kRemove,
          {.host_file = look.exists() && look.kind != EntryKind::kLink && guard_.IsHostFile(look.id)});
      !refused.empty()) {
    return Refuse(dos::kAccessDenied, where, refused);
  }
  if (look.leads_elsewhere) return Refuse(dos::kAccessDenied, where, reason::kLeadsElsewhere);
  if (int error = adapter_.Remove(where, look, IoOp::kRemove, why)) return Failed(error, why);
  // Gone first, then let go: another run never finds our file unheld.
  if (look.exists()) guard_.LetGo(look.id);
  return dos::kOk;
}

void BoardFiles::DoMarkHostFile(std::string_view name) {
  Why ignored;
  Where where;
  // Known whether its file is there or not: one made under it later would
  // be read as the host's.
  if (names_.Resolve(name, true, where, ignored) == dos::kOk) guard_.Mark(adapter_, where);
}

int BoardFiles::TryCreateHeld(const Where& where, std::string_view name,
                              std::unique_ptr<File>& file, bool& again) {
  again = false;
  Why why;
  EntryLook look;
  if (int error = adapter_.Look(where, false, IoOp::kCreate, look, why)) {
    return Failed(error, why);
  }
  if (look.exists()) {
    // Such an entry cannot be taken away without reaching what it leads to.
    if (look.leads_elsewhere) return Refuse(dos::kAccessDenied, where, reason::kLeadsElsewhere);
    // Never written through: such an entry is taken away, not opened;
    // unless the host reaches a file of its own by it.
    const bool may_be_live = MayBeLiveRunsScratchFile(look);
    if (!OneName(look) || guard_.IsHostFile(look.id) || !may_be_live) {
      if (look.kind == EntryKind::kDirectory) {
        return Refuse(dos::kAccessDenied, where, reason::kIsDirectory);
      }
      if (const auto refused =
              RefusedFor(Intent::kTakeAway, {.host_entry = guard_.IsHostEntry(adapter_, where)});
          !refused.empty()) {
        return Refuse(dos::kAccessDenied, where, refused);
      }
      // Another run's file keeps its name, however many it has: taking it
      // away would let two runs share the directory. The host's files are
      // never locked, not even to look.
      if (may_be_live && !guard_.IsHostFile(look.id) && HeldByAnotherRun(adapter_, where, look)) {
        return Refuse(dos::kSharingViolation, where, reason::kHeldByAnotherRun);
      }
      // Taken away: one gone already is as good.
      if (int error = adapter_.Remove(where, look, IoOp::kCreate, why);
          error != dos::kOk && why.cause != Cause::kMissing) {
        return Failed(error, why);
      }
    }
  }
  const auto changed = [&] {
    again = true;
    return Refuse(dos::kAccessDenied, where, reason::kChanged);
  };
  std::unique_ptr<Hold> holder;
  if (int error = adapter_.OpenToHold(where, holder, look, why)) {
    again = WorthAnotherTry(why);
    return Failed(error, why);
  }
  // Another user's file put in its place since is never taken for ours;
  // one of the run's user's, whatever its mode, only that user could put.
  if (!OneName(look) || guard_.IsHostFile(look.id) || look.owner == Owner::kOther) {
    return changed();
  }
  if (int error = adapter_.LockAgainstOtherRuns(where, *holder, false, why)) {
    return Failed(error, why);
  }
  // The entry may have changed between the open and the lock: a run that
  // held it may have removed it, or someone put another file there.
  EntryLook now;
  if (adapter_.Look(where, false, IoOp::kCreate, now, why) != dos::kOk ||
      now.kind != EntryKind::kFile || !(now.id == look.id)) {
    return changed();
  }
  std::unique_ptr<File> opened;
  EntryLook writes;
  if (int error = adapter_.TakeHold(where, name, *holder, opened, writes, why)) {
    again = WorthAnotherTry(why);
    return Failed(error, why);
  }
  if (!(writes.id == look.id)) return changed();
  // Emptied only once it is known to be the file held.
  if (int error = adapter_.Empty(*opened, where, why)) return Failed(error, why);
  file = std::move(opened);
  guard_.Hold(std::move(holder), look.id);
  return dos::kOk;
}

int BoardFiles::DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) {
  Why why;
  Where where;
  if (int error = names_.Resolve(name, true, where, why)) return Failed(error, why);
  int error = dos::kAccessDenied;
  bool again = true;
  for (int attempt = 0; attempt < kScratchFileTries && again; ++attempt) {
    error = TryCreateHeld(where, name, file, again);
  }
  return error;
}

int BoardFiles::DoCreateReplacement(std::string_view name,
                                    std::unique_ptr<Replacement>& replacement,
                                    std::unique_ptr<File>& file) {
  Why why;
  Where where;
  if (int error = names_.Resolve(name, true, where, why)) return Failed(error, why);
  Where target;
  EntryLook look;
  // Each look follows only links the sticky rule allows.
  const auto follow = [&](Where& to) {
    std::vector<LinkHop> hops;
    if (int error = adapter_.Follow(where, to, look, hops, why)) return Failed(error, why);
    for (const LinkHop& hop : hops) {
      if (!MayFollow(hop, adapter_.RunUser())) {
        return Refuse(dos::kAccessDenied, Where{hop.path, where.name, where.creating},
                      reason::kOthersLink);
      }
    }
    return int{dos::kOk};
  };
  if (int error = follow(target)) return error;
  // Another run's commit is waited for before anything is looked at: the
  // file seen before the wait may be gone after it.
  for (int tries = 0;; ++tries) {
    if (int error = ExcludeOtherRuns(target)) return error;
    Where now;
    if (int error = follow(now)) return error;
    if (now.path == target.path) break;
    target = std::move(now);
    if (tries + 1 == kScratchFileTries) return Refuse(dos::kAccessDenied, target, reason::kChanged);
  }
  if (look.exists()) {
    // The checks a create in place would make: a directory, a device, a
    // host file, the run's own scratch file, a read-only file.
    if (look.kind != EntryKind::kFile) return Refuse(dos::kAccessDenied, target, look.what);
    if (const auto refused = RefusedFor(
            Intent::kReplace, {.host_file = guard_.IsHostFile(look.id), .held = guard_.IsHeld(look.id)});
        !refused.empty()) {
      return Refuse(dos::kAccessDenied, target, refused);
    }
    if (int error = adapter_.CheckWritable(target, look, why)) return Failed(error, why);
  }
  Replacing made;
  EntryId entry;
  if (int error = adapter_.OpenDirectoryOf(target, made.dir, entry, why)) {
    return Failed(error, why);
  }
  if (entry.name.empty()) return Refuse(dos::kAccessDenied, target, reason::kNamesDirectory);
  // The directory opened is the one the new file goes to, wherever the way
  // to it leads by now: what it holds under that name must still be the
  // file looked at before.
  EntryLook now;
  if (int error = adapter_.LookIn(*made.dir, entry.name, now, why)) return Failed(error, why);
  if (now.exists() != look.exists() || (now.exists() && !(now.id == look.id))) {
    return Refuse(dos::kAccessDenied, target, reason::kChanged);
  }
  if (const auto refused = RefusedFor(Intent::kReplace, {.host_entry = guard_.IsHostEntry(entry, adapter_.Names()),
                                                           .host_file_name = HasHostFileName(entry.name, adapter_.Names())});
      !refused.empty()) {
    return Refuse(dos::kAccessDenied, target, refused);
  }
  // The directory locked is the one written, whatever the way to it leads
  // to by now.
  if (!exclusion_.Holds(entry.dir)) return Refuse(dos::kAccessDenied, target, reason::kChanged);
  // Two listings in one file: only the last would be left.
  if (Twinned(entry)) return Refuse(dos::kAccessDenied, target, reason::kOtherListing);
  made.dir_id = entry.dir;
  made.name = entry.name;
  made.path = target.path;
  made.old = now;
  if (int error = MakeNewFile(adapter_, clock_, made, Where{target.path, std::string(name), true},
                              file, why)) {
    return Failed(error, why);
  }
  replacement = std::make_unique<Pending>(*this, std::move(made), std::move(entry), name);
  return dos::kOk;
}

int BoardFiles::DoCommitReplacements(std::span<Replacement* const> replacements,
                                     std::size_t& failed) {
  std::vector<const Pending*> all;
  std::vector<Replacing*> items;
  for (Replacement* replacement : replacements) {
    auto* pending = dynamic_cast<Pending*>(replacement);
    // Only one of ours, its new file written and not yet in place.
    if (pending == nullptr || &pending->owner != this ||
        (pending->replacing.state != ReplacementState::kWritten &&
         pending->replacing.state != ReplacementState::kSynced)) {
      return Failed(dos::kInvalidHandle, Why{{}, std::string(reason::kForeignReplacement)});
    }
    all.push_back(pending);
    items.push_back(&pending->replacing);
  }
  CommitOutcome outcome = kelbry::CommitReplacements(adapter_, clock_, items);
  exclusion_.Release();
  failed = outcome.held_by_other;
  // A file left is told before the failure it follows, if any: it is what
  // the sysop must see to (the driver adds that the new listings stand).
  if (!outcome.left.empty()) {
    const FileLeft& first = outcome.left.front();
    const std::string_view words = first.not_put_back ? reason::kNotPutBack : first.why.reason;
    std::string reason(reason::kOldLeft);
    if (!words.empty()) reason += ": " + std::string(words);
    for (std::size_t i = 1; i < outcome.left.size(); ++i) {
      reason += ", and " + adapter_.Show(PathAlone(outcome.left[i].why.path));
    }
    NoteFailure(adapter_.Show(PathAlone(first.why.path)), reason, all[first.item]->name);
    return outcome.error != dos::kOk ? outcome.error : first.error;
  }
  // Each failure is told of the listing it befell.
  if (outcome.error != dos::kOk) return Failed(outcome.error, outcome.why, all[outcome.failing]->name);
  return dos::kOk;
}

}  // namespace kelbry
