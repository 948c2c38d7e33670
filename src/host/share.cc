/*
 * Turns a share mode into the open byte held in ShareState and wraps the file system's int errors
 * as a bool plus ShareError. SetShareMode picks the byte, and callers pass it on to ShareOpen
 * themselves. FileExists reads it directly and never writes ShareError.
 */
#include "host/share.h"

#include <array>

#include "platform/dos/dos_error.h"

namespace kelbry {

void SetShareMode(ShareState& share, std::uint8_t mode) {
  static constexpr std::array<std::uint8_t, 5> kDos3 = {0x20, 0x11, 0x02, 0x40, 0x41};
  // The access bits of kDos3 with the sharing bits cleared: mode 4 gives 0x41 there, 0x01 here.
  static constexpr std::array<std::uint8_t, 5> kDos2 = {0x00, 0x01, 0x02, 0x00, 0x01};
  if (mode >= kDos3.size()) return;
  share.OpenMode = share.dos_major < 3 ? kDos2[mode] : kDos3[mode];
}

bool ShareOpen(ShareState& share, FileSystem& fs, std::string_view name,
               std::uint8_t open_byte, std::unique_ptr<File>& file) {
  share.ShareError = 0;
  int error = fs.Open(name, open_byte, file);
  if (error == 0) return true;
  share.ShareError = static_cast<std::uint16_t>(error);
  return false;
}

bool ShareCreate(ShareState& share, FileSystem& fs, std::string_view name,
                 std::unique_ptr<File>& file) {
  int error = fs.Create(name, file);
  if (error == 0) return true;
  share.ShareError = static_cast<std::uint16_t>(error);
  return false;
}

bool FileExists(ShareState& share, FileSystem& fs, std::string_view name, int* error) {
  // An empty name becomes kFileNotFound without a probe.
  const int result = name.empty() ? dos::kFileNotFound : fs.Probe(name, share.OpenMode);
  if (error != nullptr) *error = result;
  return result == 0;
}

}  // namespace kelbry
