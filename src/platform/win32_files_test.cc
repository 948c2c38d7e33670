/*
 * Runs Win32FileSystem against real files in a small directory tree that the fixture builds and
 * makes current, so that short relative DOS names reach it. Sharing is tested between two of the
 * class's own handles and against raw CreateFileW handles that play another program. The other
 * tests settle which spellings reach a file, which are refused, and which DOS error a failure
 * gives. Standard streams prepare the files and read several results back without going through
 * the class.
 */
#include "platform/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_name.h"
#include "testing/read_all.h"

namespace kelbry {
namespace {

namespace stdfs = std::filesystem;

// Binary mode keeps the bytes as given, with no line-end translation. The ASSERT leaves only this
// helper, not the test that called it.
void MakeFile(const stdfs::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file is there.
std::string FileContents(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test works in a fresh directory that is also the current one.
class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = stdfs::current_path();
    // The process id and the test's name keep test processes that run side by side out of each
    // other's directories.
    root_ = stdfs::temp_directory_path() /
            ("kelbry-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left.
    stdfs::remove_all(root_);
    stdfs::create_directories(root_ / "BBS" / "USERS");
    // Must come before the MakeFile calls below, whose paths are relative to the current
    // directory.
    stdfs::current_path(root_);
    MakeFile("BBS/USERS/USER.LST", "users");
    MakeFile("BBS/STATUS.DAT", "status");
  }
  void TearDown() override {
    // Windows will not remove a directory that is some process's current one, so the test steps
    // out first.
    stdfs::current_path(saved_cwd_);
    std::error_code ignored;
    // The error_code overload does not throw, so a leftover that cannot be deleted does not fail
    // the test.
    stdfs::remove_all(root_, ignored);
  }

  // The test directory as a DOS name: its drive and path, in bytes.
  std::string DosRoot() const {
    const std::wstring wide = root_.wstring();
    std::string bytes;
    // Narrowing keeps the low byte of each unit, which leaves ASCII paths unchanged.
    for (wchar_t c : wide) bytes += static_cast<char>(c == L'/' ? L'\\' : c);
    return bytes;
  }

  Win32FileSystem fs_;
  stdfs::path root_;
  stdfs::path saved_cwd_;
};

// One open byte with its meaning spelled out: what the handle itself does, and what it lets others
// do.
struct Mode {
  std::uint8_t byte;
  bool reads;
  bool writes;
  // What others may do while this handle is open.
  bool lets_read;
  bool lets_write;
};

// DOS's sharing rule for the deny modes: a second open succeeds only when
// each handle's access is allowed by the other's sharing.
std::vector<Mode> DenyModes() {
  // Three accesses times four sharings give twelve modes. Compatibility mode is left out because
  // its sharing depends on the access; it has a test of its own.
  std::vector<Mode> modes;
  const std::pair<std::uint8_t, std::pair<bool, bool>> access[] = {
      {kAccessRead, {true, false}},
      {kAccessWrite, {false, true}},
      {kAccessReadWrite, {true, true}}};
  const std::pair<std::uint8_t, std::pair<bool, bool>> sharing[] = {
      {kShareDenyAll, {false, false}},
      {kShareDenyWrite, {true, false}},
      {0x30, {false, true}},  // deny read
      {kShareDenyNone, {true, true}}};
  for (const auto& [a, rw] : access) {
    for (const auto& [s, lets] : sharing) {
      // The | promotes to int, and braces refuse to narrow that back without the cast.
      modes.push_back(
          {static_cast<std::uint8_t>(a | s), rw.first, rw.second, lets.first, lets.second});
    }
  }
  return modes;
}

TEST_F(Win32FilesTest, TwoHandlesConflictExactlyWhereDosSaidSharingViolation) {
  int conflicts = 0;
  for (const Mode& first : DenyModes()) {
    for (const Mode& second : DenyModes()) {
      // The rule works both ways. If the first handle reads and denies writing, and the second
      // writes and denies nothing, the second's write meets a sharing that lets only reading, so
      // the open must fail.
      const bool allowed =
          (!second.reads || first.lets_read) && (!second.writes || first.lets_write) &&
          (!first.reads || second.lets_read) && (!first.writes || second.lets_write);
      std::unique_ptr<File> a;
      std::unique_ptr<File> b;
      ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", first.byte, a), dos::kOk);
      // The probe has to release its handle before the open below; if it kept one, a mode that
      // denies its own access would conflict with it.
      EXPECT_EQ(fs_.Probe("BBS\\STATUS.DAT", second.byte),
                allowed ? dos::kOk : dos::kSharingViolation);
      // The other case and slash show that a conflict belongs to the file, not to the spelling of
      // its name.
      const int second_open = fs_.Open("bbs/status.dat", second.byte, b);
      // int{} makes the bytes print as numbers; a std::uint8_t would print as a character.
      EXPECT_EQ(second_open, allowed ? dos::kOk : dos::kSharingViolation)
          << std::hex << "first 0x" << int{first.byte} << " second 0x" << int{second.byte};
      conflicts += !allowed;
    }
  }
  // Five of the twelve modes allow their own access; DOS lets 5 x 5 pairs share.
  EXPECT_EQ(conflicts, 144 - 25);
}

TEST_F(Win32FilesTest, HostReadsDenyNothingToANodeThatWritesOrDeletes) {
  std::unique_ptr<File> ours;
  ASSERT_EQ(fs_.Open("BBS\\USERS\\USER.LST", kAccessRead | kShareDenyNone, ours), dos::kOk);
  // Another node goes on writing the user file, and may even replace it.
  const HANDLE node = ::CreateFileW(L"BBS\\USERS\\USER.LST", GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(node, INVALID_HANDLE_VALUE);
  ::CloseHandle(node);
  // A node that holds the file with no sharing keeps us out with 32.
  ours.reset();
  // Opening with no sharing fails while any handle still reads the file, which is why ours was let
  // go first.
  const HANDLE locked = ::CreateFileW(L"BBS\\USERS\\USER.LST", GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  // Even deny none is refused here: it permits everything to others, but the node's handle permits
  // nothing to us.
  EXPECT_EQ(fs_.Open("BBS\\USERS\\USER.LST", kAccessRead | kShareDenyNone, ours),
            dos::kSharingViolation);
  ::CloseHandle(locked);
}

TEST_F(Win32FilesTest, CompatibilityModeSharesReadersWithReaders) {
  std::unique_ptr<File> a;
  std::unique_ptr<File> b;
  ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareCompatibility, a), dos::kOk);
  EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareCompatibility, b), dos::kOk);
  b.reset();
  a.reset();
  ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessReadWrite | kShareCompatibility, a), dos::kOk);
  // The first handle shares reading only, so the second one's wish to write is refused.
  EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessReadWrite | kShareCompatibility, b),
            dos::kSharingViolation);
  // Allowed from both sides: the writer shares reading, and a compatibility reader shares reading
  // and writing, which covers the writer's access.
  EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareCompatibility, b), dos::kOk);
}

TEST_F(Win32FilesTest, UndefinedAccessOrSharingIsInvalidAccessCode) {
  std::unique_ptr<File> file;
  // 0x03 and 0x07 have undefined access bits; 0x50, 0x60 and 0x70 have undefined sharing bits.
  for (std::uint8_t byte : {std::uint8_t{0x03}, std::uint8_t{0x07}, std::uint8_t{0x50},
                            std::uint8_t{0x60}, std::uint8_t{0x70}}) {
    EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", byte, file), dos::kInvalidAccessCode) << int{byte};
  }
}

TEST_F(Win32FilesTest, DriveLettersRootAndRelativeNamesAllReachTheFile) {
  const std::string root = DosRoot();  // "Z:\...\kelbry-files-..."
  // Checked before the indexing and substr calls below, which count on a drive letter and a colon
  // in front.
  ASSERT_GE(root.size(), 3u);
  ASSERT_EQ(root[1], ':');
  std::string lower = root;
  // Setting bit 0x20 turns an ASCII capital into its small letter: 'Z' (0x5A) becomes 'z' (0x7A).
  lower[0] = static_cast<char>(lower[0] | 0x20);
  // Dropping the first two characters leaves a name from the current drive's root. Keeping only
  // those two gives the "Z:BBS\STATUS.DAT" form, relative to that drive's current directory, so it
  // works only because the fixture made root_ current.
  for (const std::string& name :
       {root + "\\BBS\\STATUS.DAT", lower + "/bbs/status.dat", root.substr(2) + "\\BBS\\STATUS.DAT",
        root.substr(0, 2) + "BBS\\STATUS.DAT", std::string("BBS\\..\\BBS\\.\\Status.Dat"),
        std::string("bbs\\STATUS.dat")}) {
    // An open cuts a longer name and would then look for a different file.
    if (name.size() > kMaxFileName) continue;  // a deep temporary folder
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.Open(name, kAccessRead | kShareDenyNone, file), dos::kOk) << name;
    EXPECT_EQ(testing::ReadAll(*file), "status") << name;
  }
}

TEST_F(Win32FilesTest, Cp437NamesAreTheirGlyphsAndCaseBlind) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Create("BBS\\CAF\x82.MSG", file), dos::kOk);  // 0x82: e acute
  ASSERT_EQ(file->Write("caf\x82"), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  // Only the name is turned into Unicode; the contents keep the raw byte 0x82.
  EXPECT_EQ(FileContents(root_ / L"BBS" / L"CAF\u00E9.MSG"), "caf\x82");
  // 0x90 is the capital E acute, 0x8E and 0x84 the two forms of A umlaut.
  EXPECT_EQ(fs_.Probe("bbs\\caf\x90.msg", kAccessRead | kShareDenyNone), dos::kOk);
  // Made under its Unicode name from outside the class, so the probes below test the mapping of
  // names on its own.
  MakeFile(root_ / L"BBS" / L"\u00C4RGER.TXT", "x");
  EXPECT_EQ(fs_.Probe("BBS\\\x84rger.txt", kAccessRead | kShareDenyNone), dos::kOk);
  EXPECT_EQ(fs_.Probe("BBS\\\x8ERGER.TXT", kAccessRead | kShareDenyNone), dos::kOk);
  EXPECT_EQ(fs_.Remove("bbs\\\x84RGER.TXT"), dos::kOk);
  EXPECT_FALSE(stdfs::exists(root_ / L"BBS" / L"\u00C4RGER.TXT"));
}

TEST_F(Win32FilesTest, RefusedFormsNeverReachWindows) {
  // Names Windows would take for devices, shares, streams or other files.
  const std::string refused[] = {"NUL",
                                 "nul.txt",
                                 "BBS\\CON",
                                 "BBS\\AUX.MSG",
                                 "COM1",
                                 "LPT1.CLR",
                                 "CONOUT$",
                                 "\\\\.\\NUL",
                                 "\\\\?\\" + DosRoot() + "\\BBS\\STATUS.DAT",
                                 "\\\\localhost\\C$\\X.DAT",
                                 "BBS\\STATUS.DAT:hidden",
                                 "BBS\\STATUS.DAT.",
                                 "BBS\\STATUS.DAT ",
                                 "BBS.\\STATUS.DAT",
                                 std::string("BBS\\STATUS.DAT\0", 15),
                                 "BBS\\STA\x1BTUS.DAT"};
  // The name given with length 15 keeps its NUL: 4 characters of "BBS\", 10 of "STATUS.DAT" and
  // the NUL. Passed on as a C string it would end early and name the real file.
  for (const std::string& name : refused) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Open(name, kAccessRead | kShareDenyNone, file), dos::kPathNotFound) << name;
    EXPECT_EQ(fs_.Probe(name, kAccessRead | kShareDenyNone), dos::kPathNotFound) << name;
    EXPECT_EQ(fs_.Create(name, file), dos::kPathNotFound) << name;
    EXPECT_EQ(fs_.Remove(name), dos::kPathNotFound) << name;
  }
  // A create that had got through under a trimmed name would have emptied this file.
  EXPECT_EQ(FileContents("BBS/STATUS.DAT"), "status");
  // Nothing new appeared: no stream, no file of a trimmed name.
  std::vector<std::string> entries;
  for (const auto& entry : stdfs::directory_iterator(root_ / "BBS")) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"STATUS.DAT", "USERS"}));
}

TEST_F(Win32FilesTest, MissingFilesDirectoriesAndLongNames) {
  std::unique_ptr<File> file;
  // A missing last part is file not found; a missing directory on the way, as in the next two
  // checks, is path not found.
  EXPECT_EQ(fs_.Open("BBS\\NONE.DAT", kAccessRead, file), dos::kFileNotFound);
  EXPECT_EQ(fs_.Open("NONE\\STATUS.DAT", kAccessRead, file), dos::kPathNotFound);
  EXPECT_EQ(fs_.Create("NONE\\LOGON.MSG", file), dos::kPathNotFound);
  // CreateFileW itself refuses a directory opened without backup semantics, so the error is access
  // denied and not the file not found given for devices.
  EXPECT_EQ(fs_.Open("BBS", kAccessRead, file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Create("BBS", file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Remove("BBS\\NONE.DAT"), dos::kFileNotFound);
  // Over 79 characters: cut for reads, refused for create and remove.
  const std::string name79 = "BBS\\" + std::string(71, 'L') + ".DAT";
  // 4 + 71 + 4 = 79, the longest name allowed.
  ASSERT_EQ(name79.size(), kMaxFileName);
  MakeFile("BBS/" + name79.substr(4), "long");
  // The name has 82 characters; its first 79 are exactly the file made above.
  ASSERT_EQ(fs_.Open(name79 + "XYZ", kAccessRead, file), dos::kOk);
  EXPECT_EQ(testing::ReadAll(*file), "long");
  // Lets go of the file, so that the refusals below can only come from the name's length.
  file.reset();
  EXPECT_EQ(fs_.Create(name79 + "XYZ", file), kNameTooLong);
  EXPECT_EQ(fs_.Remove(name79 + "XYZ"), kNameTooLong);
  // Create and remove did not act on the cut name: the file still exists and was not emptied.
  EXPECT_EQ(FileContents("BBS/" + name79.substr(4)), "long");
}

TEST_F(Win32FilesTest, CreateEmptiesAndSeekReadWriteWork) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Create("BBS\\STATUS.DAT", file), dos::kOk);
  ASSERT_EQ(file->Write("0123456789"), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  // The first Close gave up the handle, so a second one reports an invalid handle instead of
  // closing again.
  EXPECT_EQ(file->Close(), dos::kInvalidHandle);
  ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareDenyNone, file), dos::kOk);
  std::int64_t position = -1;
  ASSERT_EQ(file->Seek(0, SeekFrom::kEnd, position), dos::kOk);
  // Seeking 0 from the end yields the file's length, here the ten digits.
  EXPECT_EQ(position, 10);
  ASSERT_EQ(file->Seek(4, SeekFrom::kStart, position), dos::kOk);
  // Reading starts where the seek left off: from offset 4, six of the ten bytes remain.
  EXPECT_EQ(testing::ReadAll(*file), "456789");
  EXPECT_EQ(file->Write("x"), dos::kAccessDenied);  // opened to read
}

}  // namespace
}  // namespace kelbry
