/*
 * Runs PosixFileSystem against real files in a temporary directory and compares its DOS error
 * codes, and the state left on disk, with what is expected. The fixture makes BBS/Users/user.lst
 * and moves into the directory, so the relative DOS names in the tests start there. Resolve is
 * checked by itself through tables of names; Open, Probe, Create and Remove are then checked for
 * access, sharing locks and side effects. The working directory, the umask, the alarm and the file
 * size limit belong to the whole process, so the tests put them back or change them in a child.
 */
#include "platform/posix_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/dos_error.h"
#include "testing/lock_holder.h"
#include "testing/read_all.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

namespace stdfs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;
// Gives names in their on-disk spelling, so a test can tell a reused "user.lst" from a newly made
// "USER.LST". The set also makes the comparison independent of the order in which the directory is
// listed.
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
  // The old directory is kept as a descriptor, opened before the chdir, so the way back does not
  // depend on a path. A failed assertion here skips the test body but not TearDown.
  void SetUp() override {
    saved_cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_cwd_, 0);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    stdfs::create_directories("BBS/Users");
    WriteFile("BBS/Users/user.lst", "user records");
  }

  // Leaves the directory while temp_ still exists, since members are destroyed only after
  // TearDown. saved_cwd_ is still -1 or negative if its open failed, and then there is nothing to
  // go back to.
  void TearDown() override {
    if (saved_cwd_ >= 0) {
      EXPECT_EQ(::fchdir(saved_cwd_), 0);
      ::close(saved_cwd_);
    }
  }

  PosixFileSystem fs_;
  testing::TempDir temp_;
  // Initialized from temp_, so it must stay declared after it: members are built in order of
  // declaration.
  std::string root_ = temp_.path().string();
  int saved_cwd_ = -1;
};

// The name is a std::string because one case holds a zero byte. The path counts only when the
// error is dos::kOk.
struct ResolveCase {
  std::string name;
  int error;
  std::string path;
};

// The path starts as "untouched", so a success that sets no path fails the comparison. After an
// error the path is not looked at.
void ExpectResolves(const PosixFileSystem& fs, const std::vector<ResolveCase>& cases) {
  for (const ResolveCase& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(fs.Resolve(c.name, path), c.error) << ::testing::PrintToString(c.name);
    if (c.error == dos::kOk) {
      EXPECT_EQ(path, c.path) << ::testing::PrintToString(c.name);
    }
  }
}

TEST_F(PosixFilesTest, ResolvesComponentsIgnoringCase) {
  WriteFile("a.txt", "lower");
  // Both spellings must be able to exist side by side, so the temporary directory has to be on a
  // case-sensitive file system. 'A' (0x41) sorts before 'a' (0x61), which is why "a.Txt" finds
  // "A.TXT".
  WriteFile("A.TXT", "upper");
  WriteFile("\xe9t\xe9.txt", "high bytes");
  // The absolute root in DOS dress, such as "\TMP\..." for "/tmp/...". Its components then have to
  // be found case-blind from "/" down, which needs each directory on the way to be listable.
  std::string dos_root = root_;
  for (char& c : dos_root) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Dot components are joined as they stand, not folded away, so they show up in the expected
  // path. The length 23 is 18 characters of name, the zero byte and 4 of "tail"; without it the
  // string would end at the zero and the cut would go untested. A trailing separator makes a
  // missing last component a missing directory, hence error 3 instead of 2.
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
      {"\xc9T\xc9.TXT", dos::kFileNotFound, ""},  // bytes from 0x80 on have no case
      {std::string("bbs\\users\\user.lst\0tail", 23), dos::kOk, "BBS/Users/user.lst"},
      {"bbs\\users\\nothere.lst", dos::kFileNotFound, ""},
      {"bbs\\nothere\\user.lst", dos::kPathNotFound, ""},
      {"nothere\\user.lst", dos::kPathNotFound, ""},
      {"bbs\\users\\nothere\\", dos::kPathNotFound, ""},
      {"bbs\\users\\user.lst\\x", dos::kPathNotFound, ""},  // a file as a directory
      {"", dos::kFileNotFound, ""},
  });
}

TEST_F(PosixFilesTest, DrivesResolveThroughEntriesOfTheCurrentDirectory) {
  stdfs::create_directories("drive_c/KVR/USERS");
  WriteFile("drive_c/KVR/USERS/user.lst", "on drive c");
  // A link serves as a drive because FindDrive uses stat, which follows it; the plain file "e:"
  // fails its directory check.
  stdfs::create_directory_symlink("drive_c", "c:");
  WriteFile("e:", "a file, not a drive");
  stdfs::create_directories("X:");
  stdfs::create_directories("x:");
  WriteFile("X:/upper", "");
  WriteFile("x:/lower", "");
  // After the prefix is taken off, "c:kvr" and "C:\kvr" both continue from the drive's entry: a
  // drive has no current directory of its own. "x:\UPPER" is not found because the search stays in
  // "x:" once that entry is chosen and never falls back to "X:".
  ExpectResolves(fs_, {
      {"C:\\KVR\\USERS\\USER.LST", dos::kOk, "c:/KVR/USERS/user.lst"},
      {"c:kvr\\users\\user.lst", dos::kOk, "c:/KVR/USERS/user.lst"},
      {"C:\\", dos::kOk, "c:/"},
      {"C:\\KVR\\MISSING.LST", dos::kFileNotFound, ""},
      {"D:\\KVR\\USERS\\USER.LST", dos::kPathNotFound, ""},
      {"E:\\x", dos::kPathNotFound, ""},
      {"X:\\UPPER", dos::kOk, "X:/upper"},  // the drive's own case first
      {"x:\\LOWER", dos::kOk, "x:/lower"},
      {"x:\\UPPER", dos::kFileNotFound, ""},
  });

  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open("C:\\KVR\\USERS\\USER.LST", 0x40, file), dos::kOk);
  EXPECT_EQ(ReadAll(*file), "on drive c");
}

TEST_F(PosixFilesTest, OpenReadsWritesAndSeeksWithoutTruncating) {
  WriteFile("data.txt", "hello world");
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.Open("missing.txt", kAccessReadWrite, file), dos::kFileNotFound);
  EXPECT_FALSE(stdfs::exists("missing.txt"));

  // Open passes no O_TRUNC, so five bytes written at the start leave " world" behind them.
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
  // Five back from the end of 11 bytes is offset 6, where "world" starts; the six bytes written
  // there grow the file to 12.
  ASSERT_EQ(file->Seek(-5, SeekFrom::kEnd, position), dos::kOk);
  EXPECT_EQ(file->Write("WORLD!"), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(ReadFile("data.txt"), "HELLO WORLD!");

  // Close sets the descriptor to -1 but the object lives on, so later calls must answer with an
  // error and not reach a descriptor number that may have been reused.
  EXPECT_EQ(file->Close(), dos::kInvalidHandle);
  EXPECT_EQ(file->Read(&c, 1, got), dos::kInvalidHandle);
  EXPECT_EQ(file->Write("x"), dos::kInvalidHandle);
}

TEST_F(PosixFilesTest, OpenBytesOutsideTheTableAreInvalid) {
  // The low three bits are the access, where 3 and 7 are no mode; bits 4 to 6 are the sharing,
  // where 3, 5, 6 and 7 are none. 0x33 is wrong in both halves.
  const std::uint8_t invalid[] = {0x03, 0x07, 0x30, 0x50, 0x60, 0x70, 0x33};
  for (std::uint8_t open_byte : invalid) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Open("bbs\\users\\user.lst", open_byte, file), dos::kInvalidAccessCode)
        << static_cast<int>(open_byte);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(fs_.Probe("bbs\\users\\user.lst", open_byte), dos::kInvalidAccessCode)
        << static_cast<int>(open_byte);
  }
}

TEST_F(PosixFilesTest, DirectoriesOpenForReadingButDoNotRead) {
  std::unique_ptr<File> file;
  // POSIX lets a directory be opened read-only, so the refusal comes with the first read. Opening
  // it for writing fails at once.
  ASSERT_EQ(fs_.Open("bbs\\users", kAccessRead | kShareDenyNone, file), dos::kOk);
  char block[4];
  std::size_t got = 0;
  EXPECT_EQ(file->Read(block, sizeof block, got), dos::kAccessDenied);
  EXPECT_EQ(fs_.Open("bbs\\users", kAccessWrite, file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Open("bbs\\users\\", kAccessReadWrite, file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Open("bbs\\users\\user.lst\\", kAccessRead, file), dos::kPathNotFound);
}

// Works within one process because a flock belongs to the open file description: two opens of the
// same file conflict even here.
TEST_F(PosixFilesTest, DenyModesConflictThroughFlock) {
  struct Case {
    std::uint8_t held;
    std::uint8_t wanted;
    int error;
  };
  // The sharing digit decides: 1 takes an exclusive lock, 2 a shared one, 0 and 4 none. So 0x20
  // meets 0x20 in peace, while 0x10 conflicts with either locking mode, whichever came first.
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
    // Probing first also shows that a probe gives its lock back: in the 0x40 then 0x10 case a lock
    // left behind would make the Open below fail.
    EXPECT_EQ(fs_.Probe(name, c.wanted), c.error) << label;
    std::unique_ptr<File> second;
    EXPECT_EQ(fs_.Open(name, c.wanted, second), c.error) << label;
    EXPECT_EQ(second != nullptr, c.error == dos::kOk) << label;
    // Must go before the last Open, which takes its lock before it replaces the old file: a
    // deny-all lock still held by second would conflict with it.
    second.reset();
    EXPECT_EQ(held->Close(), dos::kOk) << label;
    // Closing gives the lock up.
    EXPECT_EQ(fs_.Open(name, c.wanted, second), dos::kOk) << label;
  }
}

TEST_F(PosixFilesTest, DenyNoneIgnoresLocksOfOtherProcesses) {
  testing::LockHolder holder({"BBS/Users/user.lst"});
  ASSERT_TRUE(holder.locked());
  // Should an open or read block on the other process's locks, the alarm
  // ends the test instead of letting it hang.
  ::alarm(30);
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
  // Even the shared lock of 0x20 is refused, so the holder's lock has to be an exclusive one.
  EXPECT_EQ(fs_.Open("bbs\\users\\user.lst", 0x20, file), dos::kSharingViolation);
  EXPECT_EQ(fs_.Open("bbs\\users\\user.lst", 0x10, file), dos::kSharingViolation);
  EXPECT_EQ(fs_.Probe("bbs\\users\\user.lst", 0x12), dos::kSharingViolation);
  ::alarm(0);
}

TEST_F(PosixFilesTest, CreateReplacesACaseBlindMatch) {
  WriteFile("BBS/Users/user.lst", "a longer old text");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Create("bbs\\users\\USER.LST", file), dos::kOk);
  EXPECT_EQ(file->Write("new"), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  // The existing file is truncated under its old spelling; no second entry "USER.LST" appears.
  EXPECT_EQ(Entries("BBS/Users"), std::set<std::string>{"user.lst"});
  EXPECT_EQ(ReadFile("BBS/Users/user.lst"), "new");

  // Fixes the umask so that the mode does not depend on the environment: 0666 without 022 is 0644.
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

TEST_F(PosixFilesTest, ProbeNeverOpensForWriting) {
  WriteFile("watched.dat", "content");
  const timespec old_times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
  // Set before the watch begins, since changing the times would itself raise IN_ATTRIB.
  ASSERT_EQ(::utimensat(AT_FDCWD, "watched.dat", old_times, 0), 0);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_CLOSE_WRITE comes when a descriptor opened for writing is closed, even if nothing was
  // written, so it catches a probe that merely opens.
  ASSERT_GE(::inotify_add_watch(watch, "watched.dat", IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE),
            0);

  const std::uint8_t probes[] = {0x02, 0x01, 0x12, 0x22, 0x42, 0x00};
  for (std::uint8_t open_byte : probes) {
    EXPECT_EQ(fs_.Probe("WATCHED.DAT", open_byte), dos::kOk) << static_cast<int>(open_byte);
  }
  alignas(inotify_event) char events[4096];
  // The descriptor is non-blocking, so with no event queued the read fails instead of waiting.
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the probes were seen writing";
  struct stat st {};
  ASSERT_EQ(::stat("watched.dat", &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
  EXPECT_EQ(ReadFile("watched.dat"), "content");

  // The watch does see an open for writing.
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open("watched.dat", kAccessReadWrite, file), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_GT(::read(watch, events, sizeof events), 0);
  ::close(watch);
}

TEST_F(PosixFilesTest, ProbeReportsWhatOpenWould) {
  EXPECT_EQ(fs_.Probe("bbs\\users\\user.lst", kAccessReadWrite), dos::kOk);
  EXPECT_EQ(fs_.Probe("bbs\\users\\none.lst", kAccessReadWrite), dos::kFileNotFound);
  EXPECT_EQ(fs_.Probe("bbs\\none\\user.lst", kAccessRead), dos::kPathNotFound);
  EXPECT_EQ(fs_.Probe("bbs\\users", kAccessRead), dos::kOk);
  // Needs the directory check in DoProbe: the permission check alone can grant write access to a
  // directory, which an open for writing refuses.
  EXPECT_EQ(fs_.Probe("bbs\\users", kAccessReadWrite), dos::kAccessDenied);
  EXPECT_EQ(fs_.Probe("bbs\\users\\", kAccessWrite), dos::kAccessDenied);
}

TEST_F(PosixFilesTest, ReadOnlyFilesRefuseWriteAccess) {
  if (::geteuid() == 0) GTEST_SKIP() << "access checks always pass for root";
  WriteFile("locked.dat", "x");
  ASSERT_EQ(::chmod("locked.dat", 0444), 0);
  EXPECT_EQ(fs_.Probe("LOCKED.DAT", kAccessReadWrite), dos::kAccessDenied);
  EXPECT_EQ(fs_.Probe("LOCKED.DAT", kAccessWrite), dos::kAccessDenied);
  EXPECT_EQ(fs_.Probe("LOCKED.DAT", kAccessRead), dos::kOk);
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.Open("LOCKED.DAT", kAccessWrite, file), dos::kAccessDenied);
  // Create truncates the existing file through an open for writing, so the file's own mode
  // decides, not that of its directory.
  EXPECT_EQ(fs_.Create("LOCKED.DAT", file), dos::kAccessDenied);
}

TEST_F(PosixFilesTest, RemoveDeletesTheResolvedFile) {
  EXPECT_EQ(fs_.Remove("BBS\\USERS\\USER.LST"), dos::kOk);
  EXPECT_TRUE(Entries("BBS/Users").empty());
  EXPECT_EQ(fs_.Remove("BBS\\USERS\\USER.LST"), dos::kFileNotFound);
  EXPECT_EQ(fs_.Remove("nodir\\x"), dos::kPathNotFound);
  EXPECT_EQ(fs_.Remove("bbs\\users"), dos::kAccessDenied);
  EXPECT_TRUE(stdfs::is_directory("BBS/Users"));
}

// A file size limit plays the full disk. Of 5000 bytes the first write stores 1000; the loop in
// Write tries the other 4000 and gets the error. SIGXFSZ has to be ignored, or it would kill the
// child at that point.
TEST_F(PosixFilesTest, FullDiskWriteComesUpShort) {
  // In a child, so that the file size limit stays out of this process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
    PosixFileSystem fs;
    std::unique_ptr<File> file;
    int result = fs.Create("big.dat", file);
    if (result == dos::kOk) result = file->Write(std::string(5000, 'x'));
    // Tried only after the expected error, to show that a later single byte fails as well. The
    // result becomes the exit status, by which the parent learns the DOS error.
    if (result == dos::kDiskWriteError) result = file->Write("y");
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), dos::kDiskWriteError);
  EXPECT_EQ(ReadFile("big.dat"), std::string(1000, 'x'));
}

TEST_F(PosixFilesTest, NamesAreCutAfter79Characters) {
  const std::string name = std::string(75, 'n') + ".txt";
  ASSERT_EQ(name.size(), kMaxFileName);
  WriteFile(name, "short name");
  // 79 characters plus 6 make 85. Upper case makes the cut name depend on the case-blind match
  // too. ResolveName has no length limit, so the cut must have happened before the name gets
  // there.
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
  // A name of exactly the greatest length is not cut, so Create accepts it and empties the file.
  ASSERT_EQ(fs_.Create(name, file), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(ReadFile(name), "");
}

}  // namespace
}  // namespace kelbry
