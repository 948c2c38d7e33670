#include "host/scan_buffer.h"

#include <memory>
#include <new>

namespace kelbry {
namespace {

// A block at the last place of a page still fits, in whole pages.
constexpr std::size_t kBufferBytes =
    (kPageSize - 1 + kScanBlockSize + kPageSize - 1) / kPageSize * kPageSize;

}  // namespace

ScanBuffer::ScanBuffer() {
  // One page more, to start on a page boundary: the same on every system.
  std::size_t room = kBufferBytes + kPageSize;
  try {
    storage_ = std::make_unique_for_overwrite<char[]>(room);
  } catch (const std::bad_alloc&) {
    return;  // not Taken: the scan reports the exhausted heap itself
  }
  void* start = storage_.get();
  page_ = static_cast<char*>(std::align(kPageSize, kBufferBytes, start, room));
}

}  // namespace kelbry
