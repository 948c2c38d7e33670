// A whole machine for tests: files in memory, a fixed date, a console that
// is not shown but remembers its bells and the rows it logged.
#ifndef KELBRY_TESTING_FAKE_ENV_H_
#define KELBRY_TESTING_FAKE_ENV_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/env.h"
#include "platform/run_end.h"
#include "testing/fake_clock.h"
#include "testing/memory_files.h"

namespace kelbry::testing {

// A console row as tests compare it: without its trailing blanks.
inline std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class RecordingDisplay final : public Display {
 public:
  void RowLeft(const Console& console, int row) override {
    rows.push_back(Trimmed(console.RowText(row)));
  }
  void Bell() override { ++bells; }
  int bells = 0;
  std::vector<std::string> rows;  // each row's text when the cursor left it
};

struct FakeEnv {
  explicit FakeEnv(CalendarDate today = {2026, 12, 22}) : clock(today) {}
  MemoryFileSystem files;
  FakeClock clock;
  RecordingDisplay display;
  Console console{&display, clock};
  Env env{files, console, clock};

  // Runs `phase`; the exit code when it ended the run, nothing when it
  // returned.
  std::optional<int> Ends(const std::function<void()>& phase) {
    try {
      phase();
    } catch (const RunEnded& end) {
      return end.exit_code;
    }
    return std::nullopt;
  }

  std::string Row(int row) const { return Trimmed(console.RowText(row)); }
};

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_FAKE_ENV_H_
