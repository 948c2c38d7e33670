// The real file system. DOS names resolve onto POSIX paths:
// - "\" and "/" both separate components; empty components are skipped.
// - A component missing with its exact case is matched case-blind (ASCII
//   letters) in its directory; an exact match wins.
// - A drive prefix "X:" resolves through an entry "X:" or "x:" in the
//   current directory (a directory or a link to one); without one the name
//   is not found (error 3).
// - Create makes the last component as given unless a case-blind match
//   exists, which is then replaced.
//
// The open byte maps onto POSIX: access read, write or read-write. Sharing
// deny-none and compatibility ask for nothing, so other processes that hold
// the file open, locked or not, neither block nor are blocked. Deny-write
// and deny-all take a non-blocking advisory flock (shared, exclusive) for as
// long as the file is open and fail with a sharing violation when another
// holder's lock conflicts; programs that use no flock do not see them.
#ifndef KELBRY_PLATFORM_POSIX_FILES_H_
#define KELBRY_PLATFORM_POSIX_FILES_H_

#include <string>
#include <string_view>

#include "platform/files.h"

namespace kelbry {

class PosixFileSystem final : public FileSystem {
 public:
  // The POSIX path a DOS name resolves to for an existing file, or a DOS
  // error (2 for a missing last component, 3 for a missing directory).
  int Resolve(std::string_view name, std::string& path) const;

 protected:
  int DoOpen(std::string_view name, std::uint8_t open_byte,
             std::unique_ptr<File>& file) override;
  int DoCreate(std::string_view name, std::unique_ptr<File>& file) override;
  int DoProbe(std::string_view name, std::uint8_t open_byte) override;
  int DoRemove(std::string_view name) override;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_POSIX_FILES_H_
