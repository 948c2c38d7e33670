// The console on an output whose writes fail, made with fopencookie, which
// the C library of Windows lacks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/dos/console.h"
#include "platform/dos/log_display.h"
#include "platform/dos/terminal_display.h"
#include "platform/run_end.h"
#include "testing/fake_clock.h"
#include "testing/fake_env.h"

namespace kelbry {
namespace {

// An output whose writes all fail with one errno, counting them.
class FailingOutput {
 public:
  // The stream calls back with `this` as its cookie, so the object must stay where it is while the
  // file is open; hence no copies.
  explicit FailingOutput(int error) : error_(error) {
    cookie_io_functions_t io{};
    io.write = [](void* self, const char*, std::size_t) -> ssize_t {
      auto* output = static_cast<FailingOutput*>(self);
      ++output->writes;
      errno = output->error_;
      return -1;
    };
    file_ = fopencookie(this, "w", io);
    // Without a buffer a write reaches the callback at once, so the failure shows in the call that
    // caused it and not in a later flush.
    setvbuf(file_, nullptr, _IONBF, 0);
  }
  ~FailingOutput() { std::fclose(file_); }
  FailingOutput(const FailingOutput&) = delete;
  FailingOutput& operator=(const FailingOutput&) = delete;
  std::FILE* file() const { return file_; }
  int writes = 0;

 private:
  int error_;
  std::FILE* file_;
};

// Runs each errno through each display: the first failure must surface as ConsoleFailed with the
// mapped code, and the console must then take the error report and more text without touching the
// output again.
TEST(ConsoleOutputTest, FailedOutputIsARunTimeErrorReportedOnceAndNeverRetried) {
  FakeClock clock;
  struct Case {
    std::string name;
    int posix_errno;
    int code;  // through the errno table
  };
  const Case cases[] = {
      {"closed pipe", EPIPE, 31},
      {"full disk", ENOSPC, 101},
      {"file size limit", EFBIG, 101},
      {"closed descriptor", EBADF, 6},
      {"terminal gone", EIO, 29},
  };
  using MakeDisplay = std::function<std::unique_ptr<Display>(std::FILE*)>;
  const std::pair<std::string, MakeDisplay> displays[] = {
      {"log", [](std::FILE* out) { return std::make_unique<LogDisplay>(out); }},
      {"terminal", [](std::FILE* out) { return std::make_unique<TerminalDisplay>(out); }},
  };
  for (const Case& c : cases) {
    for (const auto& [kind, make] : displays) {
      // Declared before the display and the console that use it, so it is destroyed after both.
      FailingOutput output(c.posix_errno);
      std::unique_ptr<Display> shown = make(output.file());
      Console failing(shown.get(), clock);
      int code = 0;
      try {
        failing.WriteLine("Reading KELBRY.CFG ... ");
        // A terminal paint may be held back by the throttle during WriteLine; the pause syncs, so
        // the failure surfaces here at the latest.
        failing.Pause(1000);
        ADD_FAILURE() << c.name << ", " << kind << ": the run went on";
      } catch (const ConsoleFailed& failed) {
        code = failed.error;
      }
      EXPECT_EQ(code, c.code) << c.name << ", " << kind;
      // Taken after the first failure and compared again at the end: an equal count shows that
      // nothing was retried.
      const int writes = output.writes;
      EXPECT_GT(writes, 0);
      // The report goes to the console, which shows nothing more and does
      // not fail again.
      ::testing::internal::CaptureStderr();
      try {
        RunTimeError(failing, code, "Console");
      } catch (const RunEnded& end) {
        EXPECT_EQ(end.exit_code, c.code);
      }
      const std::string report = "Runtime error " + std::to_string(c.code) + " at Console.";
      // Standard error may still reach someone.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), report + "\n");
      // The console still keeps its rows after the display has failed: the first line went to row
      // 1, so the report stands on row 2.
      EXPECT_EQ(testing::Trimmed(failing.RowText(2)), report) << c.name << ", " << kind;
      failing.WriteLine("more");
      failing.Finish();
      EXPECT_EQ(output.writes, writes) << c.name << ", " << kind;
      EXPECT_TRUE(failing.DisplayBroken());
    }
  }
}

}  // namespace
}  // namespace kelbry
