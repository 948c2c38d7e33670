#include "host/scan_buffer.h"

#include <cstdlib>

namespace kelbry {
namespace {

// A block at the last place of a page still fits, in whole pages.
constexpr std::size_t kBufferBytes =
    (kPageSize - 1 + kScanBlockSize + kPageSize - 1) / kPageSize * kPageSize;

}  // namespace

ScanBuffer::ScanBuffer()
    : memory_(static_cast<char*>(std::aligned_alloc(kPageSize, kBufferBytes))) {}

void ScanBuffer::FreeMemory::operator()(char* memory) const { std::free(memory); }

}  // namespace kelbry
