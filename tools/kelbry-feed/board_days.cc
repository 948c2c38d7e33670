/*
 * Runs the start-up, configuration and user scan phases once, with the scan's lines going to
 * memory, then reads those lines again for each day, walking back from the configured today. Days
 * that still have users after the exclusions are collected newest first. A run that ends early
 * travels as a RunEnded exception, and ReadBoardDays returns its exit status. BoardDiagnostic
 * comes after that, with the same Env, because it builds its text from the notes and the last file
 * failure kept there.
 */
#include "kelbry-feed/board_days.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "config/read_config.h"
#include "driver/diagnostic.h"
#include "driver/exit_codes.h"
#include "driver/program.h"
#include "host/scan_users.h"
#include "listing/write_listing.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/text_file.h"
#include "platform/run_end.h"
#include "platform/run_ended.h"
#include "platform/stop_signal.h"
#include "text/dates.h"
#include "text/text.h"

namespace kelbry {
namespace {

// The scan's lines, kept in memory: written once, then read from the start
// for each day.
class MemoryFile final : public File {
 public:
  // Keeps a reference, not a copy, so one MemoryFile can fill the string and later ones, each
  // starting at offset 0, can read it.
  explicit MemoryFile(std::string& data) : data_(data) {}
  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    // Neither Read nor Seek moves at_ past the data, so the subtraction cannot wrap. At the end
    // `got` is 0 and the result is still 0, no error.
    got = std::min(count, data_.size() - at_);
    std::memcpy(buffer, data_.data() + at_, got);
    at_ += got;
    return 0;
  }
  int Write(std::string_view data) override {
    data_.append(data);
    return 0;
  }
  int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) override {
    const auto size = static_cast<std::int64_t>(data_.size());
    // An origin other than kEnd counts from the start. With 100 bytes, -30 from the end gives 70,
    // and 150 from the start is held at 100.
    position = std::clamp<std::int64_t>(from == SeekFrom::kEnd ? size + offset : offset, 0, size);
    at_ = static_cast<std::size_t>(position);
    return 0;
  }
  int Close() override { return 0; }

 private:
  std::string& data_;
  std::size_t at_ = 0;
};

void Check(Console& console, int error) {
  if (error != 0) RunTimeError(console, error, "WriteListing");
}

void Read(Env& env, std::string_view dir, const std::set<int>& excluded, BoardDays& board) {
  ShareState share;
  std::string host_dir;
  StatusRecord status;
  ListConfig config;
  StartUp(env, share, dir, host_dir, status);
  ReadConfig(env, share, config);
  // Declared before `scratch`, so it is destroyed after the TextFile whose MemoryFile refers to
  // it.
  std::string lines;
  TextFile scratch;
  scratch.AttachOutput(std::make_unique<MemoryFile>(lines));
  ScanUsers(env, share, status, config, &scratch);

  board.title = ProperCase(status.HeaderTitle);
  std::string day = config.Today;
  DayList list;
  for (int pass = 0; pass < config.LogDays; ++pass) {
    // Steps back before collecting, so today itself is not listed.
    day = PrevDay(day);
    if (pass == 0) board.newest_date = day;
    list.Clear();
    scratch.AttachInput(std::make_unique<MemoryFile>(lines));
    CollectDay(env.console, scratch, day, config.SortName, list);
    Check(env.console, scratch.Close());
    BoardDay shown{day, {}};
    for (const NewUserEntry& entry : list) {
      // A number text without a leading number scans as -1, which the 1-32767 range of --exclude
      // cannot contain, so that user stays.
      if (!excluded.contains(TextToLong(entry.Number.view()))) shown.users.push_back(entry);
    }
    if (!shown.users.empty()) board.days.push_back(std::move(shown));
  }
}

}  // namespace

int ReadBoardDays(Env& env, std::string_view dir, const std::set<int>& excluded,
                  BoardDays& board) {
  ReturnBeforePointOfNoReturn();
  try {
    try {
      Read(env, dir, excluded, board);
    } catch (const std::bad_alloc&) {
      // This handler sits in an inner try so that a RunEnded thrown from it reaches the outer
      // catch; a handler of the same try would not see it.
      RunTimeError(env.console, dos::kHeapOverflow, "heap");
    }
  } catch (const RunEnded& end) {
    return end.exit_code;
  }
  return kExitSuccess;
}

std::string BoardDiagnostic(Env& env, int exit_code, std::string_view program) {
  // Moves the notes out of `env`, so a second call would not tell them again.
  std::vector<FileFailure> lines = std::move(env.notes);
  const FileFailure* failure = env.files.LastFailure();
  if (exit_code != kExitSuccess && failure != nullptr) lines.push_back(*failure);
  std::string text;
  for (const FileFailure& line : lines) {
    // kelbry's own line, under this program's name.
    const std::string said = DiagnosticLine(line);
    // Keeps the text from the first colon on and puts `program` before it. The line must contain a
    // colon, as substr throws without one.
    text.append(program).append(said.substr(said.find(':'))).push_back('\n');
  }
  // A stop ends the run by its signal, which says it all.
  if (exit_code != kExitSuccess && text.empty() && StopSignal() == 0) {
    text.append(program).append(": the board's run ended with status ");
    text.append(std::to_string(exit_code)).push_back('\n');
  }
  return text;
}

}  // namespace kelbry
