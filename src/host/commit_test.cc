#include "host/commit.h"

#include <gtest/gtest.h>

#include <csignal>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/changed_during_the_run.h"
#include "platform/run_ended.h"
#include "platform/stop_signal.h"
#include "testing/fake_clock.h"
#include "testing/memory_files.h"

namespace kelbry {
namespace {

// How the double's file system keeps an old file while the new one takes
// its place.
enum class Keeping { kSwap, kReplace, kLink, kMove };

std::string NameOf(Keeping keeping) {
  switch (keeping) {
    case Keeping::kSwap: return "swapping";
    case Keeping::kReplace: return "replacing";
    case Keeping::kLink: return "linking";
    case Keeping::kMove: return "moving";
  }
  return {};
}

// Two replacements in the double, written and ready to commit.
struct Pair {
  MemoryFiles files;
  FakeClock clock;
  std::vector<Replacing> made;
  std::vector<Replacing*> items;

  explicit Pair(Keeping keeping) : made(2) {
    files.swaps = keeping == Keeping::kSwap;
    files.replaces_keeping = keeping == Keeping::kReplace;
    files.hard_links = keeping == Keeping::kLink;
    // Where there are no swaps there are mostly no unnamed files either.
    files.unnamed = keeping == Keeping::kSwap;
    const char* names[] = {"OUT\\LOGON.MSG", "OUT\\LOGON.CLR"};
    for (std::size_t i = 0; i < 2; ++i) {
      MemoryFiles::Node& old = files.NodeAt(MemoryFiles::Key(names[i]));
      *old.data = "old";
      old.exists = true;
      Replacing& r = made[i];
      Where where;
      Why why;
      EntryId entry;
      EXPECT_EQ(files.Resolve(names[i], true, where, why), dos::kOk);
      EXPECT_EQ(files.OpenDirectoryOf(where, r.dir, entry, why), dos::kOk);
      EXPECT_EQ(files.LookIn(*r.dir, entry.name, r.old, why), dos::kOk);
      r.dir_id = entry.dir;
      r.name = entry.name;
      r.path = where.path;
      std::unique_ptr<File> file;
      EXPECT_EQ(MakeNewFile(files, clock, r, where, file, why), dos::kOk) << why.reason;
      EXPECT_EQ(file->Write("new"), dos::kOk);
      items.push_back(&r);
    }
  }
  std::string Contents(const char* name) { return *files.NodeAt(MemoryFiles::Key(name)).data; }
};

// A new file takes the old one's owner and mode as far as the system lets
// it: an owner it may not give is passed over, permissions a file system
// keeps none of are done without, and any other refusal fails the file,
// none of it left under a name.
TEST(CommitTest, ANewFileTakesTheOldOnesOwnerAndModeAsFarAsTheSystemLets) {
  struct Case {
    const char* verb;
    Cause cause;
    bool made;
  };
  const Case cases[] = {{"ChangeOwner", Cause::kOther, true},
                        {"ChangeMode", Cause::kUnsupported, true},
                        {"ChangeMode", Cause::kOther, false}};
  for (const Case& c : cases) {
    MemoryFiles files;
    FakeClock clock;
    files.unnamed = false;
    MemoryFiles::Node& old = files.NodeAt(MemoryFiles::Key("OUT\\LOGON.MSG"));
    *old.data = "old";
    old.exists = true;
    files.Fault(c.verb, {1, 5, c.cause, -1});
    Replacing r;
    Where where;
    Why why;
    EntryId entry;
    ASSERT_EQ(files.Resolve("OUT\\LOGON.MSG", true, where, why), dos::kOk);
    ASSERT_EQ(files.OpenDirectoryOf(where, r.dir, entry, why), dos::kOk);
    ASSERT_EQ(files.LookIn(*r.dir, entry.name, r.old, why), dos::kOk);
    std::unique_ptr<File> file;
    const std::string label = std::string(c.verb) + (c.made ? ", made" : ", refused");
    EXPECT_EQ(MakeNewFile(files, clock, r, where, file, why) == dos::kOk, c.made) << label;
    EXPECT_EQ(files.calls["ChangeMode"], 1) << label;
    std::vector<Where> beside;
    files.EntriesBeside(where, beside);
    EXPECT_EQ(beside.size(), c.made ? 2u : 1u) << label;
    if (!c.made) {
      EXPECT_EQ(why.cause, c.cause) << label;
    }
  }
}

// Which pair a commit leaves, what it tells and what it leaves beside it,
// whichever verb fails, however the file system keeps the old files.
TEST(CommitTest, EachFailureLeavesOnePairAndOneFailureToTell) {
  struct Case {
    Keeping keeping;
    std::vector<std::pair<std::string, int>> faults;  // verb, its failing call
    Cause cause;
    PairLeft pair;
    std::size_t failing;
    std::size_t held_by_other;
    std::size_t left;
  };
  using enum Keeping;
  const Case cases[] = {
      {kSwap, {}, Cause::kOther, PairLeft::kNew, 0, 2, 0},
      {kSwap, {{"SyncFile", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {kSwap, {{"NameIn", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {kSwap, {{"SwapIn", 1}}, Cause::kInUse, PairLeft::kOld, 0, 0, 0},
      {kSwap, {{"SwapIn", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {kSwap, {{"SwapIn", 2}}, Cause::kInUse, PairLeft::kOld, 1, 1, 0},
      // What the swap took out is not the file judged.
      {kSwap, {{"LookIn", 4}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {kSwap, {{"SwapIn", 2}, {"SwapIn", 3}}, Cause::kOther, PairLeft::kMixed, 1, 2, 1},
      {kSwap, {{"RemoveIn", 1}}, Cause::kOther, PairLeft::kNewWithFilesLeft, 0, 2, 1},
      {kSwap, {{"SyncDirectory", 1}}, Cause::kOther, PairLeft::kNew, 0, 2, 0},
      {kSwap, {{"SyncDirectory", 1}}, Cause::kUnsupported, PairLeft::kNew, 0, 2, 0},
      {kReplace, {}, Cause::kOther, PairLeft::kNew, 0, 2, 0},
      {kReplace, {{"ReplaceKeepingIn", 1}}, Cause::kInUse, PairLeft::kOld, 0, 0, 0},
      {kReplace, {{"ReplaceKeepingIn", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {kReplace, {{"ReplaceKeepingIn", 2}, {"RenameIn", 1}}, Cause::kOther, PairLeft::kMixed, 1,
       2, 1},
      {kLink, {}, Cause::kOther, PairLeft::kNew, 0, 2, 0},
      {kLink, {{"LinkIn", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      // The second's link goes again, the first's old file over its new one.
      {kLink, {{"RenameIn", 2}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {kLink, {{"RenameIn", 2}, {"RenameIn", 3}}, Cause::kOther, PairLeft::kMixed, 1, 2, 1},
      {kLink, {{"RemoveIn", 2}}, Cause::kOther, PairLeft::kNewWithFilesLeft, 0, 2, 1},
      {kMove, {}, Cause::kOther, PairLeft::kNew, 0, 2, 0},
      // The second moved aside, not replaced: moved back, then the first.
      {kMove, {{"RenameIn", 4}}, Cause::kOther, PairLeft::kOld, 1, 2, 0},
      {kMove, {{"RenameIn", 4}, {"RenameIn", 6}}, Cause::kOther, PairLeft::kMixed, 1, 2, 1},
  };
  for (const Case& c : cases) {
    ReturnBeforePointOfNoReturn();
    Pair pair(c.keeping);
    for (const auto& [op, nth] : c.faults) pair.files.Fault(op, {nth, 5, c.cause});
    std::string label = NameOf(c.keeping);
    for (const auto& [op, nth] : c.faults) label += " " + op + "#" + std::to_string(nth);
    const CommitOutcome outcome = CommitReplacements(pair.files, pair.clock, pair.items);
    EXPECT_EQ(outcome.pair, c.pair) << label;
    // An old file that cannot go is a file left, not the commit's failure.
    const bool fails = !c.faults.empty() && c.cause != Cause::kUnsupported &&
                       c.faults.back().first != "RemoveIn";
    EXPECT_EQ(outcome.error, fails ? 5 : dos::kOk) << label;
    if (fails) {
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
    // An old file left is named where it stays, under a temporary name.
    for (const FileLeft& left : outcome.left) {
      EXPECT_TRUE(left.why.path.starts_with("OUT\\.KELBRY-")) << label << ": " << left.why.path;
      EXPECT_EQ(left.not_put_back, c.pair == PairLeft::kMixed) << label;
    }
  }
  ReturnBeforePointOfNoReturn();
}

// A put-back or removal that another program's handle refuses is tried
// again, paused, up to the limit; any other failure is told at once.
TEST(CommitTest, APutBackOrRemovalHeldByAnotherIsTriedAWhile) {
  struct Case {
    std::string op;
    int nth;   // its first failing call
    int more;  // further calls failing; -1 every one
    Cause cause;
    PairLeft pair;
    int calls;
    std::size_t pauses;
    std::size_t left;
  };
  constexpr int kTries = kPutBackTries;
  const Case cases[] = {
      // The second swap fails, so the first is swapped back (its third).
      {"SwapIn", 3, 2, Cause::kInUse, PairLeft::kOld, 6, 3, 0},
      {"SwapIn", 3, 0, Cause::kDeletePending, PairLeft::kOld, 4, 1, 0},
      {"SwapIn", 3, -1, Cause::kInUse, PairLeft::kMixed, 2 + kTries, kTries - 1, 1},
      {"SwapIn", 3, -1, Cause::kOther, PairLeft::kMixed, 3, 0, 1},
      // Both placed, the old files go.
      {"RemoveIn", 1, 2, Cause::kInUse, PairLeft::kNew, 5, 3, 0},
      {"RemoveIn", 1, -1, Cause::kInUse, PairLeft::kNewWithFilesLeft, 2 * kTries,
       2 * (kTries - 1), 2},
  };
  for (const Case& c : cases) {
    const std::string label = c.op + " " + std::to_string(c.more);
    ReturnBeforePointOfNoReturn();
    Pair pair(Keeping::kSwap);
    if (c.op == "SwapIn") pair.files.Fault("SwapIn", {2, 5, Cause::kOther});
    pair.files.Fault(c.op, {c.nth, 5, c.cause, c.more});
    const CommitOutcome outcome = CommitReplacements(pair.files, pair.clock, pair.items);
    EXPECT_EQ(outcome.pair, c.pair) << label;
    EXPECT_EQ(outcome.left.size(), c.left) << label;
    EXPECT_EQ(pair.files.calls[c.op], c.calls) << label;
    EXPECT_EQ(pair.clock.sleeps, std::vector<std::chrono::milliseconds>(c.pauses, kPutBackPause))
        << label;
    const bool placed = c.pair != PairLeft::kOld;
    EXPECT_EQ(pair.Contents("OUT\\LOGON.MSG"), placed ? "new" : "old") << label;
    EXPECT_EQ(pair.Contents("OUT\\LOGON.CLR"), c.op == "RemoveIn" ? "new" : "old") << label;
  }
  ReturnBeforePointOfNoReturn();
}

// What was judged is what is acted on: an old file that is not the one
// judged when it is to go stays, told as changed; temporary names taken
// are drawn again, and all of them taken is told.
TEST(CommitTest, IdentitiesAndTemporaryNamesAreTheRules) {
  {
    ReturnBeforePointOfNoReturn();
    Pair pair(Keeping::kSwap);
    pair.files.Fault("RemoveIn", {1, 5, Cause::kOtherFile});
    const CommitOutcome outcome = CommitReplacements(pair.files, pair.clock, pair.items);
    EXPECT_EQ(outcome.pair, PairLeft::kNewWithFilesLeft);
    ASSERT_EQ(outcome.left.size(), 1u);
    EXPECT_EQ(outcome.left[0].why.reason, kChangedDuringTheRun);
  }
  for (const int taken : {3, kTemporaryNameTries}) {
    ReturnBeforePointOfNoReturn();
    Pair pair(Keeping::kLink);
    pair.files.Fault("LinkIn", {1, 80, Cause::kExists, taken - 1});
    const CommitOutcome outcome = CommitReplacements(pair.files, pair.clock, pair.items);
    const bool free = taken < kTemporaryNameTries;
    EXPECT_EQ(outcome.pair, free ? PairLeft::kNew : PairLeft::kOld) << taken;
    EXPECT_EQ(pair.files.calls["LinkIn"], free ? taken + 2 : kTemporaryNameTries) << taken;
    if (!free) {
      EXPECT_EQ(outcome.why.reason, kNoTemporaryName);
      EXPECT_EQ(outcome.why.path, "OUT\\LOGON.MSG");
    }
  }
  ReturnBeforePointOfNoReturn();
}

// What is left half done goes back with those before it: the old file a
// failed placing kept aside, and the first listing when a stop was noted
// while it was put in place (Windows notes stops while they are held),
// which then ends the run with the old pair.
TEST(CommitTest, AHalfPlacingOrAStopNotedWhileTheFirstIsPlacedGoesBack) {
  for (const bool stop : {false, true}) {
    ReturnBeforePointOfNoReturn();
    Pair pair(Keeping::kReplace);
    if (stop) {
      pair.files.on_call = [](std::string_view op, int call) {
        if (op == "ReplaceKeepingIn" && call == 1) NoteStopSignal(SIGTERM);
      };
    } else {
      pair.files.on_call = [&pair](std::string_view op, int call) {
        if (op == "ReplaceKeepingIn" && call == 2) pair.files.half_replaces = 1;
      };
    }
    int ended = 0;
    CommitOutcome outcome;
    try {
      outcome = CommitReplacements(pair.files, pair.clock, pair.items);
    } catch (const RunEnded& end) {
      ended = end.exit_code;
    }
    ClearStopSignal();
    EXPECT_EQ(ended, stop ? 128 + SIGTERM : 0) << stop;
    EXPECT_FALSE(PastPointOfNoReturn()) << stop;
    if (!stop) {
      EXPECT_EQ(outcome.pair, PairLeft::kOld);
      EXPECT_EQ(outcome.failing, 1u);
      EXPECT_TRUE(outcome.left.empty());
      // The colour listing's old file back from aside, the plain one's over
      // its new one.
      EXPECT_EQ(pair.files.calls["RenameIn"], 2);
    }
    EXPECT_EQ(pair.Contents("OUT\\LOGON.MSG"), "old") << stop;
    EXPECT_EQ(pair.Contents("OUT\\LOGON.CLR"), "old") << stop;
  }
}

}  // namespace
}  // namespace kelbry
