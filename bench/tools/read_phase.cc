// read_phase: reads a USER.LST from record 1 on in 51-record blocks, as the
// scan does, with the block placed four ways, and reports for each how
// many reads fell in the kernel's slow window ((buffer address - file
// offset) mod 4096 between 1 and 31) and the CPU time of the reads.
//
//   read_phase USER.LST [ROUNDS]
//
// Placements: a std::vector (where the heap puts it), a page-aligned
// buffer, the program's ScanBuffer (in step with the offset), and a buffer
// kept 16 bytes out of step, the slow case itself.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/scan_buffer.h"
#include "host/user_record.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool InSlowWindow(const char* block, std::int64_t offset) {
  const auto phase = (reinterpret_cast<std::uintptr_t>(block) -
                      static_cast<std::uintptr_t>(offset)) % kelbry::kPageSize;
  return phase >= 1 && phase <= 31;
}

struct Result {
  long reads = 0;
  long slow = 0;
  double cpu = 0;
};

// Reads the file once; `place` gives the block's address for a file offset.
Result ReadOnce(const char* path, const std::function<char*(std::int64_t)>& place) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path);
    std::exit(1);
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Result result;
  std::int64_t offset = static_cast<std::int64_t>(kelbry::kUserRecordSize);
  lseek(fd, offset, SEEK_SET);
  const double start = CpuSeconds();
  for (;;) {
    char* block = place(offset);
    const ssize_t got = read(fd, block, kelbry::kScanBlockSize);
    if (got <= 0) break;
    ++result.reads;
    if (InSlowWindow(block, offset)) ++result.slow;
    offset += got;
  }
  result.cpu = CpuSeconds() - start;
  close(fd);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: read_phase USER.LST [ROUNDS]\n", stderr);
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<char> vector_buffer(kelbry::kScanBlockSize);
  kelbry::ScanBuffer aligned;  // page-aligned; used at its start
  kelbry::ScanBuffer in_step;
  kelbry::ScanBuffer out_of_step;
  struct Placement {
    std::string name;
    std::function<char*(std::int64_t)> place;
    std::vector<double> cpu;
    Result last;
  };
  std::vector<Placement> placements = {
      {"std::vector (heap address mod 4096 = " +
           std::to_string(reinterpret_cast<std::uintptr_t>(vector_buffer.data()) % 4096) + ")",
       [&](std::int64_t) { return vector_buffer.data(); }, {}, {}},
      {"page-aligned, fixed", [&](std::int64_t) { return aligned.BlockAt(0); }, {}, {}},
      {"in step with the offset (the scan's)", [&](std::int64_t offset) {
         return in_step.BlockAt(offset);
       }, {}, {}},
      {"16 bytes out of step (slow case)", [&](std::int64_t offset) {
         return out_of_step.BlockAt(offset + 16);
       }, {}, {}},
  };
  ReadOnce(argv[1], placements[0].place);  // warms the page cache
  for (int round = 0; round < rounds; ++round) {
    for (Placement& p : placements) {  // in turn, so drifting load meets each alike
      p.last = ReadOnce(argv[1], p.place);
      p.cpu.push_back(p.last.cpu);
    }
  }
  std::printf("| placement | reads | reads in the slow window | CPU s, median of %d |\n", rounds);
  std::printf("|---|---:|---:|---:|\n");
  for (Placement& p : placements) {
    std::sort(p.cpu.begin(), p.cpu.end());
    std::printf("| %s | %ld | %ld | %.4f |\n", p.name.c_str(), p.last.reads, p.last.slow,
                p.cpu[p.cpu.size() / 2]);
  }
  return 0;
}
