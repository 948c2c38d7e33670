/*
 * Exercises the in-memory file system through its public calls: names, open-file counts, injected
 * faults, shared data, size limits, replacements and refused writes. Each test builds its own
 * MemoryFileSystem, so no state passes from one to the next. Files are planted with SetFile and
 * faults through FaultsFor; the outcome is read back as DOS error codes, through Contents or
 * through an open File.
 */
#include "testing/memory_files.h"

#include <gtest/gtest.h>

#include "testing/read_all.h"

#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

std::string ReadAll(File& file) { return testing::ReadAll(file, 7); }

TEST(MemoryFilesTest, NamesIgnoreCaseAndSeparatorKind) {
  MemoryFileSystem fs;
  fs.SetFile("bbs/users/user.lst", "data");
  EXPECT_TRUE(fs.HasFile("BBS\\USERS\\USER.LST"));
  EXPECT_EQ(fs.Contents("Bbs\\Users/User.Lst"), "data");
  // The directory belongs to the name, so a file of the same last part elsewhere is not found.
  EXPECT_FALSE(fs.HasFile("bbs\\user.lst"));
  EXPECT_EQ(fs.Contents("missing"), "");

  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("BBS\\USERS\\USER.LST", kAccessRead, file), dos::kOk);
  EXPECT_EQ(ReadAll(*file), "data");
}

TEST(MemoryFilesTest, OpenRecordsBytesAndCountsOpenFiles) {
  MemoryFileSystem fs;
  fs.SetFile("a", "x");
  std::unique_ptr<File> first;
  std::unique_ptr<File> second;
  EXPECT_EQ(fs.Open("missing", 0x40, first), dos::kFileNotFound);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(fs.Open("a", 0x20, first), dos::kOk);
  EXPECT_EQ(fs.Probe("a", 0x02), dos::kOk);
  EXPECT_EQ(fs.Probe("missing", 0x02), dos::kFileNotFound);
  EXPECT_EQ(fs.Open("a", 0x00, second), dos::kOk);
  // The bytes stand in call order, with failures and probes included: 0x40 for the missing file,
  // 0x20, the two probes' 0x02, then 0x00. Only Open adds to open_calls, so five bytes go with
  // three calls.
  EXPECT_EQ(fs.open_bytes, (std::vector<std::uint8_t>{0x40, 0x20, 0x02, 0x02, 0x00}));
  EXPECT_EQ(fs.open_calls, 3);
  EXPECT_EQ(fs.open_files, 2);

  EXPECT_EQ(first->Close(), dos::kOk);
  EXPECT_EQ(fs.open_files, 1);
  // A second close is refused and must not lower the count again.
  EXPECT_EQ(first->Close(), dos::kInvalidHandle);
  EXPECT_EQ(fs.open_files, 1);
  first.reset();  // already closed: not counted twice
  EXPECT_EQ(fs.open_files, 1);
  second.reset();  // dropped while open
  EXPECT_EQ(fs.open_files, 0);
}

TEST(MemoryFilesTest, FaultCountsRunDownAndMinusOneStaysForever) {
  MemoryFileSystem fs;
  fs.SetFile("f", "abc");
  // The reference stays in use after the file is opened: faults set through it later also strike
  // the File already open.
  MemoryFileSystem::Faults& faults = fs.FaultsFor("F");
  // Two failures cover the probe and the first Open; the second Open finds none left and succeeds.
  faults.open_failures = 2;
  faults.open_error = 4;
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.Probe("f", 0x02), 4);  // a probe uses up a failure too
  EXPECT_EQ(fs.Open("f", 0x00, file), 4);
  EXPECT_EQ(fs.Open("f", 0x00, file), dos::kOk);
  EXPECT_EQ(fs.open_files, 1);

  faults.read_failures = -1;
  char c = 0;
  // Starts at 1 so that the first failed Read is seen to set it to 0.
  std::size_t got = 1;
  for (int i = 0; i < 3; ++i) {
    // No read error is chosen here, so 30 is the double's own default.
    EXPECT_EQ(file->Read(&c, 1, got), 30);
    EXPECT_EQ(got, 0u);
  }
  faults.read_failures = 0;
  EXPECT_EQ(file->Read(&c, 1, got), dos::kOk);
  // Still the first byte: the failed reads did not move the position.
  EXPECT_EQ(c, 'a');

  faults.close_failures = 1;
  EXPECT_EQ(file->Close(), 6);
  EXPECT_EQ(fs.open_files, 0);  // closed all the same

  // A fault may stand for a file that does not exist at all.
  fs.FaultsFor("nowhere\\x").open_failures = 1;
  fs.FaultsFor("nowhere\\x").open_error = 3;
  EXPECT_EQ(fs.Open("NOWHERE\\X", 0x00, file), 3);
  // With its one failure used up, the name gets the ordinary answer for a missing file.
  EXPECT_EQ(fs.Open("NOWHERE\\X", 0x00, file), dos::kFileNotFound);
  EXPECT_FALSE(fs.HasFile("nowhere\\x"));
}

TEST(MemoryFilesTest, CreateEmptiesAndKeepsFaults) {
  MemoryFileSystem fs;
  fs.SetFile("out", "old contents");
  fs.FaultsFor("out").create_failures = 1;
  fs.FaultsFor("out").create_error = 19;
  std::unique_ptr<File> reader;
  ASSERT_EQ(fs.Open("out", kAccessRead, reader), dos::kOk);
  std::unique_ptr<File> writer;
  EXPECT_EQ(fs.Create("out", writer), 19);
  // The injected failure must strike before the file is emptied.
  EXPECT_EQ(fs.Contents("out"), "old contents");
  ASSERT_EQ(fs.Create("OUT", writer), dos::kOk);
  EXPECT_EQ(fs.Contents("out"), "");
  EXPECT_EQ(ReadAll(*reader), "");  // the open reader sees it emptied

  ASSERT_EQ(fs.Create("new", writer), dos::kOk);
  EXPECT_TRUE(fs.HasFile("NEW"));
  char c = 0;
  std::size_t got = 0;
  EXPECT_NE(writer->Read(&c, 1, got), dos::kOk);  // created for writing only
}

TEST(MemoryFilesTest, OpenFilesShareDataWithLaterChanges) {
  MemoryFileSystem fs;
  fs.SetFile("f", "first");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("f", kAccessReadWrite, file), dos::kOk);
  // SetFile on an existing name changes the data in place, so the open File reads the new bytes.
  fs.SetFile("f", "second version");
  EXPECT_EQ(ReadAll(*file), "second version");

  std::int64_t position = -1;
  // Reading left the position at the end; without this seek the write would append instead of
  // overwriting the first two bytes.
  ASSERT_EQ(file->Seek(0, SeekFrom::kStart, position), dos::kOk);
  EXPECT_EQ(position, 0);
  ASSERT_EQ(file->Write("SE"), dos::kOk);
  EXPECT_EQ(fs.Contents("f"), "SEcond version");
  // The file holds 14 bytes, so seven back from the end is position 7, where "version" begins.
  ASSERT_EQ(file->Seek(-7, SeekFrom::kEnd, position), dos::kOk);
  EXPECT_EQ(position, 7);
  EXPECT_EQ(ReadAll(*file), "version");
  // 14 - 20 is -6, before the start of the file.
  EXPECT_NE(file->Seek(-20, SeekFrom::kEnd, position), dos::kOk);

  // Past the end a write extends the file with zero bytes up to itself.
  ASSERT_EQ(file->Seek(16, SeekFrom::kStart, position), dos::kOk);
  ASSERT_EQ(file->Write("!"), dos::kOk);
  // The length is given because the literal holds zero bytes: 14 bytes of text, zeros at 14 and
  // 15, and the mark at 16 make 17.
  EXPECT_EQ(fs.Contents("f"), std::string("SEcond version\0\0!", 17));
}

TEST(MemoryFilesTest, SizeLimitWritesWhatFitsThenFailsLikeAFullDisk) {
  MemoryFileSystem fs;
  // Faults can be set before the file exists, and Create keeps them.
  fs.FaultsFor("full").size_limit = 5;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Create("full", file), dos::kOk);
  EXPECT_EQ(file->Write("abc"), dos::kOk);
  // Three of the five bytes are taken, so "de" is stored and "fg" is lost, yet the call reports an
  // error: a failed write may still have changed the file.
  EXPECT_EQ(file->Write("defg"), dos::kDiskWriteError);
  EXPECT_EQ(fs.Contents("full"), "abcde");
  EXPECT_EQ(file->Write("h"), dos::kDiskWriteError);
  EXPECT_EQ(fs.Contents("full"), "abcde");
  // An empty write needs no room and succeeds even at the limit.
  EXPECT_EQ(file->Write(""), dos::kOk);
}

TEST(MemoryFilesTest, RemoveLeavesOpenFilesTheirData) {
  MemoryFileSystem fs;
  fs.SetFile("delete.me", "lines");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("DELETE.ME", kAccessRead, file), dos::kOk);
  EXPECT_EQ(fs.Remove("Delete.Me"), dos::kOk);
  EXPECT_FALSE(fs.HasFile("delete.me"));
  EXPECT_EQ(fs.Remove("delete.me"), dos::kFileNotFound);
  std::unique_ptr<File> again;
  EXPECT_EQ(fs.Open("delete.me", kAccessRead, again), dos::kFileNotFound);
  EXPECT_EQ(ReadAll(*file), "lines");
}

TEST(MemoryFilesTest, NamesAreCutAfter79Characters) {
  MemoryFileSystem fs;
  const std::string name(79, 'N');
  fs.SetFile(name, "x");
  std::unique_ptr<File> file;
  // The 83 characters are cut to 79, which match the planted name.
  EXPECT_EQ(fs.Open(name + "TAIL", kAccessRead, file), dos::kOk);
  EXPECT_EQ(fs.Probe(name + "TAIL", kAccessRead), dos::kOk);
  // 78 characters are a different name; the cut does not turn the lookup into a prefix match.
  EXPECT_EQ(fs.Open(name.substr(1), kAccessRead, file), dos::kFileNotFound);
}

TEST(MemoryFilesTest, ReplacementTakesThePlaceOnlyWhenCommitted) {
  MemoryFileSystem fs;
  fs.SetFile("out\\LOGON.MSG", "old");
  std::unique_ptr<File> reader;
  ASSERT_EQ(fs.Open("OUT\\LOGON.MSG", kAccessRead, reader), dos::kOk);
  // The first round drops the replacement, the second commits it. Both work on the same file, so
  // "old" has to survive the first round for the second to pass.
  for (bool commit : {false, true}) {
    std::unique_ptr<Replacement> pending;
    std::unique_ptr<File> file;
    ASSERT_EQ(fs.CreateReplacement("out/logon.msg", pending, file), dos::kOk);
    EXPECT_EQ(fs.PendingReplacements(), 1);
    EXPECT_EQ(file->Write("new"), dos::kOk);
    EXPECT_EQ(file->Close(), dos::kOk);
    EXPECT_EQ(fs.Contents("out\\LOGON.MSG"), "old");
    if (commit) {
      Replacement* const one[] = {pending.get()};
      EXPECT_EQ(fs.CommitReplacements(one), dos::kOk);
      // A replacement can be committed once; after that it is refused like a closed handle.
      EXPECT_EQ(fs.CommitReplacements(one), dos::kInvalidHandle);
    }
    pending.reset();
    EXPECT_EQ(fs.PendingReplacements(), 0);
  }
  EXPECT_EQ(fs.Contents("out\\LOGON.MSG"), "new");
  EXPECT_EQ(ReadAll(*reader), "old");  // opened before: the old file, as after a rename

  // The name's faults strike the replacement.
  fs.FaultsFor("out\\LOGON.CLR").size_limit = 2;
  std::unique_ptr<Replacement> pending;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.CreateReplacement("out\\LOGON.CLR", pending, file), dos::kOk);
  EXPECT_EQ(file->Write("abc"), dos::kDiskWriteError);
  fs.FaultsFor("out\\LOGON.CLR").create_failures = 1;
  EXPECT_EQ(fs.CreateReplacement("out\\LOGON.CLR", pending, file), 5);
}

TEST(MemoryFilesTest, HostFilesAndTheHeldFileAreNeverWrittenOver) {
  MemoryFileSystem fs;
  fs.SetFile("USER.LST", "records");
  fs.MarkHostFile("user.lst");
  fs.MarkHostFile("missing.lst");  // passed over
  EXPECT_TRUE(fs.IsHostFile("USER.LST"));
  EXPECT_FALSE(fs.IsHostFile("missing.lst"));
  std::unique_ptr<File> file;
  std::unique_ptr<Replacement> pending;
  EXPECT_EQ(fs.Create("USER.LST", file), dos::kAccessDenied);
  EXPECT_EQ(fs.CreateHeld("USER.LST", file), dos::kAccessDenied);
  EXPECT_EQ(fs.CreateReplacement("USER.LST", pending, file), dos::kAccessDenied);
  EXPECT_EQ(fs.Open("USER.LST", kAccessReadWrite, file), dos::kAccessDenied);
  // A host file can still be read; the refusals above concern creating, replacing and opening for
  // writing.
  EXPECT_EQ(fs.Open("USER.LST", kAccessRead, file), dos::kOk);
  EXPECT_EQ(fs.Contents("USER.LST"), "records");

  ASSERT_EQ(fs.CreateHeld("DELETE.ME", file), dos::kOk);
  EXPECT_TRUE(fs.IsHeld("delete.me"));
  EXPECT_EQ(fs.CreateReplacement("DELETE.ME", pending, file), dos::kAccessDenied);
  // Removing is allowed where replacing was refused, and it ends the hold on the name.
  EXPECT_EQ(fs.Remove("DELETE.ME"), dos::kOk);
  EXPECT_FALSE(fs.IsHeld("delete.me"));
  // Names with control bytes are refused before the file system sees them.
  EXPECT_EQ(fs.Open(std::string("USER.LST\0", 9), kAccessRead, file), dos::kPathNotFound);
}

}  // namespace
}  // namespace kelbry
