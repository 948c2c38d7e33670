#include "host/board_files.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_error.h"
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

TEST_F(BoardFilesTest, TheScratchFileIsNeverWrittenThrough) {
  fs_.MarkHostFile("USERS\\USER.LST");
  fs_.SetLink("USERS\\DELETE.ME", "USERS\\USER.LST");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.CreateHeld("USERS\\DELETE.ME", file), dos::kOk);
  ASSERT_EQ(file->Write("scratch"), dos::kOk);
  EXPECT_EQ(fs_.Contents("USERS\\USER.LST"), "records");
  EXPECT_EQ(fs_.Contents("USERS\\DELETE.ME"), "scratch");
  EXPECT_TRUE(fs_.IsHeld("USERS\\DELETE.ME"));

  // Nor replaced by a listing led to it.
  fs_.SetLink("OUT\\LOGON.MSG", "USERS\\DELETE.ME");
  std::unique_ptr<Replacement> pending;
  EXPECT_EQ(fs_.CreateReplacement("OUT\\LOGON.MSG", pending, file), dos::kAccessDenied);
  EXPECT_EQ(Reason(), "the run's own scratch file");
  ASSERT_EQ(fs_.Remove("USERS\\DELETE.ME"), dos::kOk);
  EXPECT_FALSE(fs_.IsHeld("USERS\\DELETE.ME"));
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
  EXPECT_EQ(fs_.pending_replacements, 2);

  ASSERT_EQ(fs_.CommitReplacements(both), dos::kOk);
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.MSG"), "new plain");
  EXPECT_EQ(fs_.Contents("OUT\\LOGON.CLR"), "new colour");
  EXPECT_EQ(fs_.pending_replacements, 0);
}

}  // namespace
}  // namespace kelbry
