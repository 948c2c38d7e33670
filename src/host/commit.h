// The commit of a run's replacements as a small state machine: every new
// file made durable, then put in place one by one with stops held; a
// failing placing puts back those before it; the old files kept for that
// go, then the directories are made durable. It returns which pair stands
// and the one failure to tell; the point of no return is passed just
// before the first placing, with stops held, and passed back in one place
// when the old pair stands again.
#ifndef KELBRY_HOST_COMMIT_H_
#define KELBRY_HOST_COMMIT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos_error.h"
#include "platform/file_adapter.h"

namespace kelbry {

// One replacement as the commit puts it in place.
struct CommitItem {
  Staged* staged = nullptr;
  FileId dir;  // its directory's identity: each directory is synced once
};

enum class CommitStep : std::uint8_t {
  kSyncing,
  kPlacing,
  kPuttingBack,
  kDroppingOld,
  kSyncingDirectories,
  kDone,
};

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

// `clock` paces the tries of a put-back or removal another program holds.
CommitOutcome CommitReplacements(FileAdapter& adapter, Clock& clock,
                                 std::span<const CommitItem> items);

}  // namespace kelbry

#endif  // KELBRY_HOST_COMMIT_H_
