// The inner loop of the user scan: one block of 51 records, the date
// window and the unpacking of date words.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "host/scan_users.h"
#include "host/user_record.h"
#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/log_display.h"
#include "platform/dos/terminal_display.h"
#include "platform/dos/text_file.h"
#include "testing/fake_clock.h"
#include "text/dates.h"

namespace kelbry {
namespace {

constexpr char kToday[] = "12/22/26";

// Takes everything and keeps nothing, so a scratch file can be written for
// ever at the cost of the buffering alone.
class DiscardFile final : public File {
 public:
  int Read(char*, std::size_t, std::size_t& got) override {
    got = 0;
    return dos::kOk;
  }
  int Write(std::string_view) override { return dos::kOk; }
  int Seek(std::int64_t, SeekFrom, std::int64_t& position) override {
    position = 0;
    return dos::kOk;
  }
  int Close() override { return dos::kOk; }
};

// A block of 51 records numbered 1-51, as the first block of USER.LST:
// `listed` of them first called yesterday, the rest are live users of last
// year or, every fourth record, dead.
std::string MakeBlock(int listed) {
  std::string block;
  for (int i = 1; i <= static_cast<int>(kScanBlockRecords); ++i) {
    UserRecord user;
    user.Name = "JOHN Q. SAMPLE THE " + std::to_string(i);
    user.CityState = "SPRINGFIELD, IL";
    user.Baud = 14400;
    const bool is_listed = i <= listed;
    user.Number = static_cast<std::int16_t>(!is_listed && i % 4 == 0 ? 0 : i);
    user.FirstCallDate = is_listed ? PackDate(126, 12, 21) : PackDate(125, 3, 9);
    block += EncodeUserRecord(user);
  }
  return block;
}

void RunScanBlock(benchmark::State& state, Display* display) {
  const std::string block = MakeBlock(static_cast<int>(state.range(0)));
  FakeClock clock;
  Console console(display, clock);
  console.SetWindow(1, 25, 80, 25);
  console.WriteText("Reading USER.LST ... ");
  DayWindow window(kToday, 7);
  TextFile scratch;
  scratch.AttachOutput(std::make_unique<DiscardFile>());
  for (auto _ : state) {
    // Every pass is the first block, so the same records are live.
    std::uint16_t count = 0;
    ScanBlock(console, block, count, window, scratch);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kScanBlockRecords));
}

// Arg: how many of the 51 records are listed users.
void BM_ScanBlock(benchmark::State& state) { RunScanBlock(state, nullptr); }
BENCHMARK(BM_ScanBlock)->Arg(0)->Arg(5)->Arg(51);

// The same with the log display behind the console, writing to /dev/null:
// the run's display when its output is a file or a pipe.
void BM_ScanBlockLog(benchmark::State& state) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> null(std::fopen("/dev/null", "w"),
                                                       &std::fclose);
  if (!null) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  LogDisplay display(null.get());
  RunScanBlock(state, &display);
}
BENCHMARK(BM_ScanBlockLog)->Arg(0)->Arg(5);

// The same with the terminal display behind the console, painting to
// /dev/null at most every 30 ms as on a real terminal.
void BM_ScanBlockTerminal(benchmark::State& state) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> null(std::fopen("/dev/null", "w"),
                                                       &std::fclose);
  if (!null) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  TerminalDisplay display(null.get());
  RunScanBlock(state, &display);
}
BENCHMARK(BM_ScanBlockTerminal)->Arg(0)->Arg(5);

void BM_UnpackDate(benchmark::State& state) {
  std::uint16_t word = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(UnpackDate(word));
    word = static_cast<std::uint16_t>(word + 40503);  // walks all 65,536 words
  }
}
BENCHMARK(BM_UnpackDate);

// A date word met before: one table look-up.
void BM_DayWindowKnownWord(benchmark::State& state) {
  DayWindow window(kToday, static_cast<int>(state.range(0)));
  constexpr std::uint16_t kWords[4] = {0xDD95, 0xDD94, 0xDA69, 0x0000};
  for (std::uint16_t word : kWords) window.DayOf(word);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(window.DayOf(kWords[i++ & 3]));
  }
}
BENCHMARK(BM_DayWindowKnownWord)->Arg(7)->Arg(365);

// Building the window of LogDays dates, as each scan does once.
void BM_DayWindowBuild(benchmark::State& state) {
  const int log_days = static_cast<int>(state.range(0));
  for (auto _ : state) {
    DayWindow window(kToday, log_days);
    benchmark::DoNotOptimize(window.Date(log_days));
  }
}
BENCHMARK(BM_DayWindowBuild)->Arg(7)->Arg(365);

// A date word met for the first time: unpacked and compared with every
// day of the window. Arg: LogDays; each word lies outside the window, the
// worst case.
void BM_DayWindowNewWord(benchmark::State& state) {
  const int log_days = static_cast<int>(state.range(0));
  auto window = std::make_unique<DayWindow>(kToday, log_days);
  std::uint32_t word = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(window->DayOf(static_cast<std::uint16_t>(word)));
    if (++word == 65536) {
      state.PauseTiming();
      word = 0;
      window = std::make_unique<DayWindow>(kToday, log_days);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DayWindowNewWord)->Arg(7)->Arg(365);

}  // namespace
}  // namespace kelbry
