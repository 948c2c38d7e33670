// The board's files on POSIX: the rules over the POSIX adapter, as the
// program runs them.
#ifndef KELBRY_DRIVER_POSIX_FILE_SYSTEM_H_
#define KELBRY_DRIVER_POSIX_FILE_SYSTEM_H_

#include <string>
#include <string_view>

#include "host/board_files.h"
#include "platform/dos/dos_error.h"
#include "platform/clock.h"
#include "platform/posix/posix_files.h"

namespace kelbry {

// Built before the rules that use it, gone after them.
struct PosixAdapterOwner {
  explicit PosixAdapterOwner(bool unnamed_replacements) : adapter(unnamed_replacements) {}
  PosixFiles adapter;
  SystemClock own_clock;  // where none is given
};

class PosixFileSystem final : private PosixAdapterOwner, public BoardFiles {
 public:
  // `unnamed_replacements` false always takes the named way (for tests of
  // file systems without O_TMPFILE).
  explicit PosixFileSystem(bool unnamed_replacements = true)
      : PosixAdapterOwner(unnamed_replacements), BoardFiles(adapter, own_clock) {}
  explicit PosixFileSystem(Clock& clock) : PosixAdapterOwner(true), BoardFiles(adapter, clock) {}

  // The POSIX path a DOS name resolves to for an existing file, or a DOS
  // error (2 for a missing last component, 3 for a missing directory).
  int Resolve(std::string_view name, std::string& path) {
    Where where;
    Why why;
    const int error = BoardFiles::Resolve(name, false, where, why);
    if (error == dos::kOk) path = where.path;
    return error;
  }
};

}  // namespace kelbry

#endif  // KELBRY_DRIVER_POSIX_FILE_SYSTEM_H_
