#include "driver/win32_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/run_ended.h"
#include "platform/stop_signal.h"
#include "testing/read_all.h"

namespace kelbry {
namespace {

namespace stdfs = std::filesystem;

void MakeFile(const stdfs::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string FileContents(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test works in a fresh directory that is also the current one.
class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = stdfs::current_path();
    root_ = stdfs::temp_directory_path() /
            ("kelbry-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(root_);
    stdfs::create_directories(root_ / "BBS" / "USERS");
    stdfs::current_path(root_);
    MakeFile("BBS/USERS/USER.LST", "users");
    MakeFile("BBS/STATUS.DAT", "status");
  }
  void TearDown() override {
    stdfs::current_path(saved_cwd_);
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }

  // The test directory as a DOS name: its drive and path, in bytes.
  std::string DosRoot() const {
    const std::wstring wide = root_.wstring();
    std::string bytes;
    for (wchar_t c : wide) bytes += static_cast<char>(c == L'/' ? L'\\' : c);
    return bytes;
  }

  Win32FileSystem fs_;
  stdfs::path root_;
  stdfs::path saved_cwd_;
};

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
      const bool allowed =
          (!second.reads || first.lets_read) && (!second.writes || first.lets_write) &&
          (!first.reads || second.lets_read) && (!first.writes || second.lets_write);
      std::unique_ptr<File> a;
      std::unique_ptr<File> b;
      ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", first.byte, a), dos::kOk);
      EXPECT_EQ(fs_.Probe("BBS\\STATUS.DAT", second.byte),
                allowed ? dos::kOk : dos::kSharingViolation);
      const int second_open = fs_.Open("bbs/status.dat", second.byte, b);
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
  const HANDLE locked = ::CreateFileW(L"BBS\\USERS\\USER.LST", GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fs_.Open("BBS\\USERS\\USER.LST", kAccessRead | kShareDenyNone, ours),
            dos::kSharingViolation);
  ::CloseHandle(locked);
}

// A host file known for the run refuses no node: a node may still open it
// with no sharing, save a new one over it and delete it. (Under wine even a
// handle that reads nothing and shares all keeps a rename from replacing
// the file, so Pin holds none.)
TEST_F(Win32FilesTest, AHostFileKnownForTheRunRefusesNoNode) {
  Win32Files adapter;
  Where where;
  Why why;
  ASSERT_EQ(adapter.Resolve("BBS\\USERS\\USER.LST", false, where, why), dos::kOk) << why.reason;
  std::unique_ptr<Hold> pin;
  FileId id;
  ASSERT_TRUE(adapter.Pin(where, pin, id));
  const HANDLE alone = ::CreateFileW(L"BBS\\USERS\\USER.LST", GENERIC_READ | GENERIC_WRITE, 0,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(alone, INVALID_HANDLE_VALUE) << ::GetLastError();
  ::CloseHandle(alone);
  MakeFile("BBS/USERS/USER.NEW", "saved anew");
  EXPECT_TRUE(::MoveFileExW(L"BBS\\USERS\\USER.NEW", L"BBS\\USERS\\USER.LST",
                            MOVEFILE_REPLACE_EXISTING))
      << ::GetLastError();
  EXPECT_EQ(FileContents("BBS/USERS/USER.LST"), "saved anew");
  EXPECT_TRUE(::DeleteFileW(L"BBS\\USERS\\USER.LST")) << ::GetLastError();
}

TEST_F(Win32FilesTest, CompatibilityModeSharesReadersWithReaders) {
  std::unique_ptr<File> a;
  std::unique_ptr<File> b;
  ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareCompatibility, a), dos::kOk);
  EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareCompatibility, b), dos::kOk);
  b.reset();
  a.reset();
  ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessReadWrite | kShareCompatibility, a), dos::kOk);
  EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessReadWrite | kShareCompatibility, b),
            dos::kSharingViolation);
  EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareCompatibility, b), dos::kOk);
}

TEST_F(Win32FilesTest, UndefinedAccessOrSharingIsInvalidAccessCode) {
  std::unique_ptr<File> file;
  for (std::uint8_t byte : {std::uint8_t{0x03}, std::uint8_t{0x07}, std::uint8_t{0x50},
                            std::uint8_t{0x60}, std::uint8_t{0x70}}) {
    EXPECT_EQ(fs_.Open("BBS\\STATUS.DAT", byte, file), dos::kInvalidAccessCode) << int{byte};
  }
}

TEST_F(Win32FilesTest, DriveLettersRootAndRelativeNamesAllReachTheFile) {
  const std::string root = DosRoot();  // "Z:\...\kelbry-files-..."
  ASSERT_GE(root.size(), 3u);
  ASSERT_EQ(root[1], ':');
  std::string lower = root;
  lower[0] = static_cast<char>(lower[0] | 0x20);
  for (const std::string& name :
       {root + "\\BBS\\STATUS.DAT", lower + "/bbs/status.dat", root.substr(2) + "\\BBS\\STATUS.DAT",
        root.substr(0, 2) + "BBS\\STATUS.DAT", std::string("BBS\\..\\BBS\\.\\Status.Dat"),
        std::string("bbs\\STATUS.dat")}) {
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
  EXPECT_EQ(FileContents(root_ / L"BBS" / L"CAF\u00E9.MSG"), "caf\x82");
  // 0x90 is the capital E acute, 0x8E and 0x84 the two forms of A umlaut.
  EXPECT_EQ(fs_.Probe("bbs\\caf\x90.msg", kAccessRead | kShareDenyNone), dos::kOk);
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
  for (const std::string& name : refused) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Open(name, kAccessRead | kShareDenyNone, file), dos::kPathNotFound) << name;
    EXPECT_EQ(fs_.Probe(name, kAccessRead | kShareDenyNone), dos::kPathNotFound) << name;
    EXPECT_EQ(fs_.Create(name, file), dos::kPathNotFound) << name;
    EXPECT_EQ(fs_.Remove(name), dos::kPathNotFound) << name;
  }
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
  EXPECT_EQ(fs_.Open("BBS\\NONE.DAT", kAccessRead, file), dos::kFileNotFound);
  EXPECT_EQ(fs_.Open("NONE\\STATUS.DAT", kAccessRead, file), dos::kPathNotFound);
  EXPECT_EQ(fs_.Create("NONE\\LOGON.MSG", file), dos::kPathNotFound);
  // A directory opens to read, as on POSIX, but yields nothing.
  ASSERT_EQ(fs_.Open("BBS", kAccessRead, file), dos::kOk);
  EXPECT_TRUE(file->IsDirectory());
  char byte = 0;
  std::size_t got = 1;
  EXPECT_EQ(file->Read(&byte, 1, got), dos::kAccessDenied);
  EXPECT_EQ(got, 0u);
  file.reset();
  EXPECT_EQ(fs_.Open("BBS", kAccessReadWrite, file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Create("BBS", file), dos::kAccessDenied);
  EXPECT_EQ(fs_.Remove("BBS\\NONE.DAT"), dos::kFileNotFound);
  // Over 79 characters: cut for reads, refused for create and remove.
  const std::string name79 = "BBS\\" + std::string(71, 'L') + ".DAT";
  ASSERT_EQ(name79.size(), kMaxFileName);
  MakeFile("BBS/" + name79.substr(4), "long");
  ASSERT_EQ(fs_.Open(name79 + "XYZ", kAccessRead, file), dos::kOk);
  EXPECT_EQ(testing::ReadAll(*file), "long");
  file.reset();
  EXPECT_EQ(fs_.Create(name79 + "XYZ", file), kNameTooLong);
  EXPECT_EQ(fs_.Remove(name79 + "XYZ"), kNameTooLong);
  EXPECT_EQ(FileContents("BBS/" + name79.substr(4)), "long");
}

TEST_F(Win32FilesTest, CreateEmptiesAndSeekReadWriteWork) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Create("BBS\\STATUS.DAT", file), dos::kOk);
  ASSERT_EQ(file->Write("0123456789"), dos::kOk);
  ASSERT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kInvalidHandle);
  ASSERT_EQ(fs_.Open("BBS\\STATUS.DAT", kAccessRead | kShareDenyNone, file), dos::kOk);
  std::int64_t position = -1;
  ASSERT_EQ(file->Seek(0, SeekFrom::kEnd, position), dos::kOk);
  EXPECT_EQ(position, 10);
  ASSERT_EQ(file->Seek(4, SeekFrom::kStart, position), dos::kOk);
  EXPECT_EQ(testing::ReadAll(*file), "456789");
  EXPECT_EQ(file->Write("x"), dos::kAccessDenied);  // opened to read
}


// The names in the test directory, "." entries (temporary files) too.
std::vector<std::string> Entries(const stdfs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Win32FilesTest, HostFilesAreNeverWrittenWhateverTheName) {
  stdfs::create_directories(root_ / "OUT");
  ASSERT_TRUE(::CreateHardLinkW((root_ / L"OUT" / L"LOGON.MSG").c_str(),
                                (root_ / L"BBS" / L"USERS" / L"USER.LST").c_str(), nullptr));
  fs_.MarkHostFile("BBS\\USERS\\USER.LST");
  fs_.MarkHostFile("BBS\\STATUS.DAT");
  fs_.MarkHostFile("BBS\\NONE.CFG");  // missing: its name is the host's all the same
  const std::string names[] = {"BBS\\USERS\\USER.LST", "bbs/users/user.lst", DosRoot() + "\\BBS\\STATUS.DAT",
                               "OUT\\LOGON.MSG", "out\\logon.msg"};
  for (const std::string& name : names) {
    if (name.size() > kMaxFileName) continue;
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Create(name, file), dos::kAccessDenied) << name;
    EXPECT_EQ(fs_.Open(name, kAccessWrite | kShareDenyNone, file), dos::kAccessDenied) << name;
    EXPECT_EQ(fs_.Open(name, kAccessReadWrite | kShareDenyNone, file), dos::kAccessDenied) << name;
    std::unique_ptr<Replacement> replacement;
    EXPECT_EQ(fs_.CreateReplacement(name, replacement, file), dos::kAccessDenied) << name;
    EXPECT_EQ(fs_.Remove(name), dos::kAccessDenied) << name;
    // Reading stays allowed.
    ASSERT_EQ(fs_.Open(name, kAccessRead | kShareDenyNone, file), dos::kOk) << name;
  }
  EXPECT_EQ(FileContents("BBS/USERS/USER.LST"), "users");
  EXPECT_EQ(FileContents("BBS/STATUS.DAT"), "status");
  EXPECT_EQ(Entries(root_ / "OUT"), std::vector<std::string>{"LOGON.MSG"});
  // No file is made under the missing one's name; a file the host does
  // not use is written as before.
  std::unique_ptr<File> other;
  EXPECT_EQ(fs_.Create("bbs\\none.cfg", other), dos::kAccessDenied);
  EXPECT_FALSE(stdfs::exists(root_ / "BBS" / "NONE.CFG"));
  EXPECT_EQ(fs_.Create("BBS\\OTHER.CFG", other), dos::kOk);
}

TEST_F(Win32FilesTest, HeldScratchFileKeepsASecondRunOut) {
  std::unique_ptr<File> ours;
  ASSERT_EQ(fs_.CreateHeld("DELETE.ME", ours), dos::kOk);
  ASSERT_EQ(ours->Write("first run"), dos::kOk);
  ASSERT_EQ(ours->Close(), dos::kOk);

  Win32FileSystem second;
  std::unique_ptr<File> theirs;
  EXPECT_EQ(second.CreateHeld("delete.me", theirs), dos::kSharingViolation);
  EXPECT_EQ(FileContents("DELETE.ME"), "first run");

  // The run's own daily close and reopen are not hindered by the lock.
  for (int day = 0; day < 2; ++day) {
    std::unique_ptr<File> reader;
    ASSERT_EQ(fs_.Open("DELETE.ME", kAccessRead | kShareCompatibility, reader), dos::kOk);
    EXPECT_EQ(testing::ReadAll(*reader), "first run");
  }
  EXPECT_EQ(second.CreateHeld("DELETE.ME", theirs), dos::kSharingViolation);

  // Removed, it is let go: the next run may have it.
  ASSERT_EQ(fs_.Remove("DELETE.ME"), dos::kOk);
  EXPECT_FALSE(stdfs::exists(root_ / "DELETE.ME"));
  ASSERT_EQ(second.CreateHeld("DELETE.ME", theirs), dos::kOk);
  EXPECT_EQ(fs_.CreateHeld("DELETE.ME", ours), dos::kSharingViolation);
}

TEST_F(Win32FilesTest, HeldScratchFileNeverWritesThroughAHostFile) {
  fs_.MarkHostFile("BBS\\USERS\\USER.LST");
  // A second name of the user file: the entry goes, the host's file stays.
  ASSERT_TRUE(::CreateHardLinkW((root_ / L"DELETE.ME").c_str(),
                                (root_ / L"BBS" / L"USERS" / L"USER.LST").c_str(), nullptr));
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.CreateHeld("DELETE.ME", file), dos::kOk);
  ASSERT_EQ(file->Write("scratch"), dos::kOk);
  file.reset();
  EXPECT_EQ(FileContents("BBS/USERS/USER.LST"), "users");
  EXPECT_EQ(FileContents("DELETE.ME"), "scratch");
  ASSERT_EQ(fs_.Remove("DELETE.ME"), dos::kOk);

  // The host's own name is never taken, nor a directory.
  Win32FileSystem in_host_dir;
  stdfs::current_path(root_ / "BBS" / "USERS");
  in_host_dir.MarkHostFile("USER.LST");
  EXPECT_EQ(in_host_dir.CreateHeld("USER.LST", file), dos::kAccessDenied);
  EXPECT_EQ(FileContents("USER.LST"), "users");
  stdfs::current_path(root_);
  stdfs::create_directories(root_ / "DELETE.ME");
  EXPECT_EQ(fs_.CreateHeld("DELETE.ME", file), dos::kAccessDenied);
}

// Writes `text` into a new replacement of `name`.
std::unique_ptr<Replacement> Replace(FileSystem& fs, const std::string& name,
                                     std::string_view text) {
  std::unique_ptr<Replacement> replacement;
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.CreateReplacement(name, replacement, file), dos::kOk) << name;
  if (file) {
    EXPECT_EQ(file->Write(text), dos::kOk);
    EXPECT_EQ(file->Close(), dos::kOk);
  }
  return replacement;
}

TEST_F(Win32FilesTest, ReplacementsTakeThePlaceOnlyWhenCommitted) {
  stdfs::create_directories(root_ / "OUT");
  MakeFile("OUT/LOGON.MSG", "old plain");
  {
    auto plain = Replace(fs_, "OUT\\LOGON.MSG", "new plain");
    auto colour = Replace(fs_, "out\\logon.clr", "new colour");  // none before
    EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "old plain");
    EXPECT_EQ(Entries(root_ / "OUT").size(), 3u);  // the old one and two new ones
  }
  // Dropped uncommitted: nothing left behind.
  EXPECT_EQ(Entries(root_ / "OUT"), std::vector<std::string>{"LOGON.MSG"});
  EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "old plain");

  auto plain = Replace(fs_, "OUT\\LOGON.MSG", "new plain");
  auto colour = Replace(fs_, "OUT\\LOGON.CLR", "new colour");
  Replacement* const both[] = {plain.get(), colour.get()};
  std::size_t failed = 9;
  ASSERT_EQ(fs_.CommitReplacements(both, failed), dos::kOk);
  EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "new plain");
  EXPECT_EQ(FileContents("OUT/LOGON.CLR"), "new colour");
  EXPECT_EQ(fs_.CommitReplacements(both), dos::kInvalidHandle);  // once only
  plain.reset();
  colour.reset();
  // No temporary file and no backup stays.
  EXPECT_EQ(Entries(root_ / "OUT"), (std::vector<std::string>{"LOGON.CLR", "LOGON.MSG"}));
}

TEST_F(Win32FilesTest, NamesThatDifferInCaseAloneAreOneListing) {
  // Windows keeps a new name as spelled and matches it case-blind; the rules
  // compare entries as DOS folds them. An old file shows as it is named on
  // disk, a new one as typed.
  stdfs::create_directories(root_ / "OUT");
  MakeFile("OUT/LOGON.MSG", "old plain");
  for (const auto& [first, second] : {std::pair{"OUT\\LOGON.MSG", "out\\logon.msg"},
                                      std::pair{"OUT\\NEWS", "out\\news"}}) {
    SCOPED_TRACE(second);
    auto one = Replace(fs_, first, "new");
    std::unique_ptr<Replacement> twin;
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.CreateReplacement(second, twin, file), dos::kAccessDenied);
    EXPECT_EQ(twin, nullptr);
    ASSERT_NE(fs_.LastFailure(), nullptr);
    EXPECT_EQ(fs_.LastFailure()->reason, "the file of the other listing");
  }
  EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "old plain");
  EXPECT_EQ(Entries(root_ / "OUT"), std::vector<std::string>{"LOGON.MSG"});
}

TEST_F(Win32FilesTest, AStopBeforeThePointOfNoReturnKeepsBothOldListings) {
  // The console's Ctrl-C noted while the listings are synced: the commit
  // ends the run before the first is put in place.
  stdfs::create_directories(root_ / "OUT");
  MakeFile("OUT/LOGON.MSG", "old plain");
  MakeFile("OUT/LOGON.CLR", "old colour");
  {
    auto plain = Replace(fs_, "OUT\\LOGON.MSG", "new plain");
    auto colour = Replace(fs_, "OUT\\LOGON.CLR", "new colour");
    Replacement* const both[] = {plain.get(), colour.get()};
    NoteStopSignal(SIGINT);
    int ended = 0;
    try {
      fs_.CommitReplacements(both);
    } catch (const RunEnded& end) {
      ended = end.exit_code;
    }
    ClearStopSignal();
    EXPECT_EQ(ended, 128 + SIGINT);
    EXPECT_FALSE(PastPointOfNoReturn());
  }
  EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "old plain");
  EXPECT_EQ(FileContents("OUT/LOGON.CLR"), "old colour");
  EXPECT_EQ(Entries(root_ / "OUT"), (std::vector<std::string>{"LOGON.CLR", "LOGON.MSG"}));
}

TEST_F(Win32FilesTest, ReplacementRefusedWhereCreateIsRefused) {
  stdfs::create_directories(root_ / "OUT" / "LOGON.CLR");
  MakeFile("OUT/READONLY.MSG", "kept");
  ASSERT_TRUE(::SetFileAttributesW((root_ / L"OUT" / L"READONLY.MSG").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  fs_.MarkHostFile("BBS\\STATUS.DAT");
  std::unique_ptr<File> held;
  ASSERT_EQ(fs_.CreateHeld("DELETE.ME", held), dos::kOk);
  const std::pair<std::string, int> cases[] = {{"OUT\\LOGON.CLR", dos::kAccessDenied},
                                               {"OUT\\READONLY.MSG", dos::kAccessDenied},
                                               {"BBS\\STATUS.DAT", dos::kAccessDenied},
                                               {"DELETE.ME", dos::kAccessDenied},
                                               {"NONE\\LOGON.MSG", dos::kPathNotFound},
                                               {"OUT\\NUL", dos::kPathNotFound}};
  for (const auto& [name, error] : cases) {
    std::unique_ptr<Replacement> replacement;
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.CreateReplacement(name, replacement, file), error) << name;
  }
  ::SetFileAttributesW((root_ / L"OUT" / L"READONLY.MSG").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(FileContents("OUT/READONLY.MSG"), "kept");
  EXPECT_EQ(Entries(root_ / "OUT"), (std::vector<std::string>{"LOGON.CLR", "READONLY.MSG"}));
}

// A node showing a listing holds it open; without delete sharing it cannot
// be replaced, and then neither listing is: the one put in place first
// comes back from its backup.
TEST_F(Win32FilesTest, ListingHeldWithoutDeleteSharingKeepsBothOldListings) {
  stdfs::create_directories(root_ / "OUT");
  for (std::size_t held_index : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(held_index == 0 ? "plain held" : "colour held");
    MakeFile("OUT/LOGON.MSG", "old plain");
    MakeFile("OUT/LOGON.CLR", "old colour");
    const wchar_t* held_name = held_index == 0 ? L"LOGON.MSG" : L"LOGON.CLR";
    const HANDLE node = ::CreateFileW((root_ / L"OUT" / held_name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(node, INVALID_HANDLE_VALUE);
    {
      auto plain = Replace(fs_, "OUT\\LOGON.MSG", "new plain");
      auto colour = Replace(fs_, "OUT\\LOGON.CLR", "new colour");
      Replacement* const both[] = {plain.get(), colour.get()};
      std::size_t failed = 9;
      EXPECT_NE(fs_.CommitReplacements(both, failed), dos::kOk);
      EXPECT_EQ(failed, held_index);
    }
    ::CloseHandle(node);
    EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "old plain");
    EXPECT_EQ(FileContents("OUT/LOGON.CLR"), "old colour");
    EXPECT_EQ(Entries(root_ / "OUT"), (std::vector<std::string>{"LOGON.CLR", "LOGON.MSG"}));
  }
}

// A placing refused because the old file became read-only since it was
// looked at is told as that, not as a program holding it: no listing is
// named as held. (Wine's ReplaceFileW replaces a directory, so the case of
// one put in the old file's place is Windows' own.)
TEST_F(Win32FilesTest, APlacingRefusedForAReadOnlyOldFileIsToldSo) {
  stdfs::create_directories(root_ / "OUT");
  MakeFile("OUT/LOGON.MSG", "old plain");
  MakeFile("OUT/LOGON.CLR", "old colour");
  {
    auto plain = Replace(fs_, "OUT\\LOGON.MSG", "new plain");
    auto colour = Replace(fs_, "OUT\\LOGON.CLR", "new colour");
    ASSERT_TRUE(::SetFileAttributesW((root_ / L"OUT" / L"LOGON.CLR").c_str(),
                                     FILE_ATTRIBUTE_READONLY));
    Replacement* const both[] = {plain.get(), colour.get()};
    std::size_t failed = 9;
    EXPECT_NE(fs_.CommitReplacements(both, failed), dos::kOk);
    EXPECT_EQ(failed, 2u);
    ASSERT_NE(fs_.LastFailure(), nullptr);
    EXPECT_EQ(fs_.LastFailure()->reason, "read-only");
  }
  EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "old plain");
  EXPECT_EQ(FileContents("OUT/LOGON.CLR"), "old colour");
  ::SetFileAttributesW((root_ / L"OUT" / L"LOGON.CLR").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FilesTest, ListingHeldWithDeleteSharingIsReplacedUnderTheReader) {
  stdfs::create_directories(root_ / "OUT");
  MakeFile("OUT/LOGON.MSG", "old plain");
  const HANDLE node = ::CreateFileW((root_ / L"OUT" / L"LOGON.MSG").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  auto plain = Replace(fs_, "OUT\\LOGON.MSG", "new plain");
  Replacement* const one[] = {plain.get()};
  ASSERT_EQ(fs_.CommitReplacements(one), dos::kOk);
  EXPECT_EQ(FileContents("OUT/LOGON.MSG"), "new plain");
  // The node goes on reading the listing it opened.
  char text[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(::ReadFile(node, text, sizeof text, &got, nullptr));
  EXPECT_EQ(std::string(text, got), "old plain");
  ::CloseHandle(node);
  plain.reset();
  EXPECT_EQ(Entries(root_ / "OUT"), std::vector<std::string>{"LOGON.MSG"});
}

// What a run that ends on a file tells the sysop: the DOS name, the full
// Windows path in UTF-8, and why.
TEST_F(Win32FilesTest, FailuresAreToldByNameWindowsPathAndReason) {
  stdfs::create_directories(root_ / "OUT" / "LOGON.CLR");
  fs_.MarkHostFile("BBS\\STATUS.DAT");
  std::unique_ptr<File> file;
  std::unique_ptr<Replacement> replacement;
  struct Case {
    std::string name;
    std::function<int()> operation;
    std::string reason;
  };
  const Case cases[] = {
      {"BBS\\STATUS.DAT", [&] { return fs_.Create("BBS\\STATUS.DAT", file); },
       "one of the host's files, never written"},
      {"OUT\\LOGON.CLR",
       [&] { return fs_.CreateReplacement("OUT\\LOGON.CLR", replacement, file); },
       "is a directory"},
      {"NONE\\CAF\x82.MSG", [&] { return fs_.Create("NONE\\CAF\x82.MSG", file); },
       "no such directory"},
      {"OUT\\NUL", [&] { return fs_.Create("OUT\\NUL", file); }, "not a name DOS had"},
  };
  for (const Case& c : cases) {
    fs_.ForgetFailure();
    EXPECT_NE(c.operation(), dos::kOk) << c.name;
    const FileFailure* failure = fs_.LastFailure();
    ASSERT_NE(failure, nullptr) << c.name;
    EXPECT_EQ(failure->name, c.name);
    EXPECT_EQ(failure->reason, c.reason) << c.name;
    if (c.reason != "not a name DOS had") {
      const std::u8string path = (root_ / stdfs::path(DosNameToUtf16(c.name))).u8string();
      EXPECT_EQ(failure->path, std::string(path.begin(), path.end())) << c.name;
    }
  }
  // A read of a directory says so, as on POSIX.
  ASSERT_EQ(fs_.Open("BBS", kAccessRead, file), dos::kOk);
  char byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(file->Read(&byte, 1, got), dos::kAccessDenied);
  ASSERT_NE(fs_.LastFailure(), nullptr);
  EXPECT_EQ(fs_.LastFailure()->name, "BBS");
  EXPECT_EQ(fs_.LastFailure()->reason, "is a directory");
}

}  // namespace
}  // namespace kelbry
