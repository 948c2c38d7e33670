// The real file layer under names made of any bytes and of the pieces that
// steer a resolver ("..", "\", "/", "X:"), in a tree that holds copies of
// the host's files, links to them, a FIFO and a device. Whatever the name,
// no host file is ever written, no call hangs or crashes, and every file
// made is a regular file where the name resolves to.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "driver/posix_file_system.h"

namespace kelbry {
namespace {

namespace stdfs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Make(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

struct HostFile {
  std::string path;
  std::string bytes;
  timespec mtime;
};

// Up to this many ".." in a name: the work directory lies deeper than
// that below the tree's root, so no name can reach outside the tree.
constexpr int kMaxUps = 8;

class PosixFilesPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelbry-names-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::string work = root_;
    for (int level = 0; level <= kMaxUps; ++level) work += "/d" + std::to_string(level);
    stdfs::create_directories(work + "/host/users");
    stdfs::create_directories(work + "/host/out");
    stdfs::create_directories(work + "/X:");
    saved_cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_cwd_, 0);
    ASSERT_EQ(::chdir(work.c_str()), 0);

    std::string record(6253, '\0');
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i * 7);
    Make("host/STATUS.DAT", record);
    Make("host/users/USER.LST", std::string(585 * 3, 'u'));
    Make("KELBRY.CFG", "LOG_DAYS 3\r\n");
    const timespec old_times[2] = {{978307200, 0}, {978307200, 0}};
    for (const char* name : {"host/STATUS.DAT", "host/users/USER.LST", "KELBRY.CFG"}) {
      ASSERT_EQ(::utimensat(AT_FDCWD, name, old_times, 0), 0);
      struct stat st {};
      ASSERT_EQ(::stat(name, &st), 0);
      hosts_.push_back({name, Contents(name), st.st_mtim});
    }
    // Every way a name can lead to a host file, and the kinds of file that
    // must never be opened.
    stdfs::create_symlink("../users/USER.LST", "host/out/LOGON.MSG");
    stdfs::create_hard_link("host/STATUS.DAT", "host/out/LOGON.CLR");
    stdfs::create_symlink("../KELBRY.CFG", "X:/cfg");
    stdfs::create_symlink("host/users", "link");
    ASSERT_EQ(::mkfifo("host/out/fifo", 0666), 0);
    stdfs::create_symlink("/dev/zero", "host/out/zero");
    Make("host/out/OLD.MSG", "an old listing");

    ::signal(SIGALRM, SIG_DFL);
  }

  // Names the host files as the run does, by the names it reads them by.
  static void MarkHostFiles(PosixFileSystem& fs) {
    fs.MarkHostFile("HOST\\STATUS.DAT");
    fs.MarkHostFile("host/users/user.lst");
    fs.MarkHostFile("KELBRY.CFG");
  }

  void RunProperty(PosixFileSystem& fs, unsigned seed);

  void TearDown() override {
    ::alarm(0);
    if (saved_cwd_ >= 0) {
      EXPECT_EQ(::fchdir(saved_cwd_), 0);
      ::close(saved_cwd_);
    }
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }

  ::testing::AssertionResult HostFilesIntact() const {
    for (const HostFile& host : hosts_) {
      struct stat st {};
      if (::stat(host.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return ::testing::AssertionFailure() << host.path << " is gone";
      }
      if (st.st_mtim.tv_sec != host.mtime.tv_sec || st.st_mtim.tv_nsec != host.mtime.tv_nsec ||
          Contents(host.path) != host.bytes) {
        return ::testing::AssertionFailure() << host.path << " was written";
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::string root_;
  int saved_cwd_ = -1;
  std::vector<HostFile> hosts_;
};

// Names from any bytes and the resolver's pieces, plus the tree's own
// names so that many of them lead somewhere. Never absolute, and never
// more ".." than the tree is deep.
class NameMaker {
 public:
  explicit NameMaker(unsigned seed) : random_(seed) {}

  std::string Next(int forced_byte = -1) {
    static const std::vector<std::string> kPieces = {
        "..", "\\", "/", "X:", ".", "host", "HOST", "users", "USER.LST", "user.lst",
        "STATUS.DAT", "KELBRY.CFG", "out", "LOGON.MSG", "logon.clr", "fifo", "zero", "link",
        "cfg", "OLD.MSG", "DELETE.ME", "new.txt"};
    std::string name;
    int ups = 0;
    const std::size_t pieces = 1 + random_() % 8;
    for (std::size_t i = 0; i < pieces; ++i) {
      switch (random_() % 4) {
        case 0: {
          std::size_t run = 1 + random_() % 3;
          while (run-- > 0) name += static_cast<char>(random_() % 256);
          break;
        }
        default: {
          const std::string& piece = kPieces[random_() % kPieces.size()];
          if (piece == ".." && ups == kMaxUps) break;
          if (piece == "..") ++ups;
          name += piece;
          break;
        }
      }
    }
    if (forced_byte >= 0) name.insert(random_() % (name.size() + 1), 1, static_cast<char>(forced_byte));
    // A name may hold "X:" anywhere, but a separator first would leave the
    // tree; a drive first is resolved inside it.
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
    // Bytes run together with pieces can make ".." of their own: count
    // those as well, and drop names that climb too far.
    return CountUps(name) > kMaxUps ? "host" : name;
  }

  unsigned Pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

 private:
  static int CountUps(const std::string& name) {
    int ups = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
      std::size_t end = name.find_first_of("\\/", start);
      if (end == std::string::npos) end = name.size();
      if (name.compare(start, end - start, "..") == 0) ++ups;
      start = end + 1;
    }
    return ups;
  }

  std::mt19937 random_;
};

// The file a name leads to now, links followed: a regular file holding
// `bytes`.
::testing::AssertionResult RegularFileAt(PosixFileSystem& fs, const std::string& name,
                                         const std::string& bytes) {
  std::string path;
  if (int error = fs.Resolve(name, path)) {
    return ::testing::AssertionFailure() << "made, but resolves to error " << error;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return ::testing::AssertionFailure() << path << " is not a regular file";
  }
  if (Contents(path) != bytes) return ::testing::AssertionFailure() << path << " holds other bytes";
  return ::testing::AssertionSuccess();
}

void PosixFilesPropertyTest::RunProperty(PosixFileSystem& fs, unsigned seed) {
  MarkHostFiles(fs);
  NameMaker names(seed);
  const std::uint8_t open_bytes[] = {0x00, 0x01, 0x02, 0x40, 0x41, 0x42, 0x20, 0x12};
  int made = 0;
  for (int round = 0; round < 4000; ++round) {
    // Each byte value at least once, then anything.
    const std::string name = names.Next(round < 256 ? round : -1);
    const std::string label = ::testing::PrintToString(name);
    const std::string bytes = "written by round " + std::to_string(round);
    ::alarm(10);  // a hang ends the test run instead of stalling it
    std::unique_ptr<File> file;
    switch (names.Pick(6)) {
      case 0:
        if (fs.Open(name, open_bytes[names.Pick(8)], file) == dos::kOk) {
          char block[64];
          std::size_t got = 0;
          (void)file->Read(block, sizeof block, got);
          (void)file->Close();
        }
        break;
      case 1:
        (void)fs.Probe(name, open_bytes[names.Pick(8)]);
        break;
      case 2:
        if (fs.Create(name, file) == dos::kOk) {
          ASSERT_EQ(file->Write(bytes), dos::kOk) << label;
          ASSERT_EQ(file->Close(), dos::kOk) << label;
          EXPECT_TRUE(RegularFileAt(fs, name, bytes)) << label;
          ++made;
        }
        break;
      case 3:
        if (fs.CreateHeld(name, file) == dos::kOk) {
          ASSERT_EQ(file->Write(bytes), dos::kOk) << label;
          ASSERT_EQ(file->Close(), dos::kOk) << label;
          std::string path;
          ASSERT_EQ(fs.Resolve(name, path), dos::kOk) << label;
          EXPECT_FALSE(stdfs::is_symlink(path)) << label;
          EXPECT_TRUE(RegularFileAt(fs, name, bytes)) << label;
          EXPECT_EQ(fs.Remove(name), dos::kOk) << label;
          ++made;
        }
        break;
      case 4: {
        std::unique_ptr<Replacement> pending;
        if (fs.CreateReplacement(name, pending, file) == dos::kOk) {
          ASSERT_EQ(file->Write(bytes), dos::kOk) << label;
          ASSERT_EQ(file->Close(), dos::kOk) << label;
          if (names.Pick(2) == 0) {
            Replacement* const one[] = {pending.get()};
            ASSERT_EQ(fs.CommitReplacements(one), dos::kOk) << label;
            EXPECT_TRUE(RegularFileAt(fs, name, bytes)) << label;
            ++made;
          }
        }
        break;
      }
      default:
        (void)fs.Remove(name);
        break;
    }
    ::alarm(0);
    ASSERT_TRUE(HostFilesIntact()) << "after " << label;
  }
  // The run made files at all, or it proved nothing.
  EXPECT_GT(made, 100);
  // No replacement was left behind under its temporary name.
  for (const auto& entry : stdfs::recursive_directory_iterator(root_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kelbry-")) << entry.path();
  }
}

TEST_F(PosixFilesPropertyTest, NoNameWritesAHostFileHangsOrMakesAnythingButAFile) {
  PosixFileSystem fs;
  RunProperty(fs, 20261222);
}

TEST_F(PosixFilesPropertyTest, TheSameWithNamedReplacements) {
  PosixFileSystem fs(false);
  RunProperty(fs, 19991231);
}

}  // namespace
}  // namespace kelbry
