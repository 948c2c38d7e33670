// What the program does when its heap runs out: "Runtime error 203 at
// heap.", never an abort. A reserve held from the start is let go at the
// first failed allocation, which then throws std::bad_alloc as usual: the
// freed room carries the exception, the unwinding and the report. A
// failure after that, or a reserve that cannot be had at the start, ends
// the process at once with the report on standard output.
#ifndef KELBRY_PLATFORM_HEAP_RESERVE_H_
#define KELBRY_PLATFORM_HEAP_RESERVE_H_

#include <cstddef>

namespace kelbry {

// Room for the unwinding and the report: a few strings and the exception,
// and the exception pool that the C++ runtime may not have got.
inline constexpr std::size_t kHeapReserve = 64 * 1024;

// First thing in main.
void InstallHeapReserve();

// The report, written without the heap, and the end of the process.
[[noreturn]] void EndForExhaustedHeap();

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_HEAP_RESERVE_H_
