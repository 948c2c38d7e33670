/*
 * Turns console control events into an exit code that the run picks up on its own thread, and sets
 * up standard output for a console or a log. The handler stores the code and sets an event; the
 * event cuts waits short, and the display hooks that check for a stop act on the code.
 * InstallConsoleStop must come first, or no stop is noted and waits are plain sleeps.
 */
#include "platform/win32_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/run_end.h"

namespace kelbry {
namespace {

std::atomic<int> stop_code{0};
std::atomic<bool> stop_acted_on{false};
HANDLE stop_event = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  int code = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      code = kExitInterrupted;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      code = kExitWindowClosed;
      break;
    default:
      return FALSE;
  }
  int none = 0;
  // Only the first stop is stored: Ctrl-C and then a closed window leaves 130, though the second
  // handler call still blocks below.
  stop_code.compare_exchange_strong(none, code);
  ::SetEvent(stop_event);
  if (code == kExitWindowClosed) {
    // Returning would end the process at once; the run ends it itself when
    // it has unwound, and the system ends it after a few seconds anyway.
    ::Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallConsoleStop() {
  // Manual-reset and never reset here, so after a stop each later wait returns at once.
  if (stop_event == nullptr) stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void EndRunIfStopped() {
  const int code = stop_code.load(std::memory_order_relaxed);
  // The test for 0 comes first, so calls before a stop don't use up the one-time flag.
  if (code == 0 || stop_acted_on.exchange(true)) return;
  EndRun(code);
}

void WaitUnlessStopped(std::chrono::milliseconds duration) {
  const auto ms = duration.count() < 0 ? 0 : duration.count();
  if (stop_event == nullptr) {
    ::Sleep(static_cast<DWORD>(ms));
  } else {
    ::WaitForSingleObject(stop_event, static_cast<DWORD>(ms));
  }
}

void StopCheckDisplay::RowLeft(const Console& console, int row) {
  // The inner display goes first, as EndRunIfStopped may not return.
  inner_.RowLeft(console, row);
  EndRunIfStopped();
}

void StopCheckDisplay::Bell() { inner_.Bell(); }

void StopCheckDisplay::Changed(const Console& console) {
  inner_.Changed(console);
  EndRunIfStopped();
}

void StopCheckDisplay::Sync(const Console& console) {
  inner_.Sync(console);
  EndRunIfStopped();
}

ConsoleOutput::ConsoleOutput(std::FILE* out) {
  // Flushed first, so text already buffered is written under the old mode.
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
    // Window edges are inclusive: 0 to 79 is 80 columns.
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
