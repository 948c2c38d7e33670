// The board's files on Windows: the rules over the Windows adapter, as the
// program runs them.
#ifndef KELBRY_DRIVER_WIN32_FILE_SYSTEM_H_
#define KELBRY_DRIVER_WIN32_FILE_SYSTEM_H_

#include "host/board_files.h"
#include "platform/clock.h"
#include "platform/win32/win32_files.h"

namespace kelbry {

// Built before the rules that use it, gone after them.
struct Win32AdapterOwner {
  Win32Files adapter;
  SystemClock own_clock;  // where none is given
};

class Win32FileSystem final : private Win32AdapterOwner, public BoardFiles {
 public:
  Win32FileSystem() : BoardFiles(adapter, own_clock) {}
  explicit Win32FileSystem(Clock& clock) : BoardFiles(adapter, clock) {}
};

}  // namespace kelbry

#endif  // KELBRY_DRIVER_WIN32_FILE_SYSTEM_H_
