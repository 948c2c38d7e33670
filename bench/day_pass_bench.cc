// One day's pass of the listing over the scratch file of a crowded board:
// 32,767 records, every second one a user listed, so 16,384 lines. The
// pass opens the file, collects the day's users and closes it again, as
// the listing does every day.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/scratch_line.h"
#include "listing/day_list.h"
#include "listing/write_listing.h"
#include "platform/clock.h"
#include "testing/fake_clock.h"
#include "platform/dos/console.h"
#include "testing/memory_files.h"
#include "testing/scratch_fields.h"
#include "driver/posix_file_system.h"
#include "platform/dos/text_file.h"
#include "text/dates.h"

namespace kelbry {
namespace {

constexpr int kScratchLines = 16384;

// The scratch file with its users spread evenly over `days` days before
// 12/22/26; names and cities vary as on a real board.
std::string ScratchFile(int days) {
  constexpr const char* kFirst[] = {"JOHN", "MARY", "ALAN", "ZOE", "PETER", "ANNA", "HANK"};
  constexpr const char* kLast[] = {"SMITH", "NGUYEN", "O'BRIEN", "MUELLER", "GARCIA", "LEE"};
  constexpr const char* kCity[] = {"DALLAS, TX", "BOSTON, MA", "FRESNO, CA", "MIAMI, FL"};
  std::string dates[365];
  std::string day = "12/22/26";
  for (int d = 0; d < days; ++d) dates[d] = day = PrevDay(day);
  std::string file;
  for (int i = 0; i < kScratchLines; ++i) {
    UserRecord user;
    user.Number = static_cast<std::int16_t>(2 * i + 1);
    user.Name = std::string(kFirst[i % 7]) + " " + kLast[i % 6] + " " + std::to_string(i);
    user.CityState = kCity[i % 4];
    user.Baud = 14400;
    file += testing::StoredScratchLine(dates[i % days], user);
    file += "\r\n";
  }
  return file;
}

// A directory of its own for the file on disk, removed at the end.
class BenchDir {
 public:
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelbry-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Arg 0: days the users are spread over (7, 365). Arg 1: 0 for the file in
// memory, 1 for a file on disk, read back from the page cache.
void BM_DayPass(benchmark::State& state) {
  const std::string contents = ScratchFile(static_cast<int>(state.range(0)));
  const bool on_disk = state.range(1) == 1;
  MemoryFileSystem memory;
  PosixFileSystem posix;
  FileSystem& fs = on_disk ? static_cast<FileSystem&>(posix) : memory;
  BenchDir dir;
  std::string name = kScratchFileName;
  if (on_disk) {
    if (dir.path().empty()) {
      state.SkipWithError("cannot make a directory");
      return;
    }
    name = dir.path() + "/" + kScratchFileName;
    std::ofstream(name, std::ios::binary) << contents;
  } else {
    memory.SetFile(name, contents);
  }
  FakeClock clock;
  Console console(nullptr, clock);
  TextFile scratch;
  DayList list;
  int found = 0;
  for (auto _ : state) {
    if (scratch.OpenInput(fs, name) != 0) {
      state.SkipWithError("cannot open the scratch file");
      return;
    }
    found = CollectDay(console, scratch, "12/21/26", false, list);
    benchmark::DoNotOptimize(found);
    list.Clear();
    if (scratch.Close() != 0) {
      state.SkipWithError("cannot close the scratch file");
      return;
    }
  }
  state.counters["listed"] = found;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(contents.size()));
  state.SetItemsProcessed(state.iterations() * kScratchLines);
}
BENCHMARK(BM_DayPass)
    ->ArgNames({"days", "disk"})
    ->Args({7, 0})
    ->Args({7, 1})
    ->Args({365, 0})
    ->Args({365, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelbry
