// The listing's per-line work: parsing scratch lines and building a day's
// list of 300 and of 30,000 users.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/scratch_line.h"
#include "listing/day_list.h"
#include "listing/write_listing.h"

namespace kelbry {
namespace {

void BM_ParseScratchLine(benchmark::State& state) {
  UserRecord user;
  user.Name = "BARTHOLOMEW J. OVERTON-SMYTHE";
  user.CityState = "SAN LUIS OBISPO, CA";
  user.Number = 32145;
  user.Baud = 14400;
  const std::string line = BuildScratchLine("12/21/26", user);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseScratchLine(line));
  }
}
BENCHMARK(BM_ParseScratchLine);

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

// Each entry is copied in, as the listing hands over a fresh one.
template <void (*Insert)(NewUserEntry, DayList&)>
void BM_Insert(benchmark::State& state) {
  const std::vector<NewUserEntry> entries = DayEntries(state.range(0));
  for (auto _ : state) {
    DayList list;
    for (const NewUserEntry& entry : entries) Insert(entry, list);
    benchmark::DoNotOptimize(list.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A whole day's list per pass: 300 and 30,000 users.
BENCHMARK(BM_Insert<InsertByName>)->Name("BM_InsertByName")->Arg(300)->Arg(30000);
BENCHMARK(BM_Insert<InsertByNumber>)->Name("BM_InsertByNumber")->Arg(300)->Arg(30000);

}  // namespace
}  // namespace kelbry
