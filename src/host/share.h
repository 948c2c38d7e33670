// Opening the host's files with DOS share modes. Every open of a record
// file goes through the process-wide open byte `OpenMode`, which only
// SetShareMode changes; callers set it just before an open and restore
// DefaultMode just after.
#ifndef KELBRY_HOST_SHARE_H_
#define KELBRY_HOST_SHARE_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace kelbry {

// Each mode stands for an open byte: access in bits 0-2, sharing in 4-6.
enum ShareMode : std::uint8_t {
  ReadDenyWrite = 0,  // 0x20
  WriteDenyAll = 1,   // 0x11
  DefaultMode = 2,    // 0x02: read-write, compatibility
  ReadDenyNone = 3,   // 0x40
  WriteDenyNone = 4,  // 0x41
};

struct ShareState {
  std::uint8_t OpenMode = 0x02;
  // The DOS error of the most recent failed ShareOpen or ShareCreate.
  std::uint16_t ShareError = 0;
  // The run's DOS version (Env::dos_major).
  int dos_major = 5;
};

// Sets OpenMode from `mode`; below DOS 3 only the access bits are asked
// for. A value above 4 leaves OpenMode unchanged.
void SetShareMode(ShareState& share, std::uint8_t mode);

// Both give true on success; on failure ShareError holds the DOS error.
bool ShareOpen(ShareState& share, FileSystem& fs, std::string_view name,
               std::uint8_t open_byte, std::unique_ptr<File>& file);
bool ShareCreate(ShareState& share, FileSystem& fs, std::string_view name,
                 std::unique_ptr<File>& file);

// Whether the file could be opened under the OpenMode in force; every
// failure, an empty name included, gives false and is consumed here, its
// DOS error left in `error` when one is given.
bool FileExists(ShareState& share, FileSystem& fs, std::string_view name, int* error = nullptr);

}  // namespace kelbry

#endif  // KELBRY_HOST_SHARE_H_
