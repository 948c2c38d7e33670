// kelbry-feed DIR: the new users KELBRY lists for the board in DIR, as an
// Atom feed, a JSON Feed or JSON, for the places outside the board.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "driver/win32_file_system.h"
#else
#include "driver/posix_file_system.h"
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "driver/diagnostic.h"
#include "kelbry-feed/board_days.h"
#include "kelbry-feed/feed_document.h"
#include "kelbry-feed/feed_options.h"
#include "kelbry-feed/feed_usage.h"
#include "output/output_file.h"
#include "platform/clock.h"
#include "platform/stop_signal.h"

namespace {

constexpr char kProgram[] = "kelbry-feed";

// The machine's date; no pauses, since nobody watches a screen.
class FeedClock final : public kelbry::Clock {
 public:
  kelbry::CalendarDate Today() override { return clock_.Today(); }
  void Sleep(std::chrono::milliseconds) override {}  // pause: none, nobody watches
  // A put-back's pause waits for a file to be let go, not for a reader.
  void SleepThroughStops(std::chrono::milliseconds duration) override {  // poll: a put-back's
    clock_.SleepThroughStops(duration);  // poll: the wait for a file to be let go
  }
  std::chrono::steady_clock::time_point Now() override { return clock_.Now(); }

 private:
  kelbry::SystemClock clock_;
};

int Run(const kelbry::FeedOptions& options) {
  FeedClock clock;
#ifdef _WIN32
  kelbry::Win32FileSystem files;
#else
  kelbry::PosixFileSystem files;
#endif
  kelbry::Console console(nullptr, clock);
  kelbry::Env env{files, console, clock};
  kelbry::BoardDays board;
  const int status = kelbry::ReadBoardDays(env, options.dir, options.excluded, board);
  const std::string lines = kelbry::BoardDiagnostic(env, status, kProgram);
  std::fputs(lines.c_str(), stderr);
  if (status != 0) return status;
  const std::string document = kelbry::FeedDocument(board, options);
  return kelbry::WriteOutput(kProgram, options.output,
                             options.format == kelbry::FeedFormat::kAtom ? "the feed" : "the JSON",
                             [&document](const kelbry::OutputSink& sink) { sink(document); });
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
#endif
  std::string error;
  const std::optional<kelbry::FeedOptions> parsed =
      kelbry::ParseFeedOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!parsed) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, kelbry::ShowUtf8(error).c_str(),
                 kProgram);
    return 2;
  }
  if (parsed->help) {
    std::fputs(std::string(kelbry::FeedHelp()).c_str(), stdout);
    return 0;
  }
  if (parsed->version) {
    std::puts("kelbry-feed (kelbry) " KELBRY_VERSION);
    return 0;
  }
  if (parsed->output) {
    const std::string refused = kelbry::RefusedOutput(
        *parsed->output, {parsed->dir + "/STATUS.DAT", "KELBRY.CFG"});
    if (!refused.empty()) return kelbry::RefuseOutput(kProgram, *parsed->output, refused);
  }
  kelbry::InstallStopSignals();
  const int status = Run(*parsed);
  kelbry::RaiseStopSignal();
  return status;
}
