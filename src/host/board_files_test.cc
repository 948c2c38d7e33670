#include "host/board_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/stop_signal.h"
#include "testing/memory_files.h"

namespace kelbry {
namespace {

// The rules run over the in-memory adapter, links and directories included.
class BoardFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.SetFile("USERS\\USER.LST", "records");
    fs_.SetFile("OUT\\BULLETIN", "bulletin");
  }

  // The reason of the last failure, empty when there is none.
  std::string Reason() const {
    const FileFailure* failure = fs_.LastFailure();
    return failure != nullptr ? failure->reason : std::string();
  }

  MemoryFileSystem fs_;
};

TEST_F(BoardFilesTest, TwoNamesForOneFileNeverTakeBothListings) {
  fs_.SetLink("out\\LOGON.MSG", "out\\BULLETIN");
  fs_.SetLink("OUT\\logon.clr", "OUT\\bulletin");
  std::unique_ptr<Replacement> plain;
  std::unique_ptr<Replacement> colour;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.CreateReplacement("OUT\\LOGON.MSG", plain, file), dos::kOk);
  ASSERT_EQ(file->Write("plain listing"), dos::kOk);
  EXPECT_EQ(fs_.CreateReplacement("OUT\\LOGON.CLR", colour, file), dos::kAccessDenied);
  EXPECT_EQ(colour, nullptr);
  EXPECT_EQ(Reason(), "the file of the other listing");
  EXPECT_EQ(fs_.LastFailure()->name, "OUT\\LOGON.CLR");
  EXPECT_EQ(fs_.Contents("OUT\\BULLETIN"), "bulletin");

  // Once the first is gone, or in place, the file is free again.
  plain.reset();
  ASSERT_EQ(fs_.CreateReplacement("OUT\\LOGON.CLR", colour, file), dos::kOk);
  ASSERT_EQ(file->Write("colour listing"), dos::kOk);
  Replacement* const one[] = {colour.get()};
  ASSERT_EQ(fs_.CommitReplacements(one), dos::kOk);
  EXPECT_EQ(fs_.Contents("OUT\\BULLETIN"), "colour listing");
  EXPECT_EQ(fs_.CreateReplacement("OUT\\LOGON.MSG", plain, file), dos::kOk);
}

TEST_F(BoardFilesTest, TheHostsFilesAndEntriesAreNeverWritten) {
  // The host reaches USER.LST through a link of its own.
  fs_.SetLink("BBS\\USER.LST", "USERS\\USER.LST");
  fs_.MarkHostFile("bbs\\user.lst");
  fs_.SetLink("OUT\\LOGON.MSG", "USERS\\USER.LST");
  std::unique_ptr<File> file;
  std::unique_ptr<Replacement> pending;
  struct Case {
    const char* what;
    int error;
    std::string reason;
  };
  const auto check = [&](const Case& c, int error) {
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(Reason(), c.reason) << c.what;
    fs_.ForgetFailure();
  };
  check({"create", 5, "one of the host's files, never written"}, fs_.Create("USERS\\USER.LST", file));
  check({"write", 5, "one of the host's files, never written"},
        fs_.Open("BBS\\USER.LST", kAccessReadWrite, file));
  check({"replace through a link", 5, "one of the host's files, never written"},
        fs_.CreateReplacement("OUT\\LOGON.MSG", pending, file));
  check({"remove the file", 5, "one of the host's files, never removed"},
        fs_.Remove("USERS\\USER.LST"));
  check({"remove the host's link", 5, "one of the host's files, never removed"},
        fs_.Remove("BBS\\USER.LST"));
  check({"scratch file on the host's link", 5, "leads to one of the host's files, never replaced"},
        fs_.CreateHeld("BBS\\USER.LST", file));
  EXPECT_EQ(fs_.Contents("USERS\\USER.LST"), "records");
  EXPECT_TRUE(fs_.IsHostFile("BBS\\USER.LST"));
}

// The host's names hold with no file under them, and compare as DOS
// compares names, whatever case the system keeps: here the host reaches
// its user file through a link to a file not there yet, the fallback's is
// missing, and the links planted spell them otherwise.
TEST_F(BoardFilesTest, TheHostsNamesHoldWithoutTheirFiles) {
  fs_.SetLink("BBS\\USER.LST", "DATA\\USERS.DB");
  fs_.MarkHostFile("BBS\\USER.LST");
  fs_.MarkHostFile("FALLBACK\\USER.LST");
  fs_.SetLinkKeepingCase("OUT\\LOGON.MSG", "data\\users.db");
  fs_.SetLinkKeepingCase("OUT\\NOTE.TXT", "fallback\\user.lst");
  std::unique_ptr<File> file;
  std::unique_ptr<Replacement> pending;
  struct Case {
    const char* what;
    int error;
    std::string reason;
  };
  const auto check = [&](const Case& c, int error) {
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(Reason(), c.reason) << c.what;
    EXPECT_EQ(file, nullptr) << c.what;
    fs_.ForgetFailure();
  };
  check({"a listing to the file the host's link leads to", 5,
         "one of the host's names, never replaced"},
        fs_.CreateReplacement("OUT\\LOGON.MSG", pending, file));
  check({"a file made through a link", 5, "one of the host's names, never created"},
        fs_.Create("OUT\\NOTE.TXT", file));
  check({"a file made under the name", 5, "one of the host's names, never created"},
        fs_.Create("fallback\\user.lst", file));
  EXPECT_FALSE(fs_.HasFile("DATA\\USERS.DB"));
  EXPECT_FALSE(fs_.HasFile("FALLBACK\\USER.LST"));
}

// Where identity cannot tell (another mount of a host directory), a
// listing never goes to a file of a host file's name, in any case.
TEST_F(BoardFilesTest, NoListingGoesToAFileOfAHostFilesName) {
  struct Case {
    const char* target;
    bool refused;
  };
  const Case cases[] = {
      {"MIRROR\\user.lst", true},   {"MIRROR\\Status.Dat", true}, {"MIRROR\\KELBRY.CFG", true},
      {"MIRROR\\USER.LS", false},   {"MIRROR\\USERS.LST", false}, {"MIRROR\\KELBRY.CFG.OLD", false},
  };
  for (const Case& c : cases) {
    fs_.SetFile(c.target, "mirrored");
    fs_.SetLinkKeepingCase("OUT\\LOGON.MSG", c.target);
    std::unique_ptr<Replacement> pending;
    std::unique_ptr<File> file;
    const int error = fs_.CreateReplacement("OUT\\LOGON.MSG", pending, file);
    EXPECT_EQ(error, c.refused ? dos::kAccessDenied : dos::kOk) << c.target;
    EXPECT_EQ(Reason(), c.refused ? "has the name of one of the host's files, never replaced" : "")
        << c.target;
    fs_.ForgetFailure();
  }
}

// The kernel's rule for links in a sticky directory all may write to:
// followed only when the link is the run's user's or the directory
// owner's, at every hop.
TEST_F(BoardFilesTest, LinksInASharedStickyDirectoryFollowTheKernelsRule) {
  constexpr std::uint64_t kRun = 1000;
  constexpr std::uint64_t kOther = 2000;
  constexpr std::uint64_t kRoot = 0;
  struct Hop {
    std::uint64_t owner, dir_owner;
    bool sticky, writable_by_all;
  };
  struct Case {
    const char* what;
    std::vector<Hop> hops;  // OUT\LOGON.MSG, then the links it leads through
    bool followed;
  };
  const Case cases[] = {
      {"another user's link", {{kOther, kRoot, true, true}}, false},
      {"the run's user's link", {{kRun, kRoot, true, true}}, true},
      {"the directory owner's link", {{kOther, kOther, true, true}}, true},
      {"another user's link, not sticky", {{kOther, kRoot, false, true}}, true},
      {"another user's link, sticky but not writable by all", {{kOther, kRoot, true, false}}, true},
      {"the run's link on to another user's", {{kRun, kRun, false, false}, {kOther, kRoot, true, true}},
       false},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.SetRunUser(kRun);
    fs.SetFile("ELSEWHERE\\SECRET", "secret");
    std::string at = "OUT\\LOGON.MSG";
    for (std::size_t i = 0; i < c.hops.size(); ++i) {
      const std::string next = i + 1 < c.hops.size() ? "SHARED\\LINK" + std::to_string(i)
                                                      : std::string("ELSEWHERE\\SECRET");
      fs.SetLink(at, next);
      fs.SetLinkOwner(at, c.hops[i].owner, c.hops[i].dir_owner, c.hops[i].sticky,
                      c.hops[i].writable_by_all);
      at = next;
    }
    std::unique_ptr<Replacement> pending;
    std::unique_ptr<File> file;
    const int error = fs.CreateReplacement("OUT\\LOGON.MSG", pending, file);
    EXPECT_EQ(error, c.followed ? dos::kOk : dos::kAccessDenied) << c.what;
    const FileFailure* failure = fs.LastFailure();
    EXPECT_EQ(failure != nullptr ? failure->reason : std::string(),
              c.followed ? "" : "another user's link in a shared sticky directory, never followed")
        << c.what;
    if (!c.followed || error != dos::kOk) continue;
    ASSERT_EQ(file->Write("listing"), dos::kOk);
    Replacement* const one[] = {pending.get()};
    ASSERT_EQ(fs.CommitReplacements(one), dos::kOk) << c.what;
    EXPECT_EQ(fs.Contents("ELSEWHERE\\SECRET"), "listing") << c.what;
  }
}

// Neither through a link to a host file nor as a second name of the
// sysop's notes: the entry is taken away and a new file made.
TEST_F(BoardFilesTest, TheScratchFileIsNeverWrittenThrough) {
  fs_.MarkHostFile("USERS\\USER.LST");
  fs_.SetLink("USERS\\DELETE.ME", "USERS\\USER.LST");
  fs_.SetFile("NOTES.TXT", "notes");
  fs_.SetSecondName("DELETE.ME", "NOTES.TXT");
  for (const char* name : {"USERS\\DELETE.ME", "DELETE.ME"}) {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.CreateHeld(name, file), dos::kOk) << name;
    ASSERT_EQ(file->Write("scratch"), dos::kOk);
    EXPECT_EQ(fs_.Contents(name), "scratch");
    EXPECT_TRUE(fs_.IsHeld(name));
  }
  EXPECT_EQ(fs_.Contents("USERS\\USER.LST"), "records");
  EXPECT_EQ(fs_.Contents("NOTES.TXT"), "notes");
  std::unique_ptr<File> file;

  // Nor replaced by a listing led to it.
  fs_.SetLink("OUT\\LOGON.MSG", "USERS\\DELETE.ME");
  std::unique_ptr<Replacement> pending;
  EXPECT_EQ(fs_.CreateReplacement("OUT\\LOGON.MSG", pending, file), dos::kAccessDenied);
  EXPECT_EQ(Reason(), "the run's own scratch file");
  ASSERT_EQ(fs_.Remove("USERS\\DELETE.ME"), dos::kOk);
  EXPECT_FALSE(fs_.IsHeld("USERS\\DELETE.ME"));
}

TEST_F(BoardFilesTest, AListingThatIsASecondNameIsReplacedTheOtherKept) {
  std::unique_ptr<File> file;
  fs_.SetSecondName("OUT\\LOGON.MSG", "OUT\\BULLETIN");
  std::unique_ptr<Replacement> pending;
  ASSERT_EQ(fs_.CreateReplacement("OUT\\LOGON.MSG", pending, file), dos::kOk);
  ASSERT_EQ(file->Write("listing"), dos::kOk);
  Replacement* const one[] = {pending.get()};
  ASSERT_EQ(fs_.CommitReplacements(one), dos::kOk);
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.MSG"), "listing");
  EXPECT_EQ(fs_.Contents("OUT\\BULLETIN"), "bulletin");
}

// What is neither a file nor a directory counts as missing, judged once
// for every system: never opened, whatever the open byte.
TEST_F(BoardFilesTest, AFifoOrDeviceCountsAsMissingAndIsNeverOpened) {
  fs_.SetDevice("USERS\\USER.LST");
  fs_.SetLink("OUT\\LOGON.MSG", "USERS\\USER.LST");
  for (const char* name : {"USERS\\USER.LST", "OUT\\LOGON.MSG"}) {
    for (std::uint8_t open_byte : {std::uint8_t{0x40}, std::uint8_t{0x00}, std::uint8_t{0x02}}) {
      std::unique_ptr<File> file;
      EXPECT_EQ(fs_.Open(name, open_byte, file), dos::kFileNotFound) << name;
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(Reason(), "is a device, never opened") << name;
      EXPECT_EQ(fs_.Probe(name, open_byte), dos::kFileNotFound) << name;
    }
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Create(name, file), dos::kAccessDenied) << name;
    EXPECT_EQ(Reason(), "is a device") << name;
  }
  EXPECT_EQ(fs_.open_calls, 0);
}

TEST_F(BoardFilesTest, AFailedCommitPutsBackTheListingsBeforeIt) {
  fs_.SetFile("OUT\\LOGON.MSG", "old plain");
  fs_.SetFile("OUT\\LOGON.CLR", "old colour");
  std::unique_ptr<Replacement> plain;
  std::unique_ptr<Replacement> colour;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.CreateReplacement("OUT\\LOGON.MSG", plain, file), dos::kOk);
  ASSERT_EQ(file->Write("new plain"), dos::kOk);
  ASSERT_EQ(fs_.CreateReplacement("OUT\\LOGON.CLR", colour, file), dos::kOk);
  ASSERT_EQ(file->Write("new colour"), dos::kOk);
  fs_.FaultsFor("OUT\\LOGON.CLR").replace_failures = 1;
  Replacement* const both[] = {plain.get(), colour.get()};
  std::size_t failed = 0;
  EXPECT_EQ(fs_.CommitReplacements(both, failed), 5);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.MSG"), "old plain");
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.CLR"), "old colour");
  EXPECT_EQ(fs_.PendingReplacements(), 2);

  ASSERT_EQ(fs_.CommitReplacements(both), dos::kOk);
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.MSG"), "new plain");
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.CLR"), "new colour");
  EXPECT_EQ(fs_.PendingReplacements(), 0);
}

// Both listings written, ready to commit.
struct Pair {
  std::unique_ptr<Replacement> plain;
  std::unique_ptr<Replacement> colour;
};

Pair NewPair(MemoryFileSystem& fs) {
  Pair pair;
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.CreateReplacement("OUT\\LOGON.MSG", pair.plain, file), dos::kOk);
  if (file) {
    EXPECT_EQ(file->Write("new plain"), dos::kOk);
  }
  EXPECT_EQ(fs.CreateReplacement("OUT\\LOGON.CLR", pair.colour, file), dos::kOk);
  if (file) {
    EXPECT_EQ(file->Write("new colour"), dos::kOk);
  }
  return pair;
}

TEST_F(BoardFilesTest, AnotherRunsDirectoryIsWaitedForFromTheFirstListingToTheCommit) {
  MemoryFiles& files = fs_.files();
  files.locked_by_others["OUT\\"] = 2;
  int notices = 0;
  fs_.SetWaitNotice([&notices] { ++notices; });
  Pair pair = NewPair(fs_);
  // Looked at until the other run let go, and told once; the second
  // listing's directory is the run's own by then.
  EXPECT_EQ(files.lock_tries, 3);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(fs_.clock().sleeps, (std::vector<std::chrono::milliseconds>(2, kOtherRunPoll)));
  EXPECT_EQ(files.locks_held, 1);
  Replacement* const both[] = {pair.plain.get(), pair.colour.get()};
  ASSERT_EQ(fs_.CommitReplacements(both), dos::kOk);
  EXPECT_EQ(files.locks_held, 0);
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.MSG"), "new plain");
}

// A directory held past kOtherRunLimit, as the run's clock measures it:
// the listing is refused, nothing of it made.
TEST_F(BoardFilesTest, ADirectoryHeldTooLongRefusesItsListing) {
  fs_.files().locked_by_others["OUT\\"] = 1'000'000;
  std::unique_ptr<Replacement> plain;
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.CreateReplacement("OUT\\LOGON.MSG", plain, file), dos::kSharingViolation);
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(Reason(), kDirectoryHeldTooLong);
  EXPECT_EQ(fs_.clock().sleeps.size(),  // poll: the program's own, on the fake clock
            static_cast<std::size_t>(kOtherRunLimit / kOtherRunPoll));
  EXPECT_EQ(fs_.files().locks_held, 0);
}

// Without swaps the old listings are kept beside theirs until both new
// ones are in place: a failure at the second puts the first back, and a
// kept one that cannot go is told, the new pair standing.
TEST_F(BoardFilesTest, WithoutSwapsTheOldPairIsKeptUntilBothNewOnesAreInPlace) {
  fs_.files().swaps = false;
  fs_.SetFile("OUT\\LOGON.MSG", "old plain");
  fs_.SetFile("OUT\\LOGON.CLR", "old colour");
  Pair pair = NewPair(fs_);
  Replacement* const both[] = {pair.plain.get(), pair.colour.get()};
  fs_.FaultsFor("OUT\\LOGON.CLR").replace_failures = 1;
  EXPECT_EQ(fs_.CommitReplacements(both), 5);
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.MSG"), "old plain");
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.CLR"), "old colour");
  // The old plain one back over its new one, which is spent.
  EXPECT_EQ(fs_.CommitReplacements(both), dos::kInvalidHandle);
  pair = {};
  EXPECT_EQ(fs_.FilesIn("OUT").size(), 3u) << "the listings and BULLETIN alone";

  pair = NewPair(fs_);
  Replacement* const again[] = {pair.plain.get(), pair.colour.get()};
  fs_.files().drop_failures = 1;
  EXPECT_EQ(fs_.CommitReplacements(again), dos::kAccessDenied);
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.MSG"), "new plain");
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.CLR"), "new colour");
  const std::vector<std::string> left = fs_.FilesIn("OUT");
  ASSERT_EQ(left.size(), 4u);
  const FileFailure* failure = fs_.LastFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(std::ranges::find(left, failure->path) != left.end()) << failure->path;
  EXPECT_EQ(failure->reason, "old listing left under this name: cannot remove");
}

TEST_F(BoardFilesTest, OnlyTheRunsOwnUnheldLeftoversGo) {
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".kelbry-1-2-ab", true},
      {".kelbry-1-2-ab.bak", false},
      {".kelbry-1-9-AB", false},
      {".kelbry-1-3-ab", false},  // another run holds it
      {".kelbry-1-4-ab", false},  // another user's
      {".kelbry-1-5-ab", false},  // a link to the host's file
      {".kelbry-1-6-ab", false},  // the host's file itself
      {".kelbry-1-7-ab", false},  // a directory
      {"USERS\\.kelbry-1-8-ab", false},  // not where the listings go
      {".kelbry-1-10-ab", false},  // a second name of BULLETIN
  };
  for (const Case& c : cases) {
    const std::string name = c.name.starts_with("USERS") ? c.name : "OUT\\" + c.name;
    if (c.name == ".kelbry-1-5-ab") {
      fs_.SetLink(name, "USERS\\USER.LST");
    } else if (c.name == ".kelbry-1-7-ab") {
      fs_.SetDirectory(name);
    } else if (c.name == ".kelbry-1-10-ab") {
      fs_.SetSecondName(name, "OUT\\BULLETIN");
    } else {
      fs_.SetFile(name, "left");
    }
  }
  MemoryFiles& files = fs_.files();
  files.held_by_others.insert(MemoryFiles::Key("OUT\\.kelbry-1-3-ab"));
  files.others_files.insert(MemoryFiles::Key("OUT\\.kelbry-1-4-ab"));
  fs_.MarkHostFile("USERS\\USER.LST");
  fs_.MarkHostFile("OUT\\.kelbry-1-6-ab");
  Pair pair = NewPair(fs_);
  for (const Case& c : cases) {
    const std::string name = c.name.starts_with("USERS") ? c.name : "OUT\\" + c.name;
    const bool there = c.name == ".kelbry-1-5-ab" ? files.links.contains(MemoryFiles::Key(name))
                                                   : fs_.HasFile(name) || c.name == ".kelbry-1-7-ab";
    EXPECT_EQ(there, !c.removed) << c.name;
  }
  EXPECT_EQ(fs_.Contents("USERS\\USER.LST"), "records");
}

// A call the system fails, once or always: the rules try again only after
// a failure a change under the step explains, and at most
// kScratchFileTries times.
TEST_F(BoardFilesTest, TheScratchFileIsMadeAgainOnlyAfterAChangeUnderIt) {
  struct Case {
    std::string op;
    Cause cause;
    int more;  // further calls that fail too (-1: all)
    int error;
    int calls;
  };
  const Case cases[] = {
      {"OpenToHold", Cause::kLink, 0, dos::kOk, 2},
      {"OpenToHold", Cause::kNoReader, 0, dos::kOk, 2},
      {"OpenToHold", Cause::kDeletePending, 0, dos::kOk, 2},
      {"TakeHold", Cause::kMissing, 0, dos::kOk, 2},
      {"OpenToHold", Cause::kOther, 0, dos::kAccessDenied, 1},
      {"TakeHold", Cause::kInUse, 0, dos::kAccessDenied, 1},
      {"OpenToHold", Cause::kLink, -1, dos::kAccessDenied, kScratchFileTries},
      {"TakeHold", Cause::kMissing, -1, dos::kAccessDenied, kScratchFileTries},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.SetFile("NOTES.TXT", "notes");
    fs.files().Fault(c.op, {1, dos::kAccessDenied, c.cause, c.more});
    std::unique_ptr<File> file;
    EXPECT_EQ(fs.CreateHeld("DELETE.ME", file), c.error) << c.op << " " << c.more;
    EXPECT_EQ(fs.files().calls[c.op], c.calls) << c.op << " " << c.more;
    EXPECT_EQ(file != nullptr, c.error == dos::kOk) << c.op;
    if (c.error != dos::kOk) {
      ASSERT_NE(fs.LastFailure(), nullptr);
      EXPECT_EQ(fs.LastFailure()->path, "DELETE.ME") << c.op;
    }
  }
}

// A commit that fails at any step leaves both old listings or both new
// ones, and names the listing it failed at; an old one that could not be
// put back is named where it stays.
TEST_F(BoardFilesTest, ACommitFailingAtAnyStepLeavesOnePairAndTellsWhatIsLeft) {
  struct Case {
    std::vector<std::pair<std::string, int>> faults;  // operation, its failing call
    bool new_pair;
    std::string name;    // the listing the failure is told of
    std::string reason;
    bool past;           // the point of no return passed
  };
  const std::string io = dos::Reason(dos::kAccessDenied);
  const Case cases[] = {
      {{{"SyncFile", 1}}, false, "OUT\\LOGON.MSG", io, false},
      {{{"SyncFile", 2}}, false, "OUT\\LOGON.CLR", io, false},
      {{{"NameIn", 1}}, false, "OUT\\LOGON.MSG", io, false},
      {{{"SwapIn", 1}}, false, "OUT\\LOGON.MSG", io, false},
      {{{"SwapIn", 2}}, false, "OUT\\LOGON.CLR", io, false},
      // What the first swap took out is looked at: a failed look is a change.
      {{{"LookIn", 3}}, false, "OUT\\LOGON.MSG", "changed during the run", false},
      {{{"RemoveIn", 1}}, true, "OUT\\LOGON.MSG", "old listing left under this name: " + io,
       true},
      {{{"SyncDirectory", 1}}, true, "OUT\\LOGON.MSG", io, true},
      // Stranded: the new plain listing stays beside the old colour one.
      {{{"SwapIn", 2}, {"SwapIn", 3}}, false, "OUT\\LOGON.MSG",
       "old listing left under this name: not put back", true},
  };
  for (const Case& c : cases) {
    ReturnBeforePointOfNoReturn();  // a commit of an earlier test passed it
    MemoryFileSystem fs;
    fs.SetFile("OUT\\LOGON.MSG", "old plain");
    fs.SetFile("OUT\\LOGON.CLR", "old colour");
    for (const auto& [op, nth] : c.faults) fs.files().Fault(op, {nth, dos::kAccessDenied});
    Pair pair = NewPair(fs);
    Replacement* const both[] = {pair.plain.get(), pair.colour.get()};
    const std::string label = c.faults.front().first + " " + std::to_string(c.faults.size());
    EXPECT_EQ(fs.CommitReplacements(both), dos::kAccessDenied) << label;
    const bool stranded = c.faults.size() > 1;
    EXPECT_EQ(fs.Contents("OUT\\LOGON.MSG"), c.new_pair || stranded ? "new plain" : "old plain")
        << label;
    EXPECT_EQ(fs.Contents("OUT\\LOGON.CLR"), c.new_pair ? "new colour" : "old colour") << label;
    EXPECT_EQ(PastPointOfNoReturn(), c.past) << label;
    const FileFailure* failure = fs.LastFailure();
    ASSERT_NE(failure, nullptr) << label;
    EXPECT_EQ(failure->name, c.name) << label;
    EXPECT_EQ(failure->reason, c.reason) << label;
    if (stranded) {
      // Where the old one stays: under the temporary name it was swapped to.
      EXPECT_TRUE(failure->path.starts_with("OUT\\.KELBRY-0-")) << label << failure->path;
    }
  }  ReturnBeforePointOfNoReturn();
}

}  // namespace
}  // namespace kelbry
