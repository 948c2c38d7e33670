// kelbry-view FILE: shows a listing file on a UTF-8 terminal the way the
// host shows it to a caller; kelbry-view --html FILE writes it as a web
// page that shows the same.
#ifdef _WIN32
#include <windows.h>

#include "platform/win32/win32_console.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/diagnostic.h"
#include "kelbry-view/html_page.h"
#include "output/output_file.h"
#include "kelbry-view/view.h"
#include "kelbry-view/view_options.h"
#include "kelbry-view/view_usage.h"

namespace {

constexpr std::size_t kMaxListingSize = std::size_t{64} << 20;
constexpr std::string_view kPrompt = "\x1b[7m-- more --\x1b[27m";
constexpr std::string_view kErasePrompt = "\r\x1b[K";
constexpr char kCtrlC = '\x03';
constexpr char kTooLarge[] = "larger than 64 MiB, not a listing";

#ifdef _WIN32
// The console's input set to deliver single keys unechoed, Ctrl-C as a
// key too, restored when it goes.
class SingleKeyMode {
 public:
  SingleKeyMode() : input_(::GetStdHandle(STD_INPUT_HANDLE)) {
    if (!::GetConsoleMode(input_, &saved_)) return;
    const DWORD raw =
        saved_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    active_ = ::SetConsoleMode(input_, raw) != 0;
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  ~SingleKeyMode() {
    if (active_) ::SetConsoleMode(input_, saved_);
  }

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool active_ = false;
};

#else
// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The terminal on standard input set to deliver single keys unechoed,
// restored when it goes. Signal keys arrive as keys too, so that an
// interrupt cannot leave the terminal in this mode.
class SingleKeyMode {
 public:
  SingleKeyMode() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  ~SingleKeyMode() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }

 private:
  termios saved_{};
  bool active_ = false;
};

#endif

void Put(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

#ifdef _WIN32
// One key from the console; nothing at the end of input or on an error.
std::optional<char> ReadKey() {
  const SingleKeyMode mode;
  char key = 0;
  DWORD got = 0;
  if (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &key, 1, &got, nullptr) && got == 1) {
    return key;
  }
  return std::nullopt;
}

#else
// One key from the terminal; nothing at the end of input or on an error.
std::optional<char> ReadKey() {
  const SingleKeyMode mode;
  char key = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

#endif

// The page pause on a terminal: prompt, wait for a key, erase the prompt.
bool WaitAtPause() {
  Put(kPrompt);
  std::fflush(stdout);
  const std::optional<char> key = ReadKey();
  Put(kErasePrompt);
  return key && *key != 'q' && *key != 'Q' && *key != kCtrlC;
}

#ifdef _WIN32
// The whole file, or a message naming the failure.
bool ReadListing(const char* path, std::string& contents, std::string& error) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (!code && std::filesystem::is_directory(status)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (!code && !std::filesystem::is_regular_file(status)) {
    error = "not a regular file, never opened";
    return false;
  }
  if (!code) {
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (!code && size > kMaxListingSize) {
      error = kTooLarge;
      return false;
    }
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  char block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    contents.append(block, got);
    if (contents.size() > kMaxListingSize) {
      std::fclose(file);
      error = kTooLarge;
      return false;
    }
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) error = "read error";
  return !failed;
}

bool InputIsConsole() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

#else
// What keeps a file that is no regular file from being read, empty for
// one that is.
std::string NotRegular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return "";
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(info.st_mode)) return "is a FIFO, never opened";
  if (S_ISSOCK(info.st_mode)) return "is a socket, never opened";
  return "is a device, never opened";
}

// The whole file, or a message naming the failure.
bool ReadListing(const char* path, std::string& contents, std::string& error) {
  // Looked at before it is opened: opening a FIFO would wait for a writer.
  struct stat info {};
  if (::stat(path, &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  error = NotRegular(info);
  if (error.empty() && info.st_size > static_cast<off_t>(kMaxListingSize)) error = kTooLarge;
  if (!error.empty()) return false;
  const FileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Whatever was put in its place in the meantime.
  if (::fstat(file.get(), &info) != 0 || !(error = NotRegular(info)).empty()) {
    if (error.empty()) error = std::strerror(errno);
    return false;
  }
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    contents.append(block, static_cast<std::size_t>(got));
    if (contents.size() > kMaxListingSize) {
      error = kTooLarge;
      return false;
    }
  }
}

#endif

int UsageError(const std::string& error) {
  std::fprintf(stderr, "kelbry-view: %s\nTry 'kelbry-view --help'.\n", kelbry::ShowUtf8(error).c_str());
  return 2;
}

// Writes the page to standard output or, with --output, beside the named
// file and then into its place.
int WritePage(const kelbry::ViewOptions& options, std::string_view listing) {
  kelbry::PageOptions page;
  page.fragment = options.fragment;
  page.font_url = options.font_url;
  page.feed_url = options.feed_url;
  page.title = options.title ? *options.title
                             : std::filesystem::path(options.file).filename().string();
  return kelbry::WriteOutput("kelbry-view", options.output, "the page",
                             [&](const kelbry::OutputSink& sink) {
                               kelbry::WriteHtmlPage(listing, page, sink);
                             });
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<kelbry::ViewOptions> parsed =
      kelbry::ParseViewOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!parsed) return UsageError(error);
  const kelbry::ViewOptions& options = *parsed;
  if (options.help) {
    Put(kelbry::ViewHelp());
    return 0;
  }
  if (options.version) {
    std::puts("kelbry-view (kelbry) " KELBRY_VERSION);
    return 0;
  }
  if (options.output) {
    const std::string refused = kelbry::RefusedOutput(*options.output, {options.file});
    if (!refused.empty()) return kelbry::RefuseOutput("kelbry-view", *options.output, refused);
  }
  const char* const path = options.file.c_str();
  std::string listing;
  if (!ReadListing(path, listing, error)) {
    std::fprintf(stderr, "kelbry-view: %s: %s\n", kelbry::ShowUtf8(path).c_str(),
                 kelbry::ShowUtf8(error).c_str());
    return 1;
  }
  if (options.html) return WritePage(options, listing);
#ifdef _WIN32
  const kelbry::ConsoleOutput output(stdout);
  const bool terminal_out = output.TakesEscapes();
  const bool interactive = terminal_out && InputIsConsole();
#else
  const bool terminal_out = ::isatty(STDOUT_FILENO) == 1;
  // Waiting needs a prompt the reader sees and a key from the reader.
  const bool interactive = terminal_out && ::isatty(STDIN_FILENO) == 1;
#endif
  kelbry::ViewListing(listing, terminal_out, Put,
                      interactive ? kelbry::PauseHook(WaitAtPause)
                                  : kelbry::PauseHook());

  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kelbry-view: writing the listing: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return 0;
}
