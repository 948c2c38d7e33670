// Runs that write one directory exclude each other from its first
// replacement to their commit: the directory itself is locked, so nothing
// is added beside the listings and no host file is locked. A run that
// finds it locked waits, polling on the injected Clock so that a stop
// signal still ends it, and after kOtherRunLimit refuses the listing. Once
// it holds the directory, it takes away what earlier runs left there.
// A run waits for a directory only while it holds none that comes after it
// in the order of their identities, so two runs whose listings lie in the
// same two directories, each first in the other's second, never wait for
// each other.
#ifndef KELBRY_HOST_RUN_EXCLUSION_H_
#define KELBRY_HOST_RUN_EXCLUSION_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_adapter.h"

namespace kelbry {

// How often a run waiting for another run's directory looks again.
inline constexpr std::chrono::milliseconds kOtherRunPoll{50};
// How long a run waits for that directory before it gives up its listings
// as refused: anyone who may read a directory may lock it, and a run ends
// in far less on any real board.
inline constexpr std::chrono::minutes kOtherRunLimit{10};

// Why the directory of a listing is refused after the wait. In step with
// kOtherRunLimit.
inline constexpr std::string_view kDirectoryHeldTooLong =
    "its directory held by another program for 10 minutes; another run holds it that long "
    "only on a very large board";

class RunExclusion {
 public:
  // Whether a leftover beside the listings is the host's or the run's own
  // (held) file: such a one stays.
  using Kept = std::function<bool(const Where& entry, const EntryLook& look)>;

  RunExclusion(FileAdapter& adapter, Clock& clock) : adapter_(adapter), clock_(clock) {}

  // Locks the directory `target` is in, waiting for another run that holds
  // it (`waiting` called once when the wait begins), then takes away the
  // leftovers there but those `kept`. A held directory that comes after it
  // is let go for the wait and locked again after it. On failure `why`
  // says why; a refusal after the wait is told by kDirectoryHeldTooLong,
  // `too_long` set and `held` the target whose directory was held.
  int Exclude(const Where& target, const std::function<void()>& waiting, const Kept& kept,
              Why& why, bool& too_long, Where& held);
  bool Holds(const FileId& dir) const;
  // Lets every directory go, after the commit.
  void Release() { locked_.clear(); }

 private:
  struct Locked {
    std::unique_ptr<Hold> lock;
    FileId dir;
    Where target;  // what it was locked for, to open it again by
  };
  // Locks `locked`, waiting at most kOtherRunLimit.
  int Lock(Locked& locked, const std::function<void()>& waiting, bool& noticed, Why& why,
           bool& too_long);
  void TakeAwayLeftovers(const Where& target, const Kept& kept);
  bool RunsOwn(const Where& entry, const EntryLook& look);

  FileAdapter& adapter_;
  Clock& clock_;
  std::vector<Locked> locked_;
};

}  // namespace kelbry

#endif  // KELBRY_HOST_RUN_EXCLUSION_H_
