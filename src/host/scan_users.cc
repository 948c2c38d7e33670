#include "host/scan_users.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "driver/banner.h"
#include "driver/fatal_exit.h"
#include "host/scan_buffer.h"
#include "host/scratch_line.h"
#include "host/status_record.h"
#include "host/user_file_choice.h"
#include "host/user_record.h"
#include "platform/dos/dos_error.h"
#include "platform/run_end.h"
#include "platform/stop_signal.h"
#include "platform/dos/text_file.h"
#include "text/dates.h"

namespace kelbry {

DayWindow::DayWindow(std::string_view today, int log_days)
    : known_(static_cast<std::uint16_t*>(std::calloc(65536, sizeof(std::uint16_t)))) {
  if (!known_) throw std::bad_alloc();
  dates_.emplace_back(today);
  for (int day = 1; day <= log_days; ++day) dates_.push_back(PrevDay(dates_.back()));
}

void DayWindow::Free::operator()(std::uint16_t* table) const { std::free(table); }

int DayWindow::Learn(std::uint16_t packed_date) {
  int found = 0;
  const std::string text = UnpackDate(packed_date);
  for (std::size_t day = 1; day < dates_.size(); ++day) {
    if (dates_[day] == text) {
      found = static_cast<int>(day);
      break;
    }
  }
  known_.get()[packed_date] = static_cast<std::uint16_t>(found + 1);
  return found;
}

namespace {

// A listed user's scratch line, built on the stack and written; kept out
// of the scan's loop, which passes over most records.
[[gnu::noinline]] void WriteScratchLine(Console& console, std::string_view date,
                                        std::string_view record, std::int16_t number,
                                        TextFile& scratch) {
  ScratchLineBuffer line;
  // The fields are read where they lie; nothing of the record is copied
  // but the line.
  const std::string_view built =
      BuildScratchLine(line, date, ViewLengthPrefixed(record, kNameOffset), number,
                       ReadWord(record, kBaudOffset), ViewLengthPrefixed(record, kCityStateOffset));
  if (int error = scratch.WriteLine(built)) RunTimeError(console, error, "ScanUsers");
}

}  // namespace

void ScanBlock(Console& console, std::string_view block, std::uint16_t& count,
               DayWindow& window, TextFile& scratch) {
  std::uint16_t counted = count;
  const char* const end = block.data() + block.size() / kUserRecordSize * kUserRecordSize;
  // Nothing but the frames touches the console until the block is done.
  InPlaceRun frames(console);
  for (const char* at = block.data(); at != end; at += kUserRecordSize) {
    const std::string_view record(at, kUserRecordSize);
    ++counted;
    ShowProgress(frames, counted);
    // Compared as numbers: a count past 32767 matches no signed Number.
    const auto number = static_cast<std::int16_t>(ReadWord(record, kNumberOffset));
    if (number != counted) continue;
    const int day = window.DayOf(ReadWord(record, kFirstCallDateOffset));
    if (day == 0) continue;
    // In step before the write: a failed one ends the run there.
    count = counted;
    frames.Settle();
    WriteScratchLine(console, window.Date(day), record, number, scratch);
  }
  count = counted;
}

void ScanUsers(Env& env, ShareState& share, const StatusRecord& status,
               const ListConfig& config) {
  ScanUsers(env, share, status, config, nullptr);
}

void ScanUsers(Env& env, ShareState& share, const StatusRecord& status,
               const ListConfig& config, TextFile* into) {
  Console& console = env.console;
  // Both, whichever is read: the scratch file may be linked to either.
  env.files.MarkHostFile(status.UserDir + "USER.LST");
  env.files.MarkHostFile(status.FallbackUserDir + "USER.LST");
  UserFileChoice choice = ChooseUserFile(share, env.files, status);
  const std::string& user_file = choice.name;

  SetShareMode(share, ReadDenyNone);
  std::unique_ptr<File> users;
  bool opened = ShareOpen(share, env.files, user_file, share.OpenMode, users);
  SetShareMode(share, DefaultMode);
  // DOS could not open a directory as a file: one of that name is missing.
  if (opened && users->IsDirectory()) env.files.NoteFileFailure(user_file, "is a directory");
  if (!opened || users->IsDirectory()) {
    if (choice.passed_over) env.notes.push_back(*choice.passed_over);
    FailWith(console, "Unable to access USER.LST!");
  }
  // Read in its place without a word, it would leave the sysop wondering
  // why the listing lacks the newest users.
  if (choice.passed_over && choice.passed_over_exists) {
    choice.passed_over->reason += "; the fallback directory's was read instead";
    env.notes.push_back(*choice.passed_over);
  }

  ScanBuffer buffer;
  if (!buffer.Taken()) RunTimeError(console, dos::kHeapOverflow, "ScanUsers");

  // Held until the listing step deletes it, so two runs in one directory
  // never share it.
  TextFile held;
  TextFile& scratch = into != nullptr ? *into : held;
  if (into == nullptr) {
    std::unique_ptr<File> scratch_file;
    if (env.files.CreateHeld(kScratchFileName, scratch_file) != 0) {
      FailWith(console, "Unable to create DELETE.ME!");
    }
    held.AttachOutput(std::move(scratch_file));
  }
  console.WriteText("Reading USER.LST ... ");

  std::int64_t position = 0;
  if (int error = users->Seek(static_cast<std::int64_t>(kUserRecordSize), SeekFrom::kStart,
                              position)) {
    RunTimeError(console, error, "ScanUsers");
  }
  DayWindow window(config.Today, config.LogDays);
  std::uint16_t count = 0;
  std::size_t records = 0;
  do {
    CheckStopSignal();
    char* block = buffer.BlockAt(position);
    std::size_t got = 0;
    if (int error = users->Read(block, kScanBlockSize, got)) {
      RunTimeError(console, error, "ScanUsers");
    }
    position += static_cast<std::int64_t>(got);
    records = got / kUserRecordSize;
    ScanBlock(console, std::string_view(block, records * kUserRecordSize), count, window,
              scratch);
  } while (records == kScanBlockRecords);

  buffer.Release();
  if (users->Close() != 0) {
    // The scratch file stays as far as it reached the disk.
    scratch.Abandon();
    FailWith(console, "Unable to close USER.LST!");
  }
  if (int error = scratch.Close()) RunTimeError(console, error, "ScanUsers");
  console.WriteLine("Done!");
}

}  // namespace kelbry
