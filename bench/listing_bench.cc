// The listing's per-line work: parsing scratch lines and building a day's
// list of 300 and of 30,000 users.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/scratch_line.h"
#include "listing/day_list.h"
#include "listing/page_writer.h"
#include "listing/write_listing.h"
#include "platform/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/log_display.h"
#include "platform/dos/text_file.h"
#include "testing/fake_clock.h"
#include "testing/make_entry.h"
#include "testing/memory_files.h"
#include "testing/open_output.h"
#include "testing/scratch_fields.h"

namespace kelbry {
namespace {

using testing::MakeEntry;

void BM_EntryOfScratchLine(benchmark::State& state) {
  UserRecord user;
  user.Name = "BARTHOLOMEW J. OVERTON-SMYTHE";
  user.CityState = "SAN LUIS OBISPO, CA";
  user.Number = 32145;
  user.Baud = 14400;
  const std::string line = testing::StoredScratchLine("12/21/26", user);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EntryOfScratchLine(line));
  }
}
BENCHMARK(BM_EntryOfScratchLine);

// A day's entries in the order the scratch file holds them: ascending
// numbers, names in no order.
std::vector<NewUserEntry> DayEntries(std::int64_t count) {
  std::vector<NewUserEntry> entries;
  for (std::int64_t i = 1; i <= count; ++i) {
    const std::uint64_t mixed = static_cast<std::uint64_t>(i) * 2654435761u % 1000003u;
    entries.push_back(MakeEntry("USER " + std::to_string(mixed), std::to_string(i), "2400",
                                "DALLAS, TX"));
  }
  return entries;
}

// Each entry is copied in, as the listing hands over a fresh one, and the
// list is walked once in order, as the listing walks it (which is when a
// list that came out of order is put in order).
template <void (*Insert)(NewUserEntry, DayList&)>
void BM_Insert(benchmark::State& state) {
  const std::vector<NewUserEntry> entries = DayEntries(state.range(0));
  // One list for every pass, emptied after each, as the listing keeps one
  // for all its days.
  DayList list;
  for (auto _ : state) {
    for (const NewUserEntry& entry : entries) Insert(entry, list);
    std::size_t name_bytes = 0;
    for (const NewUserEntry& entry : list) name_bytes += entry.Name.size();
    benchmark::DoNotOptimize(name_bytes);
    list.Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A whole day's list per pass, built and emptied: 300 and 30,000 users.
BENCHMARK(BM_Insert<InsertByName>)->Name("BM_InsertByName")->Arg(300)->Arg(30000);
BENCHMARK(BM_Insert<InsertByNumber>)->Name("BM_InsertByNumber")->Arg(300)->Arg(30000);

// One day's pass over a scratch file of 14,000 lines, 2,000 of them the
// day's, as the listing makes it once per day: the lines are read and the
// day's are picked out by their date.
void BM_ScratchPass(benchmark::State& state) {
  std::string file;
  for (int i = 1; i <= 14000; ++i) {
    UserRecord user;
    user.Name = "JOHN Q. SAMPLE THE " + std::to_string(i);
    user.CityState = "SPRINGFIELD, IL";
    user.Number = static_cast<std::int16_t>(i);
    user.Baud = 14400;
    file += testing::StoredScratchLine(i % 7 == 0 ? "12/21/26" : "12/20/26", user);
    file += "\r\n";
  }
  MemoryFileSystem fs;
  fs.SetFile("DELETE.ME", file);
  std::string_view line;
  for (auto _ : state) {
    TextFile scratch;
    if (scratch.OpenInput(fs, "DELETE.ME") != 0) {
      state.SkipWithError("cannot open the scratch file");
      return;
    }
    int found = 0;
    for (;;) {
      bool eof = false;
      if (scratch.AtEnd(eof) != 0 || eof) break;
      if (scratch.ReadLineView(line) != 0) break;
      if (line.size() >= 8 && line.substr(0, 8) == "12/21/26") ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * 14000);
}
BENCHMARK(BM_ScratchPass);

// What the listing does for each user of a day, piece by piece: the user's
// line, both listings (into memory, emptied every pass), and the console's
// line in the scrolling user area, shown through the log display.
void BM_UserOutput(benchmark::State& state) {
  const NewUserEntry entry =
      MakeEntry("BARTHOLOMEW J. OVERTON-SMYTHE", "32145", "14400", "SAN LUIS OBISPO, CA");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> null(std::fopen("/dev/null", "w"),
                                                       &std::fclose);
  if (!null) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  FakeClock clock;
  LogDisplay log(null.get());
  Console console(&log, clock);
  console.SetWindow(1, 13, 80, 24);
  MemoryFileSystem fs;
  TextFile plain;
  TextFile colour;
  std::uint16_t count = 6;
  const int part = static_cast<int>(state.range(0));
  int n = 0;
  std::string line1;  // reused from user to user, as the listing does
  for (auto _ : state) {
    if (n++ % 1000 == 0) {  // keep the files in memory small
      state.PauseTiming();
      if (testing::OpenOutput(plain, fs, "A.MSG") != 0 || testing::OpenOutput(colour, fs, "A.CLR") != 0) {
        state.SkipWithError("cannot create the listings");
        return;
      }
      state.ResumeTiming();
    }
    BuildUserLine1(entry, line1);
    if (part >= 1) {
      std::uint16_t plain_count = count;
      WriteUserLines(plain, false, 15, 1, 23, plain_count, line1, "");
      WriteUserLines(colour, true, 15, 1, 23, count, line1, "");
    }
    if (part >= 2) {
      console.WriteGlyphs(line1);
      console.WriteLine("");
    }
  }
}
// Arg: 0 the user's line only, 1 and both listings, 2 and the console.
BENCHMARK(BM_UserOutput)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace kelbry
