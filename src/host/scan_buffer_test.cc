#include "host/scan_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kelbry {
namespace {

// Blocks read one after another from record 1 on, as the scan reads them,
// plus offsets at either edge of a page.
TEST(ScanBufferTest, EveryBlockAgreesWithItsFileOffsetAndFits) {
  ScanBuffer buffer;
  ASSERT_TRUE(buffer.Taken());
  const char* lowest = buffer.BlockAt(0);
  std::vector<std::int64_t> offsets = {0, 1, 4095, 4096, 4097, 8191};
  for (std::int64_t offset = 585; offset < 585 + 5000 * 29835LL; offset += 29835) {
    offsets.push_back(offset);
  }
  for (std::int64_t offset : offsets) {
    char* block = buffer.BlockAt(offset);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ((address - static_cast<std::uintptr_t>(offset)) % kPageSize, 0u) << offset;
    EXPECT_GE(block, lowest);
    EXPECT_LT(block - lowest, static_cast<std::ptrdiff_t>(kPageSize));
  }
  // The block at the last place of a page is writable to its end (the
  // sanitizer build catches a buffer that is too short).
  char* last = buffer.BlockAt(4095);
  std::memset(last, 0x5A, kScanBlockSize);
  EXPECT_EQ(last[kScanBlockSize - 1], 0x5A);
}

}  // namespace
}  // namespace kelbry
