// The one buffer of the user scan: a 51-record block, with room to place
// the block anywhere within a page.
//
// Each block goes where its address agrees with its file offset modulo the
// page size. The kernel's copy runs several times slower when the two
// differ by a few bytes, and blocks of 29,835 bytes read one after another
// would drift through every difference.
#ifndef KELBRY_HOST_SCAN_BUFFER_H_
#define KELBRY_HOST_SCAN_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/user_record.h"

namespace kelbry {

inline constexpr std::size_t kScanBlockSize = kScanBlockRecords * kUserRecordSize;
inline constexpr std::size_t kPageSize = 4096;

class ScanBuffer {
 public:
  ScanBuffer();

  // False when the heap had no room for it.
  bool Taken() const { return page_ != nullptr; }
  // Where the block read from `file_offset` goes; kScanBlockSize bytes fit.
  char* BlockAt(std::int64_t file_offset) const {
    return page_ + static_cast<std::size_t>(file_offset) % kPageSize;
  }
  void Release() {
    storage_.reset();
    page_ = nullptr;
  }

 private:
  std::unique_ptr<char[]> storage_;
  char* page_ = nullptr;  // the first page boundary in storage_
};

}  // namespace kelbry

#endif  // KELBRY_HOST_SCAN_BUFFER_H_
