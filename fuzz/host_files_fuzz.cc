// The whole run over fuzzed host files. Input: one byte choosing a valid
// KELBRY.CFG (bits 0-1), the date (bits 2-3) and a file fault (bits 4-7,
// none for 0-7), two bytes (little-endian) giving the length of
// STATUS.DAT, then STATUS.DAT and, after it, USER.LST.
//
// Whatever the host's files hold and whichever file fails, the run ends
// with a known exit code, leaves no file open, leaves the host's files as
// they were, creates nothing but the scratch file and the two listings,
// and writes both listings in their frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/read_config.h"
#include "driver/program.h"
#include "fuzz_check.h"
#include "host/scratch_line.h"
#include "host/status_record.h"
#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_error.h"
#include "testing/fake_clock.h"
#include "testing/memory_files.h"
#include "testing/scratch_fields.h"

namespace kelbry::fuzz {
namespace {

constexpr std::string_view kCommandTail = " C:\\KVR";
constexpr std::string_view kStatusName = "C:\\KVR\\STATUS.DAT";
constexpr std::string_view kUserListName = "C:\\KVR\\USERS\\USER.LST";

struct Setting {
  std::string_view file;
  std::string_view output_name;
  std::uint8_t fore;
  std::uint8_t back;
  std::uint8_t page_length;
};

constexpr std::array<Setting, 4> kSettings = {{
    {"", "LOGON", 15, 1, 23},
    {"OUTPUT_NAME NewUsers\r\nLOG_DAYS 365\r\nSORT_NAME\r\nINCLUDE_CITY_STATE\r\n", "NEWUSERS",
     15, 1, 23},
    {"% every day shown\r\nLOG_DAYS 30\r\nINCLUDE_NO_NEW_USER_DAYS\r\nPAGE_LENGTH 1\r\n"
     "FORE_COLOR 0\r\nBACK_COLOR 7\r\n",
     "LOGON", 0, 7, 1},
    // An LF alone is part of its line, so PAGE_LENGTH is never seen.
    {"log_days 3\r\noutput_name x\r\ninclude_city_state\npage_length 24\r\n\x1a% junk", "X",
     15, 1, 23},
}};

constexpr std::array<CalendarDate, 4> kDates = {
    {{2026, 12, 22}, {2000, 3, 1}, {2000, 1, 1}, {1996, 3, 1}}};

// One failing file operation, chosen by the high half of the first byte.
void OrderFault(MemoryFileSystem& files, int fault, const std::string& base) {
  switch (fault) {
    case 8:
      files.FaultsFor(kUserListName).read_failures = -1;
      break;
    case 9:
      files.FaultsFor(kUserListName).close_failures = -1;
      break;
    case 10:
      files.FaultsFor(kStatusName).open_failures = -1;
      files.FaultsFor(kStatusName).open_error = dos::kSharingViolation;
      break;
    case 11:
      files.FaultsFor(kScratchFileName).create_failures = -1;
      break;
    case 12:
      files.FaultsFor(kScratchFileName).size_limit = 60;  // the disk fills up
      break;
    case 13:
      files.FaultsFor(base + ".MSG").create_failures = -1;
      break;
    case 14:
      files.FaultsFor(base + ".CLR").size_limit = 1000;
      break;
    case 15:
      files.FaultsFor(kScratchFileName).close_failures = 2;
      break;
    default:
      break;
  }
}

// The names the memory file system treats as one file.
std::string Fold(std::string_view name) {
  std::string key(name.substr(0, kMaxFileName));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

// The memory file system, watched: which files the run creates and
// removes, whether it ever opens a host file for writing, and the scratch
// file as it was just before each removal.
class WatchedFiles final : public FileSystem {
 public:
  explicit WatchedFiles(MemoryFileSystem& inner) : inner_(inner) {}

  std::set<std::string> created;
  std::set<std::string> removed;
  std::vector<std::string> scratch_snapshots;
  bool wrote_host_file = false;

 protected:
  int DoOpen(std::string_view name, std::uint8_t open_byte,
             std::unique_ptr<File>& file) override {
    if ((open_byte & 0x07) != kAccessRead && IsHostFile(name)) wrote_host_file = true;
    return inner_.Open(name, open_byte, file);
  }
  int DoCreate(std::string_view name, std::unique_ptr<File>& file) override {
    created.insert(Fold(name));
    return inner_.Create(name, file);
  }
  int DoProbe(std::string_view name, std::uint8_t open_byte) override {
    return inner_.Probe(name, open_byte);
  }
  int DoRemove(std::string_view name) override {
    removed.insert(Fold(name));
    if (Fold(name) == kScratchFileName) scratch_snapshots.push_back(inner_.Contents(name));
    return inner_.Remove(name);
  }
  void DoMarkHostFile(std::string_view name) override { inner_.MarkHostFile(name); }
  int DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) override {
    created.insert(Fold(name));
    return inner_.CreateHeld(name, file);
  }
  int DoCreateReplacement(std::string_view name, std::unique_ptr<Replacement>& replacement,
                          std::unique_ptr<File>& file) override {
    created.insert(Fold(name));
    return inner_.CreateReplacement(name, replacement, file);
  }
  int DoCommitReplacements(std::span<Replacement* const> replacements,
                           std::size_t& failed) override {
    return inner_.CommitReplacements(replacements, failed);
  }

 private:
  static bool IsHostFile(std::string_view name) {
    const std::string key = Fold(name);
    return key == Fold(kStatusName) || key == Fold(kUserListName) || key == kConfigFileName;
  }
  MemoryFileSystem& inner_;
};

// Every scratch line holds at most 255 characters once unescaped, and no
// CR or 0x1A of the data: those are stored escaped, so each user keeps one
// line. A full disk may cut the last line short.
void RequireScratch(std::string_view text, bool may_be_cut) {
  const Lines split = SplitLines(text);
  Require(split.complete || may_be_cut, "DELETE.ME: last line without a line end");
  for (std::string_view line : split.lines) {
    Require(line.find('\r') == std::string_view::npos, "DELETE.ME: a CR inside a line");
    Require(line.find('\x1a') == std::string_view::npos, "DELETE.ME: 0x1A inside a line");
    Require(line.size() <= kMaxStoredScratchLine, "DELETE.ME: stored line too long");
    Require(testing::UnescapeScratchLine(line).size() <= 255,
            "DELETE.ME: line longer than 255");
  }
}

bool AllowedExitCode(int code) {
  static const std::set<int> kCodes = {
      0, 1, dos::kFileNotFound, dos::kPathNotFound, dos::kTooManyOpenFiles,
      dos::kAccessDenied, dos::kInvalidHandle, dos::kNotEnoughMemory, dos::kInvalidAccessCode,
      dos::kWriteProtected, dos::kWriteFault, dos::kReadFault, dos::kGeneralFailure,
      dos::kSharingViolation, dos::kLockViolation, dos::kFileExists, dos::kReadPastEnd,
      dos::kDiskWriteError, dos::kFileNotOpen, dos::kHeapOverflow};
  return kCodes.contains(code);
}

}  // namespace
}  // namespace kelbry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelbry;
  using kelbry::fuzz::Require;
  if (size < 3) return 0;
  const fuzz::Setting& setting = fuzz::kSettings[data[0] & 3];
  const CalendarDate today = fuzz::kDates[(data[0] >> 2) & 3];
  const std::string payload = fuzz::Bytes(data + 3, size - 3);
  const std::size_t split =
      std::min(static_cast<std::size_t>(data[1] | data[2] << 8), payload.size());
  const std::string status_file = payload.substr(0, split);
  const std::string user_file = payload.substr(split);

  // Only a complete record names the output directory; without one
  // nothing may be created at all.
  std::set<std::string> allowed;
  std::string base;
  std::string header_title;
  if (status_file.size() >= kStatusRecordSize) {
    const StatusRecord status =
        DecodeStatusRecord(std::string_view(status_file).substr(0, kStatusRecordSize));
    base = status.OutputDir + std::string(setting.output_name);
    header_title = status.HeaderTitle;
    allowed = {kScratchFileName, fuzz::Fold(base + ".MSG"), fuzz::Fold(base + ".CLR")};
  }

  MemoryFileSystem memory;
  memory.SetFile(fuzz::kStatusName, status_file);
  memory.SetFile(fuzz::kUserListName, user_file);
  memory.SetFile(kConfigFileName, std::string(setting.file));
  const int fault = data[0] >> 4;
  fuzz::OrderFault(memory, fault, base);
  fuzz::WatchedFiles files(memory);
  FakeClock clock(today);
  Console console(nullptr, clock);
  Env env{files, console, clock};

  const int exit_code = RunProgram(env, fuzz::kCommandTail);

  Require(fuzz::AllowedExitCode(exit_code), "unexpected exit code");
  fuzz::RequireConsoleSane(console);
  Require(memory.open_files == 0, "a file was left open");
  Require(memory.PendingReplacements() == 0, "a replacement listing was left behind");
  Require(!files.wrote_host_file, "a host file was opened for writing");
  Require(memory.Contents(fuzz::kStatusName) == status_file, "STATUS.DAT changed");
  Require(memory.Contents(fuzz::kUserListName) == user_file, "USER.LST changed");
  Require(memory.HasFile(kConfigFileName), "KELBRY.CFG is gone");

  for (const std::string& name : files.created) {
    Require(allowed.contains(name), "the run created a file it does not own");
  }
  for (const std::string& name : files.removed) {
    Require(name == kScratchFileName, "the run removed a file other than DELETE.ME");
  }
  const bool disk_full = fault == 12;
  for (const std::string& scratch : files.scratch_snapshots) {
    fuzz::RequireScratch(scratch, disk_full);
  }
  if (memory.HasFile(kScratchFileName)) {
    fuzz::RequireScratch(memory.Contents(kScratchFileName), disk_full);
  }

  // A fault may end the run anywhere, and it may strike a file the run
  // then leaves; the listings are checked after complete, clean runs.
  if (exit_code != 0 || fault >= 8) return 0;
  Require(!memory.HasFile(kScratchFileName), "DELETE.ME left after a complete run");
  const std::string plain_name = fuzz::Fold(base + ".MSG");
  const std::string colour_name = fuzz::Fold(base + ".CLR");
  Require(memory.HasFile(plain_name) && memory.HasFile(colour_name),
          "a complete run without both listings");
  // Cut to 79 characters, both names may be one file; and a title with a
  // CR LF of its own breaks its frame line in two. Both are the host's
  // data written as it stands.
  if (plain_name == colour_name || header_title.find('\r') != std::string::npos) return 0;
  fuzz::RequirePlainListing(memory.Contents(plain_name));
  fuzz::RequireColourListing(memory.Contents(colour_name), setting.fore, setting.back,
                             setting.page_length);
  return 0;
}
