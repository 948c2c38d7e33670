#include "platform/heap_reserve.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

struct Free {
  void operator()(void* block) const { std::free(block); }
};

// Taken with malloc, below its threshold for a mapping of its own, so that
// freeing it gives the room back to malloc itself.
std::unique_ptr<void, Free> reserve;

void OnFailedAllocation() {
  if (!reserve) EndForExhaustedHeap();
  reserve.reset();
  throw std::bad_alloc();
}

}  // namespace

void InstallHeapReserve() {
  reserve.reset(std::malloc(kHeapReserve));
  if (!reserve) EndForExhaustedHeap();
  std::set_new_handler(OnFailedAllocation);
}

void EndForExhaustedHeap() {
  constexpr std::string_view report = "\nRuntime error 203 at heap.\n";
  std::fflush(stdout);
#ifdef _WIN32
  [[maybe_unused]] const int ignored = _write(1, report.data(), static_cast<unsigned>(report.size()));
#else
  [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, report.data(), report.size());
#endif
  std::_Exit(dos::kHeapOverflow);
}

}  // namespace kelbry
