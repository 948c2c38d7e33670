/*
 * Runs the POSIX file adapter through DOS-style names and checks both the DOS error codes it
 * returns and what is left on disk. A fixture gives every test a new directory that is also the
 * current one, so relative names, drive entries and directory listings can be compared exactly.
 * Cases are mostly tables fed through one loop, and several ask for a probe and an open of the
 * same name so that the two can be seen to agree. Conflicts between runs are staged with flock on
 * separate opens, or with a forked child. Held files and replacements are followed from creation
 * to their removal or commit.
 */
#include "driver/posix_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "host/dos_names.h"
#include "platform/dos/dos_error.h"
#include "testing/posix/lock_holder.h"
#include "testing/posix/unprivileged.h"
#include "testing/read_all.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

namespace stdfs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;
// Lists names that begin with a dot as well, so a pending or leftover temporary file shows up in a
// comparison. The set removes the order of the directory, which the file system does not promise.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string ReadAll(File& file) { return testing::ReadAll(file, 5); }

// Every test works in a fresh directory of its own, which is also the
// current directory, so that drive entries like "c:" can live in it.
class PosixFilesTest : public ::testing::Test {
 protected:
  // The old directory is kept as an open descriptor, not as a path, so that TearDown can return to
  // it with fchdir. A failed ASSERT here ends the setup, and GoogleTest then skips the test body.
  void SetUp() override {
    saved_cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_cwd_, 0);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    stdfs::create_directories("BBS/Users");
    WriteFile("BBS/Users/user.lst", "user records");
  }

  // Runs even after a SetUp that failed, hence the check for a descriptor that was never opened.
  // Going back happens before the members are destroyed, so the process is no longer inside the
  // directory that temp_ stands for.
  void TearDown() override {
    if (saved_cwd_ >= 0) {
      EXPECT_EQ(::fchdir(saved_cwd_), 0);
      ::close(saved_cwd_);
    }
  }

  // GoogleTest builds a new fixture for each test, so host-file marks, typed spellings and the
  // last failure do not carry over from one test to the next.
  PosixFileSystem fs_;
  testing::TempDir temp_;
  // Must stay declared after temp_: members are initialised in the order of declaration, and this
  // one reads temp_.
  std::string root_ = temp_.path().string();
  int saved_cwd_ = -1;
};

// One name with its expected result; path counts only when error is dos::kOk and stays empty in
// the other rows.
struct ResolveCase {
  std::string name;
  int error;
  std::string path;
};

// The path starts as "untouched", so a Resolve that returned kOk without setting it would fail the
// comparison. EXPECT is used so that one bad row does not hide the rows after it, and
// PrintToString makes control and high bytes readable in the message.
void ExpectResolves(PosixFileSystem& fs, const std::vector<ResolveCase>& cases) {
  for (const ResolveCase& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(fs.Resolve(c.name, path), c.error) << ::testing::PrintToString(c.name);
    if (c.error == dos::kOk) {
      EXPECT_EQ(path, c.path) << ::testing::PrintToString(c.name);
    }
  }
}

// An expected path has the spelling found on disk, while ".", ".." and a trailing separator stay
// as typed and doubled separators become one. A missing last component is kFileNotFound; a missing
// earlier one, or one followed by a separator, is kPathNotFound.
TEST_F(PosixFilesTest, ResolvesComponentsIgnoringCase) {
  // Needs a file system that tells case apart, since these are two files. For "a.Txt" neither is
  // exact, and "A.TXT" wins because 'A' (0x41) sorts before 'a' (0x61).
  WriteFile("a.txt", "lower");
  WriteFile("A.TXT", "upper");
  WriteFile("\xe9t\xe9.txt", "high bytes");
  WriteFile("caf\x82.txt", "code page 437");
  // The literal is split because "b" and "e" are hex digits and would otherwise be read as part of
  // the \x81 escape.
  WriteFile("\x81" "ber.txt", "code page 437");
  // Spells the absolute root as a DOS caller might: "/tmp/ab" would become "\TMP\AB". Each
  // directory above the test's own then has to be found without regard to case too.
  std::string dos_root = root_;
  for (char& c : dos_root) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The row with the NUL passes its length, 18 characters, the NUL and "tail" making 23; without
  // it the string would end at the NUL and name an existing file.
  ExpectResolves(fs_, {
      {"bbs\\USERS\\USER.LST", dos::kOk, "BBS/Users/user.lst"},
      {"BBS/Users/user.lst", dos::kOk, "BBS/Users/user.lst"},
      {"bbs\\\\users//user.lst", dos::kOk, "BBS/Users/user.lst"},
      {".\\bbs\\users\\..\\USERS\\.\\user.lst", dos::kOk, "./BBS/Users/../Users/./user.lst"},
      {"bbs\\users\\", dos::kOk, "BBS/Users/"},
      {dos_root + "\\BBS\\USERS\\USER.LST", dos::kOk, root_ + "/BBS/Users/user.lst"},
      {"a.txt", dos::kOk, "a.txt"},  // an exact match wins over a case-blind one
      {"A.TXT", dos::kOk, "A.TXT"},
      {"a.Txt", dos::kOk, "A.TXT"},  // case-blind only: the first in byte order
      {"\xe9T\xe9.TXT", dos::kOk, "\xe9t\xe9.txt"},
      {"\xc9T\xc9.TXT", dos::kFileNotFound, ""},  // no letters of code page 437
      {"CAFE.TXT", dos::kOk, "caf\x82.txt"},        // as DOS folds an \x82, to E
      {"\x9a" "BER.TXT", dos::kOk, "\x81" "ber.txt"},
      // DOS refused control bytes in names; a NUL would cut the path.
      {std::string("bbs\\users\\user.lst\0tail", 23), dos::kPathNotFound, ""},
      {"bbs\\users\\user.lst\x1f", dos::kPathNotFound, ""},
      {"bbs\\users\\nothere.lst", dos::kFileNotFound, ""},
      {"bbs\\nothere\\user.lst", dos::kPathNotFound, ""},
      {"nothere\\user.lst", dos::kPathNotFound, ""},
      {"bbs\\users\\nothere\\", dos::kPathNotFound, ""},
      {"bbs\\users\\user.lst\\x", dos::kPathNotFound, ""},  // a file as a directory
      {"", dos::kFileNotFound, ""},
  });
}

// A drive is an entry such as "c:" in the current directory, found without regard to case. "c:kvr"
// without a separator gives the same path as "C:\KVR": it starts at the top of the drive.
TEST_F(PosixFilesTest, DrivesResolveThroughEntriesOfTheCurrentDirectory) {
  stdfs::create_directories("drive_c/KVR/USERS");
  WriteFile("drive_c/KVR/USERS/user.lst", "on drive c");
  stdfs::create_directory_symlink("drive_c", "c:");
  // The entry is found for drive E but is no directory, so a name below it ends in kPathNotFound,
  // just as for D, which has no entry.
  WriteFile("e:", "a file, not a drive");
  stdfs::create_directories("X:");
  stdfs::create_directories("x:");
  // Each twin holds a file of its own, so a resolver that picked either directory would succeed on
  // one of the two names and be noticed.
  WriteFile("X:/upper", "");
  WriteFile("x:/lower", "");
  ExpectResolves(fs_, {
      {"C:\\KVR\\USERS\\USER.LST", dos::kOk, "c:/KVR/USERS/user.lst"},
      {"c:kvr\\users\\user.lst", dos::kOk, "c:/KVR/USERS/user.lst"},
      {"C:\\", dos::kOk, "c:/"},
      {"C:\\KVR\\MISSING.LST", dos::kFileNotFound, ""},
      {"D:\\KVR\\USERS\\USER.LST", dos::kPathNotFound, ""},
      {"E:\\x", dos::kPathNotFound, ""},
      // Two drives of one letter could be anybody's: neither is guessed.
      {"X:\\UPPER", dos::kPathNotFound, ""},
      {"x:\\LOWER", dos::kPathNotFound, ""},
  });

  std::unique_ptr<File> file;
  // 0x40 is read access with deny-none. The open has to pass the link "c:" to reach the file in
  // drive_c.
  ASSERT_EQ(fs_.Open("C:\\KVR\\USERS\\USER.LST", 0x40, file), dos::kOk);
  EXPECT_EQ(ReadAll(*file), "on drive c");
}

// Files and directories differ here: an exact match decides between two files, but two directories
// whose names differ only in case are refused even when one is spelt exactly.
TEST_F(PosixFilesTest, TwinDirectoriesAreNotGuessed) {
  stdfs::create_directories("board");
  stdfs::create_directories("BOARD");
  WriteFile("board/STATUS.DAT", "");
  WriteFile("BOARD/STATUS.DAT", "");
  stdfs::create_directories("one/data");
  // The link's target is relative to the link, so one/DATA leads to one/data. Both spellings reach
  // the same directory, so there is nothing to guess and the name resolves.
  stdfs::create_directory_symlink("data", "one/DATA");
  WriteFile("one/data/USER.LST", "");
  ExpectResolves(fs_, {
      {"BOARD\\STATUS.DAT", dos::kPathNotFound, ""},  // exact match or not
      {"board\\STATUS.DAT", dos::kPathNotFound, ""},
      {"Board\\", dos::kPathNotFound, ""},
      {"ONE\\DATA\\USER.LST", dos::kOk, "one/DATA/USER.LST"},  // twins of one directory
  });
  // The spelling typed wins, for that name alone.
  fs_.SpellAsTyped("BOARD\\STATUS.DAT", "board\\STATUS.DAT");
  // The typed spelling applies to the exact name it was given for. "BOARD\status.dat" differs from
  // it in the last component, so it is still ambiguous.
  ExpectResolves(fs_, {
      {"BOARD\\STATUS.DAT", dos::kOk, "board/STATUS.DAT"},
      {"BOARD\\status.dat", dos::kPathNotFound, ""},
  });
  // A later spelling for the same name takes the place of the earlier one. "Board" matches neither
  // directory exactly, so the name is ambiguous again.
  fs_.SpellAsTyped("BOARD\\STATUS.DAT", "Board\\STATUS.DAT");
  ExpectResolves(fs_, {{"BOARD\\STATUS.DAT", dos::kPathNotFound, ""}});
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open("BOARD\\STATUS.DAT", kAccessRead, file), dos::kPathNotFound);
  ASSERT_NE(fs_.LastFailure(), nullptr);
  // The reason lists the candidates in byte order, upper case first, whatever order the directory
  // gives them in.
  EXPECT_EQ(fs_.LastFailure()->reason, "more than one entry matches: BOARD, board");
}

// Follows one file through opens that must neither create nor shorten it; the expected contents
// show which bytes each write touched.
TEST_F(PosixFilesTest, OpenReadsWritesAndSeeksWithoutTruncating) {
  WriteFile("data.txt", "hello world");
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.Open("missing.txt", kAccessReadWrite, file), dos::kFileNotFound);
  EXPECT_FALSE(stdfs::exists("missing.txt"));

  // Five bytes are written over the start of eleven; the other six, " world", must survive because
  // Open does not truncate.
  ASSERT_EQ(fs_.Open("DATA.TXT", kAccessWrite, file), dos::kOk);
  EXPECT_EQ(file->Write("HELLO"), dos::kOk);
  char c = 0;
  std::size_t got = 0;
  EXPECT_NE(file->Read(&c, 1, got), dos::kOk);  // opened for writing only
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(ReadFile("data.txt"), "HELLO world");

  ASSERT_EQ(fs_.Open("data.txt", kAccessReadWrite, file), dos::kOk);
  std::int64_t position = -1;
  ASSERT_EQ(file->Seek(0, SeekFrom::kEnd, position), dos::kOk);
  EXPECT_EQ(position, 11);
  ASSERT_EQ(file->Seek(6, SeekFrom::kStart, position), dos::kOk);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(ReadAll(*file), "world");
  // Five back from the end of 11 is position 6. The six bytes of "WORLD!" then cover "world" and
  // run one past the old end, making the file 12 bytes long.
  ASSERT_EQ(file->Seek(-5, SeekFrom::kEnd, position), dos::kOk);
  EXPECT_EQ(file->Write("WORLD!"), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(ReadFile("data.txt"), "HELLO WORLD!");

  // The object outlives its Close, and each later call on it must answer kInvalidHandle instead of
  // reaching a descriptor number that may by then belong to another file.
  EXPECT_EQ(file->Close(), dos::kInvalidHandle);
  EXPECT_EQ(file->Read(&c, 1, got), dos::kInvalidHandle);
  EXPECT_EQ(file->Write("x"), dos::kInvalidHandle);
}

TEST_F(PosixFilesTest, OpenBytesOutsideTheTableAreInvalid) {
  // The low bits carry the access, 0 to 2, and the high digit the deny mode. 0x03 and 0x07 fail by
  // their access, 0x30, 0x50, 0x60 and 0x70 by their deny mode, and 0x33 by both.
  const std::uint8_t invalid[] = {0x03, 0x07, 0x30, 0x50, 0x60, 0x70, 0x33};
  for (std::uint8_t open_byte : invalid) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Open("bbs\\users\\user.lst", open_byte, file), dos::kInvalidAccessCode)
        << static_cast<int>(open_byte);
    // A refused open leaves the caller without a file.
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(fs_.Probe("bbs\\users\\user.lst", open_byte), dos::kInvalidAccessCode)
        << static_cast<int>(open_byte);
  }
}

// Read access gets a handle on a directory, and only the read itself is denied; write access is
// denied at the open. A file name with a trailing separator is asked for as a directory, so that
// is kPathNotFound.
TEST_F(PosixFilesTest, DirectoriesOpenForReadingButDoNotRead) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open("bbs\\users", kAccessRead | kShareDenyNone, file), dos::kOk);
  char block[4];
  std::size_t got = 0;
  EXPECT_EQ(file->Read(block, sizeof block, got), dos::kAccessDenied);
  EXPECT_EQ(fs_.Open("bbs\\users", kAccessWrite, file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Open("bbs\\users\\", kAccessReadWrite, file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Open("bbs\\users\\user.lst\\", kAccessRead, file), dos::kPathNotFound);
}

// A flock belongs to the open file, not to the process, so two opens inside this test conflict as
// those of two programs would.
TEST_F(PosixFilesTest, DenyModesConflictThroughFlock) {
  struct Case {
    std::uint8_t held;
    std::uint8_t wanted;
    int error;
  };
  // 0x10 (deny all) acts as an exclusive lock and 0x20 (deny write) as a shared one, so 0x20 meets
  // 0x20 freely but not 0x10. The compatibility modes 0x00 and 0x02 and deny-none 0x40 neither
  // take a lock nor test for one, so they pass beside a held 0x10.
  const Case cases[] = {
      {0x10, 0x10, dos::kSharingViolation},
      {0x10, 0x20, dos::kSharingViolation},
      {0x10, 0x40, dos::kOk},
      {0x10, 0x00, dos::kOk},
      {0x10, 0x02, dos::kOk},
      {0x20, 0x20, dos::kOk},
      {0x20, 0x10, dos::kSharingViolation},
      {0x20, 0x40, dos::kOk},
      {0x40, 0x10, dos::kOk},  // deny-none takes no lock for others to meet
      {0x02, 0x11, dos::kOk},
  };
  const std::string name = "BBS\\USERS\\USER.LST";
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.held) + " then " + std::to_string(c.wanted);
    std::unique_ptr<File> held;
    ASSERT_EQ(fs_.Open(name, c.held, held), dos::kOk) << label;
    // The probe comes before the open and must foretell its result without keeping a lock, or the
    // open after it would be refused in the rows that expect success.
    EXPECT_EQ(fs_.Probe(name, c.wanted), c.error) << label;
    std::unique_ptr<File> second;
    EXPECT_EQ(fs_.Open(name, c.wanted, second), c.error) << label;
    EXPECT_EQ(second != nullptr, c.error == dos::kOk) << label;
    // Needed before the last open of the round. In the row 0x40 then 0x10, the second file holds
    // the exclusive lock, and a new 0x10 open of the same name would collide with it.
    second.reset();
    EXPECT_EQ(held->Close(), dos::kOk) << label;
    // Closing gives the lock up.
    EXPECT_EQ(fs_.Open(name, c.wanted, second), dos::kOk) << label;
  }
}

TEST_F(PosixFilesTest, DenyNoneIgnoresLocksOfOtherProcesses) {
  // The lock sits in a real second process here, so the result does not depend on how locks behave
  // between opens of one process.
  testing::LockHolder holder({"BBS/Users/user.lst"});
  ASSERT_TRUE(holder.locked());
  // Should an open or read block on the other process's locks, the alarm
  // ends the test instead of letting it hang.
  ::alarm(30);
  // These bytes must open, and read to the end, while the lock is held.
  const std::uint8_t unlocked[] = {kAccessRead | kShareDenyNone, kAccessRead | kShareCompatibility,
                                   kAccessReadWrite | kShareDenyNone};
  for (std::uint8_t open_byte : unlocked) {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.Open("bbs\\users\\user.lst", open_byte, file), dos::kOk)
        << static_cast<int>(open_byte);
    EXPECT_EQ(ReadAll(*file), "user records");
    EXPECT_EQ(file->Close(), dos::kOk);
  }
  std::unique_ptr<File> file;
  // The deny modes do meet the lock. That even 0x20, which shares with other readers, is refused
  // shows that the holder's lock is exclusive.
  EXPECT_EQ(fs_.Open("bbs\\users\\user.lst", 0x20, file), dos::kSharingViolation);
  EXPECT_EQ(fs_.Open("bbs\\users\\user.lst", 0x10, file), dos::kSharingViolation);
  EXPECT_EQ(fs_.Probe("bbs\\users\\user.lst", 0x12), dos::kSharingViolation);
  ::alarm(0);
}

// The output directory's lock is a flock on the directory itself: nothing
// is made in it, a second holder is refused until the first lets go, and
// the rules wait for it.
TEST_F(PosixFilesTest, AnOutputDirectoryIsLockedByItselfAndWaitedFor) {
  stdfs::create_directories("BBS/OUT");
  WriteFile("BBS/OUT/LOGON.MSG", "old");
  // Taken before any lock, so the later comparisons would show a lock file or temporary file added
  // to the directory.
  const std::set<std::string> before = Entries("BBS/OUT");
  PosixFiles first;
  Where target;
  Why why;
  ASSERT_EQ(DosNames(first).Resolve("BBS\\OUT\\LOGON.MSG", true, target, why), dos::kOk);
  std::unique_ptr<Hold> lock;
  FileId dir;
  // Locking takes two steps: the directory is opened, which gives a Hold and the directory's
  // identity, and then that Hold is locked. The lock lasts as long as the Hold does.
  ASSERT_EQ(first.OpenDirectoryToLock(target, lock, dir, why), dos::kOk);
  ASSERT_EQ(first.LockAgainstOtherRuns(target, *lock, false, why), dos::kOk);
  EXPECT_EQ(Entries("BBS/OUT"), before);

  // A second adapter in the same process is enough to play another run, as its own open of the
  // directory carries its own flock.
  PosixFiles second;
  std::unique_ptr<Hold> other;
  FileId other_dir;
  ASSERT_EQ(second.OpenDirectoryToLock(target, other, other_dir, why), dos::kOk);
  EXPECT_TRUE(other_dir == dir);
  // With false as the third argument the call comes back refused while the lock is taken, and why
  // tells that another run has it.
  EXPECT_EQ(second.LockAgainstOtherRuns(target, *other, false, why), dos::kSharingViolation);
  EXPECT_EQ(why.refusal, Refusal::kHeldByAnotherRun);
  other.reset();

  // The rules wait; the first lets go once they say so.
  int notices = 0;
  // The lock waited for is held by this very thread, so it has to be given up inside the notice;
  // nothing else could release it while CreateReplacement waits.
  fs_.SetWaitNotice([&] {
    ++notices;
    lock.reset();
  });
  std::unique_ptr<Replacement> replacement;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.CreateReplacement("BBS\\OUT\\LOGON.MSG", replacement, file), dos::kOk);
  EXPECT_EQ(notices, 1);
  ASSERT_EQ(file->Write("new"), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  Replacement* const one[] = {replacement.get()};
  ASSERT_EQ(fs_.CommitReplacements(one), dos::kOk);
  EXPECT_EQ(ReadFile("BBS/OUT/LOGON.MSG"), "new");
  // After the commit the directory has the same names as before: the new text took over the old
  // name and no temporary entry is left.
  EXPECT_EQ(Entries("BBS/OUT"), before);
  // The notice captures locals by reference, and fs_ outlives them, so it is cleared before they
  // go out of scope.
  fs_.SetWaitNotice({});
}

// A leftover another process holds by any lock stays, a shared flock
// (a reader's deny-write) as much as an exclusive one; an unheld one goes.
TEST_F(PosixFilesTest, ALeftoverHeldByAnyLockStays) {
  stdfs::create_directories("BBS/OUT");
  for (const char* name : {".kelbry-1-2-ab", ".kelbry-1-3-ab", ".kelbry-1-4-ab"}) {
    WriteFile(std::string("BBS/OUT/") + name, "left");
  }
  // The two descriptors come from opens of their own, so their locks stand against the adapter's
  // although all are in one process.
  const int shared = ::open("BBS/OUT/.kelbry-1-2-ab", O_RDONLY | O_CLOEXEC);
  const int exclusive = ::open("BBS/OUT/.kelbry-1-3-ab", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(shared, 0);
  ASSERT_GE(exclusive, 0);
  ASSERT_EQ(::flock(shared, LOCK_SH), 0);
  ASSERT_EQ(::flock(exclusive, LOCK_EX), 0);
  std::unique_ptr<Replacement> replacement;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.CreateReplacement("BBS\\OUT\\LOGON.MSG", replacement, file), dos::kOk);
  // Checked while the replacement is still pending: the third leftover is gone, the two locked
  // ones remain, and the new file has no entry in the directory yet.
  EXPECT_EQ(Entries("BBS/OUT"), (std::set<std::string>{".kelbry-1-2-ab", ".kelbry-1-3-ab"}));
  ::close(shared);
  ::close(exclusive);
}

// Creating over a match empties that file and keeps the name it has on disk; a name without a
// match is made with the case as typed.
TEST_F(PosixFilesTest, CreateReplacesACaseBlindMatch) {
  WriteFile("BBS/Users/user.lst", "a longer old text");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Create("bbs\\users\\USER.LST", file), dos::kOk);
  EXPECT_EQ(file->Write("new"), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(Entries("BBS/Users"), std::set<std::string>{"user.lst"});
  EXPECT_EQ(ReadFile("BBS/Users/user.lst"), "new");

  // The mask belongs to the whole process, so it is fixed for this one call, to make the expected
  // 0644 independent of the environment, and put back at once.
  const mode_t old_mask = ::umask(022);
  ASSERT_EQ(fs_.Create("bbs\\users\\NewFile.Txt", file), dos::kOk);
  ::umask(old_mask);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(Entries("BBS/Users"), (std::set<std::string>{"NewFile.Txt", "user.lst"}));
  struct stat st {};
  ASSERT_EQ(::stat("BBS/Users/NewFile.Txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  EXPECT_EQ(fs_.Create("bbs\\missing\\x.txt", file), dos::kPathNotFound);
  EXPECT_EQ(fs_.Create("C:\\x.txt", file), dos::kPathNotFound);
  EXPECT_EQ(fs_.Create("bbs\\users", file), dos::kAccessDenied);
}

// What the rules judge a link by, at each hop the adapter follows: the
// link's owner, its directory's owner and whether that is sticky and
// writable by all.
TEST_F(PosixFilesTest, FollowReportsEachLinkWithItsDirectory) {
  stdfs::create_directories("shared");
  // Sets the sticky bit and write access for all, the pair the second hop must report. BBS gets
  // 0755 explicitly so that the first hop does not depend on the umask.
  stdfs::permissions("shared", stdfs::perms(01777));
  stdfs::permissions("BBS", stdfs::perms(0755));
  stdfs::create_symlink("../shared/next", "BBS/LOGON.MSG");
  stdfs::create_symlink("../BBS/Users/user.lst", "shared/next");
  // Only root may give a link away. Run as root, the test makes the second link's owner differ
  // from its directory's; run as another user it keeps its own id, and the check of the owner
  // still holds.
  const uid_t other = ::geteuid() == 0 ? 4242 : ::geteuid();
  if (other != ::geteuid()) {
    // lchown changes the link itself; chown would follow it and change user.lst.
    ASSERT_EQ(::lchown("shared/next", other, other), 0);
  }
  PosixFiles adapter;
  Where where;
  Why why;
  ASSERT_EQ(DosNames(adapter).Resolve("bbs\\logon.msg", true, where, why), dos::kOk);
  Where target;
  EntryLook look;
  std::vector<LinkHop> hops;
  ASSERT_EQ(adapter.Follow(where, target, look, hops, why), dos::kOk);
  EXPECT_EQ(look.kind, EntryKind::kFile);
  // Each link's text is joined to the directory of the link, without folding "..": "BBS" with
  // "../shared/next" gives "BBS/../shared/next", and its directory with "../BBS/Users/user.lst"
  // gives this path.
  EXPECT_EQ(target.path, "BBS/../shared/../BBS/Users/user.lst");
  ASSERT_EQ(hops.size(), 2u);
  EXPECT_EQ(hops[0].owner, ::geteuid());
  EXPECT_EQ(hops[0].dir_owner, ::geteuid());
  EXPECT_FALSE(hops[0].dir_sticky || hops[0].dir_writable_by_all);
  EXPECT_EQ(hops[1].path, "BBS/../shared/next");
  EXPECT_EQ(hops[1].owner, other);
  EXPECT_TRUE(hops[1].dir_sticky && hops[1].dir_writable_by_all);
  EXPECT_EQ(adapter.RunUser(), ::geteuid());
}

TEST_F(PosixFilesTest, ProbeNeverOpensForWriting) {
  WriteFile("watched.dat", "content");
  const timespec old_times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
  // The times are set before the watch is added, because setting them is itself an IN_ATTRIB
  // event.
  ASSERT_EQ(::utimensat(AT_FDCWD, "watched.dat", old_times, 0), 0);
  // Non-blocking, so that a read with no event waiting fails at once; the check after the probes
  // relies on that failure.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_CLOSE_WRITE is reported when a descriptor opened for writing is closed, even if nothing was
  // written, so a probe that merely opened the file that way would be caught.
  ASSERT_GE(::inotify_add_watch(watch, "watched.dat", IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE),
            0);

  const std::uint8_t probes[] = {0x02, 0x01, 0x12, 0x22, 0x42, 0x00};
  for (std::uint8_t open_byte : probes) {
    EXPECT_EQ(fs_.Probe("WATCHED.DAT", open_byte), dos::kOk) << static_cast<int>(open_byte);
  }
  // The kernel fills the buffer with inotify_event records, hence the alignment.
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the probes were seen writing";
  struct stat st {};
  ASSERT_EQ(::stat("watched.dat", &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
  EXPECT_EQ(ReadFile("watched.dat"), "content");

  // The watch does see an open for writing.
  std::unique_ptr<File> file;
  // Shows that the silence above means something: the same watch reports an open for writing
  // followed by a close, with no write between them.
  ASSERT_EQ(fs_.Open("watched.dat", kAccessReadWrite, file), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_GT(::read(watch, events, sizeof events), 0);
  ::close(watch);
}

// The codes are those Open gives for the same kinds of name: a missing file, a missing directory,
// and a directory asked for with write access.
TEST_F(PosixFilesTest, ProbeReportsWhatOpenWould) {
  EXPECT_EQ(fs_.Probe("bbs\\users\\user.lst", kAccessReadWrite), dos::kOk);
  EXPECT_EQ(fs_.Probe("bbs\\users\\none.lst", kAccessReadWrite), dos::kFileNotFound);
  EXPECT_EQ(fs_.Probe("bbs\\none\\user.lst", kAccessRead), dos::kPathNotFound);
  EXPECT_EQ(fs_.Probe("bbs\\users", kAccessRead), dos::kOk);
  EXPECT_EQ(fs_.Probe("bbs\\users", kAccessReadWrite), dos::kAccessDenied);
  EXPECT_EQ(fs_.Probe("bbs\\users\\", kAccessWrite), dos::kAccessDenied);
}

// Root passes every access check: the checks run in a child as nobody.
TEST_F(PosixFilesTest, ReadOnlyFilesRefuseWriteAccess) {
  // FindUnprivileged says here why no such user can be had, which becomes the skip message.
  std::string why_not;
  const std::optional<testing::Unprivileged> user = testing::FindUnprivileged(why_not);
  if (!user) GTEST_SKIP() << why_not;
  WriteFile("locked.dat", "x");
  ASSERT_EQ(::chmod("locked.dat", 0444), 0);
  stdfs::create_directory("shut");
  ASSERT_EQ(::chmod("shut", 0555), 0);
  ASSERT_EQ(::chmod(".", 0755), 0);  // for the user to reach
  // The child hands its results back as one string, since a failed EXPECT in another process would
  // not count in this one. It builds its own file system, so its failure record starts empty.
  const testing::ChildOutcome outcome = testing::RunAsUnprivileged(*user, [] {
    PosixFileSystem fs;
    std::unique_ptr<File> file;
    std::unique_ptr<Replacement> replacement;
    std::string results;
    // Writes each result as "5 (path: reason) ", or the bare number when there is no recorded
    // failure. The three probes come first because they record nothing; after a failed Open the
    // record would be there and be printed with them.
    auto add = [&](int result) {
      results += std::to_string(result) + " ";
      if (result != 0 && fs.LastFailure() != nullptr) {
        results += "(" + fs.LastFailure()->path + ": " + fs.LastFailure()->reason + ") ";
      }
    };
    add(fs.Probe("LOCKED.DAT", kAccessReadWrite));
    add(fs.Probe("LOCKED.DAT", kAccessWrite));
    add(fs.Probe("LOCKED.DAT", kAccessRead));
    add(fs.Open("LOCKED.DAT", kAccessWrite, file));
    add(fs.Create("LOCKED.DAT", file));
    add(fs.CreateReplacement("LOCKED.DAT", replacement, file));
    add(fs.CreateReplacement("SHUT\\NEW.DAT", replacement, file));
    add(fs.CreateHeld("SHUT\\HELD.DAT", file));
    return results;
  });
  ASSERT_TRUE(outcome.ran) << outcome.result;
  // Failures are told with canonical paths, so the expected text needs the root with its links
  // resolved.
  const std::string locked = stdfs::canonical(root_).string() + "/locked.dat";
  const std::string shut = stdfs::canonical(root_).string() + "/shut";
  const std::string denied = ": permission denied) ";
  // Eight results in the order of the calls. CreateReplacement in the shut directory blames the
  // directory, while CreateHeld blames the file it was to make there.
  EXPECT_EQ(outcome.result, "5 5 0 5 (" + locked + denied + "5 (" + locked + denied + "5 (" +
                                locked + denied + "5 (" + shut + denied + "5 (" + shut +
                                "/HELD.DAT" + denied);
}

// A removed name is then missing, and a directory is refused and left in place.
TEST_F(PosixFilesTest, RemoveDeletesTheResolvedFile) {
  EXPECT_EQ(fs_.Remove("BBS\\USERS\\USER.LST"), dos::kOk);
  EXPECT_TRUE(Entries("BBS/Users").empty());
  EXPECT_EQ(fs_.Remove("BBS\\USERS\\USER.LST"), dos::kFileNotFound);
  EXPECT_EQ(fs_.Remove("nodir\\x"), dos::kPathNotFound);
  EXPECT_EQ(fs_.Remove("bbs\\users"), dos::kAccessDenied);
  EXPECT_TRUE(stdfs::is_directory("BBS/Users"));
}

TEST_F(PosixFilesTest, FullDiskWriteComesUpShort) {
  // In a child, so that the file size limit stays out of this process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit stands in for a full disk. With SIGXFSZ ignored, a write beyond it fails with an
    // error instead of killing the child.
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
    PosixFileSystem fs;
    std::unique_ptr<File> file;
    // Each step runs only if the one before gave the expected code, so the exit status is the
    // first unexpected result. The first write stores 1000 of 5000 bytes and must report the
    // shortfall; the second finds no room at all.
    int result = fs.Create("big.dat", file);
    if (result == dos::kOk) result = file->Write(std::string(5000, 'x'));
    if (result == dos::kDiskWriteError) result = file->Write("y");
    // The file tells its own failure.
    const FileFailure* failure = fs.LastFailure();
    // 99 marks a wrong failure record. The child leaves by _exit throughout, so it runs no
    // destructors or exit handlers of the test process it was copied from.
    if (failure == nullptr || failure->name != "big.dat" ||
        failure->reason != "file size limit reached" || !failure->path.ends_with("/big.dat")) {
      ::_exit(99);
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Succeeds only if both writes failed with this code and the record was right.
  EXPECT_EQ(WEXITSTATUS(status), dos::kDiskWriteError);
  EXPECT_EQ(ReadFile("big.dat"), std::string(1000, 'x'));
}

TEST_F(PosixFilesTest, NamesAreCutAfter79Characters) {
  // 75 letters and ".txt" make exactly 79 characters, the longest name that is used whole.
  const std::string name = std::string(75, 'n') + ".txt";
  ASSERT_EQ(name.size(), kMaxFileName);
  WriteFile(name, "short name");
  // Six more characters make 85. Cut back to 79, the upper-case name matches the file on disk
  // without regard to case.
  std::string dos_name = name + "EXTRA1";
  for (char& c : dos_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(dos_name.size(), 85u);

  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open(dos_name, kAccessRead, file), dos::kOk);
  EXPECT_EQ(ReadAll(*file), "short name");
  EXPECT_EQ(fs_.Probe(dos_name, kAccessReadWrite), dos::kOk);
  // Creating or removing under a cut name could hit any other file: both
  // are refused, and the file of the short name stays as it was.
  EXPECT_EQ(fs_.Create(dos_name, file), dos::kPathNotFound);
  EXPECT_EQ(fs_.Remove(dos_name), dos::kPathNotFound);
  EXPECT_EQ(ReadFile(name), "short name");
  // At exactly 79 characters nothing is cut, so Create is allowed and empties the file.
  ASSERT_EQ(fs_.Create(name, file), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(ReadFile(name), "");
}


TEST_F(PosixFilesTest, FifosSocketsAndDevicesCountAsMissing) {
  ASSERT_EQ(::mkfifo("pipe", 0666), 0);
  // The device is reached through a link, so the kind has to be judged on the target, not on the
  // entry.
  stdfs::create_symlink("/dev/zero", "zero");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A relative path puts the socket in the test's directory and fits sun_path however long the
  // path of that directory is.
  std::snprintf(address.sun_path, sizeof address.sun_path, "sock");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // An open of the FIFO that blocked would never come back.
  ::alarm(30);
  // Opens and probes treat all three as missing whatever the access asked for, whereas Create and
  // CreateReplacement refuse with kAccessDenied, as the name is taken.
  for (const char* name : {"PIPE", "zero", "sock"}) {
    for (std::uint8_t open_byte : {std::uint8_t{0x40}, std::uint8_t{0x00}, std::uint8_t{0x01},
                                   std::uint8_t{0x02}, std::uint8_t{0x12}}) {
      std::unique_ptr<File> file;
      EXPECT_EQ(fs_.Open(name, open_byte, file), dos::kFileNotFound) << name;
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(fs_.Probe(name, open_byte), dos::kFileNotFound) << name;
    }
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Create(name, file), dos::kAccessDenied) << name;
    std::unique_ptr<Replacement> pending;
    EXPECT_EQ(fs_.CreateReplacement(name, pending, file), dos::kAccessDenied) << name;
  }
  ::alarm(0);
  ::close(sock);
  struct stat st {};
  // lstat looks at the entry itself: the refused creates must not have put a regular file in the
  // FIFO's place.
  ASSERT_EQ(::lstat("pipe", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A directory still opens for reading, and says what it is.
  std::unique_ptr<File> dir;
  ASSERT_EQ(fs_.Open("bbs\\users", kAccessRead, dir), dos::kOk);
  EXPECT_TRUE(dir->IsDirectory());
  ASSERT_EQ(fs_.Open("bbs\\users\\user.lst", kAccessRead, dir), dos::kOk);
  EXPECT_FALSE(dir->IsDirectory());
}

// Each failure tells where it happened and why, in the words of the
// table; a success and a probe leave the record as it was.
TEST_F(PosixFilesTest, FailuresTellTheirPathAndReason) {
  WriteFile("e:", "a file, not a drive");
  WriteFile("BBS/Users/held.me", "");
  ::chmod("BBS/Users/held.me", 0600);  // as a run makes it
  ASSERT_EQ(::mkfifo("pipe", 0666), 0);
  stdfs::create_symlink("nowhere", "dangling");
  stdfs::create_symlink("loop", "loop");
  stdfs::create_symlink("BBS/Users/user.lst", "link.msg");
  // Drive C leads to BBS, so the rows that use it check that a failure is told with the real path
  // and not with "c:" in it.
  stdfs::create_directory_symlink("BBS", "c:");
  fs_.MarkHostFile("BBS\\USERS\\USER.LST");
  const std::string root = stdfs::canonical(root_).string();
  const std::string users = root + "/BBS/Users";
  // 75 characters, a separator and "LONG.TXT" make 84, over the limit of 79, so Create must
  // refuse; the failure then shows just the last component.
  const std::string long_name = std::string(75, 'x') + "\\LONG.TXT";

  // Another run's hold on the scratch file.
  const int other = ::open("BBS/Users/held.me", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // A lock through a descriptor of its own counts as another run's, which gives the kHeld row its
  // sharing violation.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  enum class Op { kOpen, kWrite, kCreate, kReplace, kHeld, kRemove };
  // The errors are plain DOS numbers: 2 for a missing file, 3 for a missing path, 5 for access
  // denied and 32 for a sharing violation. The path is the place where resolving stopped, which
  // may be a directory above the one named.
  struct Case {
    Op op;
    std::string name;
    int error;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {Op::kOpen, "BBS\\USERS\\NOPE.LST", 2, users + "/NOPE.LST", "no such file"},
      {Op::kOpen, "BBS\\NOPE\\USER.LST", 3, root + "/BBS/NOPE", "no such directory"},
      {Op::kOpen, "C:\\USERS\\NOPE\\", 3, users + "/NOPE", "no such directory"},
      {Op::kOpen, "BBS\\USERS\\USER.LST\\STATUS.DAT", 3, users + "/user.lst", "not a directory"},
      {Op::kOpen, "Q:\\STATUS.DAT", 3, root + "/Q:", "drive letter not linked"},
      {Op::kOpen, "E:\\STATUS.DAT", 3, root + "/e:", "drive link leads to no directory"},
      {Op::kOpen, "PIPE", 2, root + "/pipe", "is a FIFO, never opened"},
      {Op::kOpen, "DANGLING", 2, root + "/dangling", "broken symbolic link"},
      {Op::kOpen, "LOOP", 3, root + "/loop", "loop of symbolic links"},
      {Op::kWrite, "BBS\\USERS\\USER.LST", 5, users + "/user.lst",
       "one of the host's files, never written"},
      {Op::kOpen, "BBS\\US\x01" "ERS\\USER.LST", 3, "US\x01" "ERS", "control byte in the name"},
      {Op::kCreate, long_name, 3, "LONG.TXT", "name longer than 79 characters"},
      {Op::kCreate, "BBS\\USERS", 5, users, "is a directory"},
      {Op::kCreate, "PIPE", 5, root + "/pipe", "is a FIFO"},
      {Op::kReplace, "LINK.MSG", 5, users + "/user.lst", "one of the host's files, never written"},
      {Op::kReplace, "BBS\\NOPE\\LOGON.MSG", 3, root + "/BBS/NOPE", "no such directory"},
      {Op::kHeld, "BBS\\USERS\\HELD.ME", 32, users + "/held.me", "held by another run"},
      {Op::kRemove, "C:\\USERS\\USER.LST", 5, users + "/user.lst",
       "one of the host's files, never removed"},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.name);
    // Cleared for each row, so a call that recorded nothing is caught by the null check instead of
    // passing on the record of the row before.
    fs_.ForgetFailure();
    std::unique_ptr<File> file;
    std::unique_ptr<Replacement> pending;
    int error = 0;
    switch (c.op) {
      case Op::kOpen: error = fs_.Open(c.name, kAccessRead, file); break;
      case Op::kWrite: error = fs_.Open(c.name, kAccessWrite, file); break;
      case Op::kCreate: error = fs_.Create(c.name, file); break;
      case Op::kReplace: error = fs_.CreateReplacement(c.name, pending, file); break;
      case Op::kHeld: error = fs_.CreateHeld(c.name, file); break;
      case Op::kRemove: error = fs_.Remove(c.name); break;
    }
    EXPECT_EQ(error, c.error) << label;
    const FileFailure* failure = fs_.LastFailure();
    ASSERT_NE(failure, nullptr) << label;
    EXPECT_EQ(failure->name, c.name) << label;
    EXPECT_EQ(failure->path, c.path) << label;
    EXPECT_EQ(failure->reason, c.reason) << label;
  }
  ::close(other);

  // A probe is a question, and a success mends nothing that failed before.
  fs_.ForgetFailure();
  // The probe fails, yet the record stays empty.
  EXPECT_EQ(fs_.Probe("BBS\\NOPE\\USER.LST", kAccessRead), dos::kPathNotFound);
  EXPECT_EQ(fs_.LastFailure(), nullptr);
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.Open("NOPE", kAccessRead, file), dos::kFileNotFound);
  // This open succeeds, and the record must still tell of the failed "NOPE" before it.
  EXPECT_EQ(fs_.Open("BBS\\USERS\\USER.LST", kAccessRead, file), dos::kOk);
  ASSERT_NE(fs_.LastFailure(), nullptr);
  EXPECT_EQ(fs_.LastFailure()->path, root + "/NOPE");
  // A failure the caller finds itself is told with the path of the name.
  fs_.NoteFileFailure("bbs\\users\\user.lst", "shorter than a record");
  EXPECT_EQ(fs_.LastFailure()->path, users + "/user.lst");
}

// Covers all 32 values from 0x00 to 0x1f, the NUL included, at the end of a name that would
// otherwise resolve.
TEST_F(PosixFilesTest, ControlBytesInANameAreRefusedEverywhere) {
  for (int byte = 0; byte < 0x20; ++byte) {
    // Built with a count of one so that the NUL becomes a real character; appending it as a C
    // string would add nothing.
    const std::string name = "bbs\\users\\user.lst" + std::string(1, static_cast<char>(byte));
    std::unique_ptr<File> file;
    std::unique_ptr<Replacement> pending;
    EXPECT_EQ(fs_.Open(name, kAccessRead, file), dos::kPathNotFound) << byte;
    EXPECT_EQ(fs_.Probe(name, kAccessRead), dos::kPathNotFound) << byte;
    EXPECT_EQ(fs_.Create(name, file), dos::kPathNotFound) << byte;
    EXPECT_EQ(fs_.CreateHeld(name, file), dos::kPathNotFound) << byte;
    EXPECT_EQ(fs_.CreateReplacement(name, pending, file), dos::kPathNotFound) << byte;
    EXPECT_EQ(fs_.Remove(name), dos::kPathNotFound) << byte;
  }
  // Checked on the name as it is used: a control byte past the 79th
  // character is cut away before a read, and refuses nothing.
  const std::string name = std::string(75, 'n') + ".txt";
  WriteFile(name, "short name");
  std::unique_ptr<File> file;
  // The name is 79 characters and the NUL is the 80th, so the cut for reading drops it.
  EXPECT_EQ(fs_.Open(name + std::string(1, '\0'), kAccessRead, file), dos::kOk);
  // None of the calls above may have made, emptied or removed anything.
  EXPECT_EQ(Entries("BBS/Users"), std::set<std::string>{"user.lst"});
  EXPECT_EQ(ReadFile("BBS/Users/user.lst"), "user records");
}

// The mark goes with the file, not with its spelling: the name itself in other case, a symbolic
// link and a hard link are all refused for writing, while reading and probing still work.
TEST_F(PosixFilesTest, HostFilesAreNeverWrittenByAnyName) {
  WriteFile("other.txt", "not the host's");
  stdfs::create_symlink("BBS/Users/user.lst", "sym.lst");
  stdfs::create_hard_link("BBS/Users/user.lst", "HARD.LST");
  fs_.MarkHostFile("bbs\\users\\USER.LST");
  fs_.MarkHostFile("no\\such\\file");  // passed over
  for (const char* name : {"bbs\\users\\user.lst", "SYM.LST", "hard.lst"}) {
    std::unique_ptr<File> file;
    std::unique_ptr<Replacement> pending;
    EXPECT_EQ(fs_.Create(name, file), dos::kAccessDenied) << name;
    EXPECT_EQ(fs_.CreateReplacement(name, pending, file), dos::kAccessDenied) << name;
    EXPECT_EQ(fs_.Open(name, kAccessWrite, file), dos::kAccessDenied) << name;
    EXPECT_EQ(fs_.Open(name, kAccessReadWrite | kShareDenyNone, file), dos::kAccessDenied) << name;
    ASSERT_EQ(fs_.Open(name, kAccessRead, file), dos::kOk) << name;
    EXPECT_EQ(ReadAll(*file), "user records");
    // The existence test may still ask for write access: it writes nothing.
    EXPECT_EQ(fs_.Probe(name, kAccessReadWrite), dos::kOk) << name;
  }
  EXPECT_EQ(fs_.Remove("hard.lst"), dos::kAccessDenied);
  EXPECT_EQ(fs_.Remove("bbs\\users\\user.lst"), dos::kAccessDenied);
  // A link of someone else's may go; the file stays.
  EXPECT_EQ(fs_.Remove("sym.lst"), dos::kOk);
  EXPECT_EQ(ReadFile("BBS/Users/user.lst"), "user records");
  std::unique_ptr<File> file;
  // A file that is no host file can still be created over, so the marks do not block everything.
  EXPECT_EQ(fs_.Create("other.txt", file), dos::kOk);
}

// Runs `body` in a child process, as another run would, and gives its exit
// code.
int InAnotherProcess(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // _exit keeps the child from going on with the rest of the test or running its destructors. Only
  // the low 8 bits of the result reach the parent, so body should return 0 to 255.
  if (child == 0) ::_exit(body());
  int status = 0;
  // A child ended by a signal has no exit code and gives -1, which no exit status can equal.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(PosixFilesTest, HeldFileReplacesLinksAndIsHeldUntilRemoved) {
  WriteFile("victim.txt", "someone's file");
  // The scratch name starts out as a link to someone's file. CreateHeld must replace the link
  // itself; writing through it would destroy victim.txt.
  stdfs::create_symlink("victim.txt", "delete.me");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.CreateHeld("DELETE.ME", file), dos::kOk);
  EXPECT_EQ(file->Write("line\r\n"), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);  // as the daily close: the hold stays
  EXPECT_EQ(ReadFile("victim.txt"), "someone's file");
  EXPECT_FALSE(stdfs::is_symlink("delete.me"));
  EXPECT_EQ(ReadFile("delete.me"), "line\r\n");

  // Runs in a forked child with a file system and opens of its own, so its lock attempt really
  // meets the hold kept by fs_.
  auto other_run = [] {
    PosixFileSystem other;
    std::unique_ptr<File> theirs;
    return other.CreateHeld("DELETE.ME", theirs);
  };
  EXPECT_EQ(InAnotherProcess(other_run), dos::kSharingViolation);
  EXPECT_EQ(ReadFile("delete.me"), "line\r\n");  // untouched by the other run
  // The holder may read its own file, and the next attempt by the other run shows that this extra
  // open did not give up the hold.
  ASSERT_EQ(fs_.Open("DELETE.ME", kAccessRead, file), dos::kOk);
  EXPECT_EQ(ReadAll(*file), "line\r\n");
  EXPECT_EQ(InAnotherProcess(other_run), dos::kSharingViolation);

  EXPECT_EQ(fs_.Remove("DELETE.ME"), dos::kOk);
  EXPECT_FALSE(stdfs::exists("delete.me"));
  // Once the file is removed the other run succeeds. Its hold ends with the child, but the file it
  // made stays, so it is unlinked before the FIFO takes the name.
  EXPECT_EQ(InAnotherProcess(other_run), dos::kOk);
  // A FIFO of that name is replaced too; a directory is not removed.
  ASSERT_EQ(::unlink("DELETE.ME"), 0);
  ASSERT_EQ(::mkfifo("DELETE.ME", 0666), 0);
  ::alarm(30);
  ASSERT_EQ(fs_.CreateHeld("DELETE.ME", file), dos::kOk);
  ::alarm(0);
  EXPECT_TRUE(stdfs::is_regular_file("DELETE.ME"));
  EXPECT_EQ(fs_.Remove("DELETE.ME"), dos::kOk);
  stdfs::create_directory("DELETE.ME");
  EXPECT_EQ(fs_.CreateHeld("DELETE.ME", file), dos::kAccessDenied);
  EXPECT_TRUE(stdfs::is_directory("DELETE.ME"));
}

TEST_F(PosixFilesTest, HeldFileNeverTakesAwayAHostsFile) {
  // The host reads its user file by a link to the scratch file's name.
  WriteFile("DELETE.ME", "the host's records");
  stdfs::create_symlink("../../DELETE.ME", "BBS/Users/link.lst");
  // Marking follows the link, so it is DELETE.ME itself that becomes the host's file and must be
  // neither replaced nor removed.
  fs_.MarkHostFile("bbs\\users\\link.lst");
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.CreateHeld("DELETE.ME", file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Remove("DELETE.ME"), dos::kAccessDenied);
  EXPECT_EQ(ReadFile("DELETE.ME"), "the host's records");
  // A hard link of a host file is only another name: that one may go.
  ::unlink("DELETE.ME");
  stdfs::create_hard_link("BBS/Users/user.lst", "DELETE.ME");
  // A new file system is needed because fs_ keeps its marks. CreateHeld then swaps the entry for a
  // new file, so "scratch" does not reach user.lst, which shared its contents through the hard
  // link.
  PosixFileSystem next_run;
  next_run.MarkHostFile("bbs\\users\\user.lst");
  ASSERT_EQ(next_run.CreateHeld("DELETE.ME", file), dos::kOk);
  EXPECT_EQ(file->Write("scratch"), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(ReadFile("BBS/Users/user.lst"), "user records");
  EXPECT_EQ(ReadFile("DELETE.ME"), "scratch");
}

// The parameter goes to the constructor of PosixFileSystem: with true a pending new file has no
// directory entry, with false it lies in the directory under a temporary name.
class ReplacementTest : public PosixFilesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplacementTest, TakesThePlaceOnlyWhenCommitted) {
  PosixFileSystem fs(GetParam());
  stdfs::create_directories("out");
  stdfs::create_directories("elsewhere");
  WriteFile("out/LOGON.MSG", "old plain");
  // An unusual mode, so that the last check can tell that the new file took over the mode of the
  // one it replaced.
  ASSERT_EQ(::chmod("out/LOGON.MSG", 0640), 0);
  WriteFile("elsewhere/board.clr", "old colour");
  // The link leads into another directory, so the new file must be made beside the target in
  // "elsewhere", and the link itself must survive the commit.
  stdfs::create_symlink("../elsewhere/board.clr", "out/logon.clr");
  const std::set<std::string> out_before = Entries("out");
  const std::set<std::string> elsewhere_before = Entries("elsewhere");

  // The dropped round goes first because it must change nothing: the committed round again expects
  // the old texts before its commit.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    std::unique_ptr<Replacement> plain;
    std::unique_ptr<Replacement> colour;
    std::unique_ptr<File> plain_file;
    std::unique_ptr<File> colour_file;
    ASSERT_EQ(fs.CreateReplacement("OUT\\LOGON.MSG", plain, plain_file), dos::kOk);
    ASSERT_EQ(fs.CreateReplacement("OUT\\LOGON.CLR", colour, colour_file), dos::kOk);
    EXPECT_EQ(plain_file->Write("new plain"), dos::kOk);
    EXPECT_EQ(colour_file->Write("new colour"), dos::kOk);
    EXPECT_EQ(plain_file->Close(), dos::kOk);
    EXPECT_EQ(colour_file->Close(), dos::kOk);
    // Written and closed, but not in place.
    EXPECT_EQ(ReadFile("out/LOGON.MSG"), "old plain");
    EXPECT_EQ(ReadFile("elsewhere/board.clr"), "old colour");
    // A named new file lies beside its target, under a "." name.
    const std::size_t named = GetParam() ? 0 : 1;
    EXPECT_EQ(Entries("out").size(), out_before.size() + named);
    EXPECT_EQ(Entries("elsewhere").size(), elsewhere_before.size() + named);
    if (commit) {
      Replacement* const both[] = {plain.get(), colour.get()};
      // Both are committed in one call, and a second commit of the same pair is refused.
      ASSERT_EQ(fs.CommitReplacements(both), dos::kOk);
      EXPECT_EQ(fs.CommitReplacements(both), dos::kInvalidHandle);  // once only
    }
    // Destroying a replacement that was not committed must clear away its temporary file; after a
    // commit it must leave the new file in place. Both rounds therefore end with the original
    // names.
    plain.reset();
    colour.reset();
    EXPECT_EQ(Entries("out"), out_before);
    EXPECT_EQ(Entries("elsewhere"), elsewhere_before);
  }
  EXPECT_EQ(ReadFile("out/LOGON.MSG"), "new plain");
  EXPECT_EQ(ReadFile("elsewhere/board.clr"), "new colour");
  EXPECT_TRUE(stdfs::is_symlink("out/logon.clr"));
  struct stat st {};
  ASSERT_EQ(::stat("out/LOGON.MSG", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_P(ReplacementTest, RefusedWhereACreateWouldBe) {
  PosixFileSystem fs(GetParam());
  stdfs::create_directories("out/LOGON.CLR");
  WriteFile("held", "");
  std::unique_ptr<File> file;
  // Makes DELETE.ME this run's own held file, so that scratch.msg becomes a link to it and has to
  // be refused.
  ASSERT_EQ(fs.CreateHeld("DELETE.ME", file), dos::kOk);
  stdfs::create_symlink("DELETE.ME", "scratch.msg");
  stdfs::create_symlink("BBS/Users/user.lst", "host.msg");
  fs.MarkHostFile("bbs\\users\\user.lst");
  // Every row is refused before anything is pending. The name of 80 characters is one over the
  // limit, and is refused rather than cut.
  const std::pair<std::string, int> cases[] = {
      {"out\\LOGON.CLR", dos::kAccessDenied},     // a directory
      {"out\\", dos::kAccessDenied},
      {"missing\\LOGON.MSG", dos::kPathNotFound},
      {"host.msg", dos::kAccessDenied},           // a host file
      {"scratch.msg", dos::kAccessDenied},        // the run's own scratch file
      {std::string(80, 'x'), dos::kPathNotFound},
  };
  for (const auto& [name, error] : cases) {
    std::unique_ptr<Replacement> pending;
    EXPECT_EQ(fs.CreateReplacement(name, pending, file), error) << name;
    EXPECT_EQ(pending, nullptr);
  }
  // A new name is made where it resolves.
  std::unique_ptr<Replacement> pending;
  // With no old file to replace, the commit simply makes the name appear, spelt as typed.
  ASSERT_EQ(fs.CreateReplacement("out\\NEW.MSG", pending, file), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  Replacement* const one[] = {pending.get()};
  ASSERT_EQ(fs.CommitReplacements(one), dos::kOk);
  EXPECT_TRUE(stdfs::is_regular_file("out/NEW.MSG"));
  EXPECT_EQ(ReadFile("BBS/Users/user.lst"), "user records");
}

// Runs both tests with false and with true, so the named and the unnamed way are held to the same
// results.
INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, ReplacementTest, ::testing::Bool());

}  // namespace
}  // namespace kelbry
