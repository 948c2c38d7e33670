/*
 * Builds a file under a temporary name in the target's directory and renames it over the target
 * once complete. The calls go Open, Write as often as needed, Finish, then Place, each step
 * relying on the success of the one before, except that Write keeps its failure for Finish to
 * report. A non-empty temp_ means the temporary file is still this object's to delete.
 */
#include "output/replaced_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelbry {
namespace {

// A hidden name in the same directory, so the rename stays on one file
// system; short, whatever the final name, which alone then meets the file
// system's limit.
std::string BesideName(const std::string& path, int attempt) {
  const std::filesystem::path target(path);
#ifdef _WIN32
  const unsigned long id = ::GetCurrentProcessId();
#else
  const long id = static_cast<long>(::getpid());
#endif
  std::string name = ".";
  // For "www/feed.xml", process 4711 and attempt 0 this gives "www/.4711-0.part".
  name.append(std::to_string(id)).append("-").append(std::to_string(attempt)).append(".part");
  return (target.parent_path() / name).string();
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {}

ReplacedFile::~ReplacedFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temp_.empty()) std::remove(temp_.c_str());
}

bool ReplacedFile::Open(std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = BesideName(path_, attempt);
#ifdef _WIN32
    const int fd = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                           _S_IREAD | _S_IWRITE);
    // Exclusive creation fails on an existing name rather than opening it. Only that failure leads
    // to another attempt; others end the loop with errno telling why.
    const bool taken = fd < 0 && errno == EEXIST;
    if (fd >= 0) {
      file_ = ::_fdopen(fd, "wb");
      if (file_ == nullptr) ::_close(fd);
    }
#else
    // Readable as the umask allows, as a file written in place would be.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool taken = fd < 0 && errno == EEXIST;
    if (fd >= 0) {
      file_ = ::fdopen(fd, "wb");
      if (file_ == nullptr) ::close(fd);
    }
#endif
    if (file_ != nullptr) {
      // Set only after the file was created here, so the destructor cannot remove one that belongs
      // to somebody else.
      temp_ = name;
      return true;
    }
    if (!taken) break;
  }
  error = std::strerror(errno);
  return false;
}

void ReplacedFile::Write(std::string_view text) {
  if (failed_ || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    failed_ = true;
    // Kept at once, since later calls may change errno before Finish turns it into text.
    error_ = errno;
  }
}

bool ReplacedFile::Finish(std::string& error) {
  if (!failed_ && std::fflush(file_) != 0) {
    failed_ = true;
    error_ = errno;
  }
#ifndef _WIN32
  // The flush only hands the data to the system; this waits for it to reach storage, before Place
  // lets the new file replace the old.
  if (!failed_ && ::fsync(::fileno(file_)) != 0) {
    failed_ = true;
    error_ = errno;
  }
#endif
  // Closes even after a failure, and the null pointer then stops the destructor from closing
  // again.
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (!failed_ && closed != 0) {
    failed_ = true;
    error_ = errno;
  }
  if (failed_) {
    error = std::strerror(error_);
    return false;
  }
  return true;
}

bool ReplacedFile::Place(std::string& error) {
#ifdef _WIN32
  if (!::MoveFileExA(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = std::system_category().message(static_cast<int>(::GetLastError()));
    return false;
  }
#else
  std::error_code code;
  std::filesystem::rename(temp_, path_, code);
  if (code) {
    error = code.message();
    return false;
  }
#endif
  // Nothing is left for the destructor to remove; after a failed rename temp_ stays set and the
  // file is deleted.
  temp_.clear();
  return true;
}

}  // namespace kelbry
