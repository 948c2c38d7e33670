// The commit of a run's replacements, in the adapter's plain verbs: every
// new file made durable and named beside its place; then one by one, with
// stops held, the old file kept (swapped out, kept in the one call the
// system has, linked aside, or moved aside) and checked by identity to be
// the one judged, and the new one put in its place; a failing placing puts
// back those before it; the old files kept go, then the directories are
// made durable. It returns which pair stands and the one failure to tell.
// The point of no return is passed when the first new listing stands, and
// passed back in one place when the old pair stands again.
#ifndef KELBRY_HOST_COMMIT_H_
#define KELBRY_HOST_COMMIT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos_error.h"
#include "platform/file_adapter.h"

namespace kelbry {

// How often a temporary name is drawn before giving up.
inline constexpr int kTemporaryNameTries = 100;
// How often a move or delete that puts a file back is tried, 50 ms apart,
// while another program holds the file (it mostly lets go in a moment).
inline constexpr int kPutBackTries = 20;
inline constexpr std::chrono::milliseconds kPutBackPause{50};

inline constexpr std::string_view kNoTemporaryName = "no free temporary name";

// Where one replacement is; each state is one a commit record could name.
enum class ReplacementState : std::uint8_t {
  kWritten,   // the new file made, unnamed or under `beside`
  kSynced,    // durable, under `beside`
  kOldKept,   // the old file kept under `aside`, the new one not in place yet
  kPlaced,    // the new file in place, the old one kept under `aside`, if any
  kStranded,  // placed, the old file not put back from `aside`
  kDone,      // placed, the old file gone
  kSpent,     // put back over its new file, which is gone
};

// How the old file is kept while the new one takes its place.
enum class KeptBy : std::uint8_t { kNothing, kSwap, kReplace, kLink, kMove };

// One replacement as the rules know it, from its making to its commit.
struct Replacing {
  std::unique_ptr<DirHandle> dir;
  FileId dir_id;
  std::string name;  // the entry it replaces, as the system spells it
  std::string path;  // the target, as failures tell it
  EntryLook old;     // what was judged to stand there
  std::unique_ptr<NewFile> file;
  FileId id;           // the new file's
  std::string beside;  // the new file's temporary name; empty while unnamed
  std::string aside;   // the old file's while kept
  KeptBy kept = KeptBy::kNothing;
  ReplacementState state = ReplacementState::kWritten;

  bool Placed() const {
    return state == ReplacementState::kPlaced || state == ReplacementState::kStranded ||
           state == ReplacementState::kDone;
  }
};

// A temporary name of this process, drawn anew each call.
std::string DrawTemporaryName(FileAdapter& adapter, Clock& clock);

// `verb(name, why)` under names drawn anew while the one drawn is taken,
// kTemporaryNameTries times at most; `name` is the last one drawn.
template <typename Verb>
int UnderAFreeName(FileAdapter& adapter, Clock& clock, std::string& name, Why& why, Verb verb) {
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    name = DrawTemporaryName(adapter, clock);
    why = {};
    const int error = verb(std::string_view(name), why);
    if (error == dos::kOk || why.cause != Cause::kExists) return error;
  }
  why.reason = std::string(kNoTemporaryName);
  why.cause = Cause::kOther;
  return dos::kAccessDenied;
}

// The new file of `r`, whose directory, name and old file are judged:
// unnamed where the system allows, else under a temporary name beside its
// place. Its writes fail as `told`.
int MakeNewFile(FileAdapter& adapter, Clock& clock, Replacing& r, const Where& told,
                std::unique_ptr<File>& file, Why& why);

// Which listings stand: the old pair, the new pair (with old files left
// beside it where they could not go), or a new one beside an old one that
// could not be put back.
enum class PairLeft : std::uint8_t { kOld, kNew, kNewWithFilesLeft, kMixed };

// An old file left beside its place: not put back, or not removed.
struct FileLeft {
  std::size_t item = 0;
  int error = dos::kOk;
  Why why;  // where it stays, and why
  bool not_put_back = false;
};

struct CommitOutcome {
  PairLeft pair = PairLeft::kNew;
  // The one failure to tell, of the item `failing`; kOk for none.
  int error = dos::kOk;
  std::size_t failing = 0;
  Why why;
  // The item another program kept out by holding its old file, else the
  // count of items.
  std::size_t held_by_other = 0;
  std::vector<FileLeft> left;
};

// `clock` paces the tries of a put-back or removal another program holds
// and draws the temporary names.
CommitOutcome CommitReplacements(FileAdapter& adapter, Clock& clock,
                                 std::span<Replacing* const> items);

}  // namespace kelbry

#endif  // KELBRY_HOST_COMMIT_H_
