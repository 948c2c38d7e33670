#include "host/scan_users.h"

#include <memory>

#include "driver/banner.h"
#include "driver/fatal_exit.h"
#include "host/scan_buffer.h"
#include "host/scratch_line.h"
#include "host/status_record.h"
#include "host/user_record.h"
#include "platform/dos_error.h"
#include "platform/run_end.h"
#include "platform/text_file.h"
#include "text/dates.h"

namespace kelbry {

std::string ChooseUserFile(ShareState& share, FileSystem& fs, const StatusRecord& status) {
  std::string primary = status.UserDir + "USER.LST";
  if (status.UseFallbackUserDir && !FileExists(share, fs, primary)) {
    return status.FallbackUserDir + "USER.LST";
  }
  return primary;
}

DayWindow::DayWindow(std::string_view today, int log_days) : cache_(65536, -1) {
  dates_.emplace_back(today);
  for (int day = 1; day <= log_days; ++day) dates_.push_back(PrevDay(dates_.back()));
}

int DayWindow::DayOf(std::uint16_t packed_date) {
  std::int16_t& known = cache_[packed_date];
  if (known < 0) {
    known = 0;
    std::string text = UnpackDate(packed_date);
    for (std::size_t day = 1; day < dates_.size(); ++day) {
      if (dates_[day] == text) {
        known = static_cast<std::int16_t>(day);
        break;
      }
    }
  }
  return known;
}

void ScanBlock(Console& console, std::string_view block, std::uint16_t& count,
               DayWindow& window, TextFile& scratch) {
  std::uint16_t counted = count;
  std::string line;  // one line's memory for the whole block
  for (std::size_t at = 0; at + kUserRecordSize <= block.size(); at += kUserRecordSize) {
    std::string_view record(block.data() + at, kUserRecordSize);
    count = ++counted;  // kept in step: a failed write ends the run here
    ShowProgress(console, counted);
    // Compared as numbers: a count past 32767 matches no signed Number.
    int number = static_cast<std::int16_t>(ReadWord(record, kNumberOffset));
    if (number != counted) continue;
    int day = window.DayOf(ReadWord(record, kFirstCallDateOffset));
    if (day == 0) continue;
    // The fields are read where they lie; nothing of the record is copied
    // but the line.
    BuildScratchLine(line, window.Date(day), ViewLengthPrefixed(record, kNameOffset),
                     static_cast<std::int16_t>(number), ReadWord(record, kBaudOffset),
                     ViewLengthPrefixed(record, kCityStateOffset));
    if (int error = scratch.WriteLine(line)) RunTimeError(console, error, "ScanUsers");
  }
}

void ScanUsers(Env& env, ShareState& share, const StatusRecord& status,
               const ListConfig& config) {
  Console& console = env.console;
  std::string user_file = ChooseUserFile(share, env.files, status);

  SetShareMode(share, env.files, ReadDenyNone);
  std::unique_ptr<File> users;
  bool opened = ShareOpen(share, env.files, user_file, share.OpenMode, users);
  SetShareMode(share, env.files, DefaultMode);
  if (!opened) FailWith(console, "Unable to access USER.LST!");

  ScanBuffer buffer;
  if (!buffer.Taken()) RunTimeError(console, dos::kHeapOverflow, "ScanUsers");

  TextFile scratch;
  if (scratch.OpenOutput(env.files, kScratchFileName) != 0) {
    FailWith(console, "Unable to create DELETE.ME!");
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
