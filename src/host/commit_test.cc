#include "host/commit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/stop_signal.h"
#include "testing/fake_clock.h"
#include "testing/memory_files.h"

namespace kelbry {
namespace {

// Two replacements in the double, written and ready to commit.
struct Pair {
  MemoryFiles files;
  std::vector<std::unique_ptr<Staged>> staged;
  std::vector<CommitItem> items;

  explicit Pair(bool swaps) {
    files.swaps = swaps;
    for (const char* name : {"OUT\\LOGON.MSG", "OUT\\LOGON.CLR"}) {
      MemoryFiles::Node& old = files.NodeAt(MemoryFiles::Key(name));
      *old.data = "old";
      old.exists = true;
      Where where;
      Why why;
      EntryLook look;
      EntryId entry;
      std::unique_ptr<Staged> one;
      std::unique_ptr<File> file;
      EXPECT_EQ(files.Resolve(name, true, where, why), dos::kOk);
      EXPECT_EQ(files.Stage(where, name, look, one, entry, why), dos::kOk);
      EXPECT_EQ(files.MakeStagedFile(*one, look, file, why), dos::kOk);
      EXPECT_EQ(file->Write("new"), dos::kOk);
      items.push_back({one.get(), entry.dir});
      staged.push_back(std::move(one));
    }
  }
  std::string Contents(const char* name) { return *files.NodeAt(MemoryFiles::Key(name)).data; }
};

// Which pair a commit leaves, what it tells and what it leaves beside it,
// whichever step fails.
TEST(CommitTest, EachFailureLeavesOnePairAndOneFailureToTell) {
  struct Case {
    std::vector<std::pair<std::string, int>> faults;  // operation, its failing call
    Cause cause;
    PairLeft pair;
    std::size_t failing;
    std::size_t held_by_other;
    std::size_t left;
  };
  const Case cases[] = {
      {{}, Cause::kOther, PairLeft::kNew, 0, 2, 0},
      {{{"Sync", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {{{"Place", 1}}, Cause::kInUse, PairLeft::kOld, 0, 0, 0},
      {{{"Place", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {{{"Place", 2}}, Cause::kInUse, PairLeft::kOld, 1, 1, 0},
      {{{"Place", 2}, {"Undo", 1}}, Cause::kOther, PairLeft::kMixed, 1, 2, 1},
      {{{"DropOld", 1}}, Cause::kOther, PairLeft::kNewWithFilesLeft, 0, 2, 1},
      {{{"SyncDirectory", 1}}, Cause::kOther, PairLeft::kNew, 0, 2, 0},
      {{{"SyncDirectory", 1}}, Cause::kUnsupported, PairLeft::kNew, 0, 2, 0},
  };
  for (const Case& c : cases) {
    for (bool swaps : {true, false}) {
      ReturnBeforePointOfNoReturn();
      Pair pair(swaps);
      for (const auto& [op, nth] : c.faults) pair.files.call_faults[op] = {nth, 5, c.cause};
      const std::string label = (c.faults.empty() ? "none" : c.faults.back().first) +
                                (swaps ? " swapping" : " keeping aside");
      FakeClock clock;
      const CommitOutcome outcome = CommitReplacements(pair.files, clock, pair.items);
      EXPECT_EQ(outcome.pair, c.pair) << label;
      // An old file that cannot go is a file left, not the commit's failure.
      const bool fails = !c.faults.empty() && c.cause != Cause::kUnsupported &&
                         c.faults.back().first != "DropOld";
      EXPECT_EQ(outcome.error, fails ? 5 : dos::kOk) << label;
      if (fails && c.left == 0) {
        EXPECT_EQ(outcome.failing, c.failing) << label;
      }
      EXPECT_EQ(outcome.held_by_other, c.held_by_other) << label;
      EXPECT_EQ(outcome.left.size(), c.left) << label;
      // The point of no return is past exactly when a new listing stands.
      EXPECT_EQ(PastPointOfNoReturn(), c.pair != PairLeft::kOld) << label;
      const bool plain_new = c.pair != PairLeft::kOld;
      EXPECT_EQ(pair.Contents("OUT\\LOGON.MSG"), plain_new ? "new" : "old") << label;
      const bool colour_new = c.pair == PairLeft::kNew || c.pair == PairLeft::kNewWithFilesLeft;
      EXPECT_EQ(pair.Contents("OUT\\LOGON.CLR"), colour_new ? "new" : "old") << label;
    }
  }
  ReturnBeforePointOfNoReturn();
}

// A put-back or removal that another program's handle refuses is tried
// again, paused, up to the limit; any other failure is told at once.
TEST(CommitTest, APutBackOrRemovalHeldByAnotherIsTriedAWhile) {
  struct Case {
    std::string op;  // fails from its first call
    int more;        // further calls failing; -1 every one
    Cause cause;
    PairLeft pair;
    int calls;
    std::size_t pauses;
    std::size_t left;
  };
  constexpr int kTries = kPutBackTries;
  const Case cases[] = {
      // The second placing fails, so the first is put back.
      {"Undo", 2, Cause::kInUse, PairLeft::kOld, 4, 3, 0},
      {"Undo", 0, Cause::kDeletePending, PairLeft::kOld, 2, 1, 0},
      {"Undo", -1, Cause::kInUse, PairLeft::kMixed, kTries, kTries - 1, 1},
      {"Undo", -1, Cause::kOther, PairLeft::kMixed, 1, 0, 1},
      // Both placed, the old files go.
      {"DropOld", 2, Cause::kInUse, PairLeft::kNew, 5, 3, 0},
      {"DropOld", -1, Cause::kInUse, PairLeft::kNewWithFilesLeft, 2 * kTries, 2 * (kTries - 1), 2},
  };
  for (const Case& c : cases) {
    const std::string label = c.op + " " + std::to_string(c.more);
    ReturnBeforePointOfNoReturn();
    Pair pair(true);
    if (c.op == "Undo") pair.files.call_faults["Place"] = {2, 5, Cause::kOther};
    pair.files.call_faults[c.op] = {1, 5, c.cause, c.more};
    FakeClock clock;
    const CommitOutcome outcome = CommitReplacements(pair.files, clock, pair.items);
    EXPECT_EQ(outcome.pair, c.pair) << label;
    EXPECT_EQ(outcome.left.size(), c.left) << label;
    EXPECT_EQ(pair.files.calls[c.op], c.calls) << label;
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(c.pauses, kPutBackPause))
        << label;
    const bool placed = c.pair != PairLeft::kOld;
    EXPECT_EQ(pair.Contents("OUT\\LOGON.MSG"), placed ? "new" : "old") << label;
    EXPECT_EQ(pair.Contents("OUT\\LOGON.CLR"), c.op == "DropOld" ? "new" : "old") << label;
  }
  ReturnBeforePointOfNoReturn();
}

}  // namespace
}  // namespace kelbry
