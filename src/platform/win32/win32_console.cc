#include "platform/win32/win32_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kelbry {

ConsoleOutput::ConsoleOutput(std::FILE* out) {
  std::fflush(out);
  _setmode(_fileno(out), _O_BINARY);
  handle_ = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  DWORD mode = 0;
  if (handle_ == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle_, &mode)) return;
  is_console_ = true;
  saved_mode_ = mode;
  saved_code_page_ = ::GetConsoleOutputCP();
  // The log is UTF-8 too, so an older console shows its glyphs.
  ::SetConsoleOutputCP(CP_UTF8);
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (!::SetConsoleMode(handle_, wanted)) return;  // no VT: the log
  takes_escapes_ = true;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(handle_, &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    // A smaller window would show a drawing that overlaps itself.
    if (columns < kScreenColumns || rows < kScreenRows) return;
  }
  draws_terminal_ = true;
}

ConsoleOutput::~ConsoleOutput() {
  if (!is_console_) return;
  ::SetConsoleMode(handle_, saved_mode_);
  ::SetConsoleOutputCP(saved_code_page_);
}

}  // namespace kelbry
