#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/dos_error.h"

namespace kelbry {
namespace {

using dos::IoOp;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only ASCII letters fold: bytes of 0x80 and up have no case we could know.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& dir, std::string_view entry) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += entry;
  return path;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Finds `component` in `dir` ("" is the current directory): the entry of
// that exact name, else the first case-blind match in byte order. `found`
// stays empty when there is none.
int FindEntry(const std::string& dir, std::string_view component, std::string& found) {
  found.clear();
  struct stat st {};
  if (::lstat(Join(dir, component).c_str(), &st) == 0) {
    found = component;
    return dos::kOk;
  }
  if (errno != ENOENT) return dos::FromErrno(errno, IoOp::kOpen);
  std::unique_ptr<DIR, DirCloser> listing(::opendir(dir.empty() ? "." : dir.c_str()));
  if (!listing) {
    return errno == ENOENT ? dos::kPathNotFound : dos::FromErrno(errno, IoOp::kOpen);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) break;
    std::string_view entry_name = entry->d_name;
    if (SameIgnoringCase(entry_name, component) && (found.empty() || entry_name < found)) {
      found = entry_name;
    }
  }
  if (errno != 0) return dos::FromErrno(errno, IoOp::kOpen);
  return dos::kOk;
}

// The directory that stands for drive `letter`: an entry "X:" or "x:" of
// the current directory, the case given first.
int FindDrive(char letter, std::string& dir) {
  const char other = letter >= 'a' ? FoldCase(letter) : static_cast<char>(letter - 'A' + 'a');
  for (char c : {letter, other}) {
    const std::string candidate{c, ':'};
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      dir = candidate;
      return dos::kOk;
    }
  }
  return dos::kPathNotFound;
}

// Maps a DOS name onto a POSIX path. With `creating`, a missing last
// component is taken as given instead of failing.
int ResolveName(std::string_view name, bool creating, std::string& path) {
  name = name.substr(0, name.find('\0'));  // DOS names end at a zero byte
  std::string dir;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    if (int error = FindDrive(name[0], dir)) return error;
    name.remove_prefix(2);
  } else if (!name.empty() && IsSeparator(name.front())) {
    dir = "/";
  }
  const bool names_directory = !name.empty() && IsSeparator(name.back());

  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (end > start) parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty() && dir.empty()) return dos::kFileNotFound;

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part == "." || part == "..") {
      dir = Join(dir, part);
      continue;
    }
    std::string found;
    if (int error = FindEntry(dir, part, found)) return error;
    if (found.empty()) {
      const bool last = i + 1 == parts.size() && !names_directory;
      if (!last) return dos::kPathNotFound;
      if (!creating) return dos::kFileNotFound;
      found = part;
    }
    dir = Join(dir, found);
  }
  if (names_directory && dir.back() != '/') dir += '/';
  path = std::move(dir);
  return dos::kOk;
}

int OpenPath(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Splits an open byte into POSIX open flags and the flock operation its
// sharing asks for (0: none).
int DecodeOpenByte(std::uint8_t open_byte, int& flags, int& lock) {
  switch (open_byte & 0x07) {
    case kAccessRead: flags = O_RDONLY; break;
    case kAccessWrite: flags = O_WRONLY; break;
    case kAccessReadWrite: flags = O_RDWR; break;
    default: return dos::kInvalidAccessCode;
  }
  switch ((open_byte >> 4) & 0x07) {
    case kShareCompatibility >> 4:
    case kShareDenyNone >> 4: lock = 0; break;
    case kShareDenyWrite >> 4: lock = LOCK_SH; break;
    case kShareDenyAll >> 4: lock = LOCK_EX; break;
    default: return dos::kInvalidAccessCode;
  }
  return dos::kOk;
}

int TakeLock(int fd, int lock) {
  if (lock == 0) return dos::kOk;
  while (::flock(fd, lock | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return dos::kSharingViolation;
    return dos::FromErrno(errno, IoOp::kOpen);
  }
  return dos::kOk;
}

// Owns a descriptor; its flock, if any, goes with the close.
class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (fd_ < 0) return dos::kInvalidHandle;
    while (got < count) {
      const ssize_t n = ::read(fd_, buffer + got, count - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return dos::FromErrno(errno, IoOp::kRead);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return dos::kOk;
  }

  int Write(std::string_view data) override {
    if (fd_ < 0) return dos::kInvalidHandle;
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return dos::FromErrno(errno, IoOp::kWrite);
      }
      if (n == 0) return dos::kDiskWriteError;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return dos::kOk;
  }

  int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) override {
    if (fd_ < 0) return dos::kInvalidHandle;
    const off_t result =
        ::lseek(fd_, static_cast<off_t>(offset), from == SeekFrom::kStart ? SEEK_SET : SEEK_END);
    if (result < 0) return dos::FromErrno(errno, IoOp::kSeek);
    position = result;
    return dos::kOk;
  }

  int Close() override {
    if (fd_ < 0) return dos::kInvalidHandle;
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close is interrupted.
    if (::close(fd) != 0 && errno != EINTR) return dos::FromErrno(errno, IoOp::kClose);
    return dos::kOk;
  }

 private:
  int fd_;
};

}  // namespace

int PosixFileSystem::Resolve(std::string_view name, std::string& path) const {
  return ResolveName(name, false, path);
}

int PosixFileSystem::DoOpen(std::string_view name, std::uint8_t open_byte,
                            std::unique_ptr<File>& file) {
  int flags = 0;
  int lock = 0;
  if (int error = DecodeOpenByte(open_byte, flags, lock)) return error;
  std::string path;
  if (int error = Resolve(name, path)) return error;
  const int fd = OpenPath(path, flags | O_CLOEXEC);
  if (fd < 0) return dos::FromErrno(errno, IoOp::kOpen);
  // Every file the program reads, it reads from start to end: read-ahead
  // may go wide. Only advice, so its result does not matter.
  if (flags == O_RDONLY) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto opened = std::make_unique<PosixFile>(fd);
  if (int error = TakeLock(fd, lock)) return error;
  file = std::move(opened);
  return dos::kOk;
}

int PosixFileSystem::DoCreate(std::string_view name, std::unique_ptr<File>& file) {
  std::string path;
  if (int error = ResolveName(name, true, path)) return error;
  const int fd = OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return dos::FromErrno(errno, IoOp::kCreate);
  file = std::make_unique<PosixFile>(fd);
  return dos::kOk;
}

int PosixFileSystem::DoProbe(std::string_view name, std::uint8_t open_byte) {
  int flags = 0;
  int lock = 0;
  if (int error = DecodeOpenByte(open_byte, flags, lock)) return error;
  std::string path;
  if (int error = Resolve(name, path)) return error;
  if (flags != O_RDONLY) {
    // Write access is only checked, never taken: opening for writing would
    // show up as a write-close to anyone watching the file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return dos::FromErrno(errno, IoOp::kOpen);
    if (S_ISDIR(st.st_mode)) return dos::kAccessDenied;
    const int wanted = flags == O_RDWR ? (R_OK | W_OK) : W_OK;
    if (::faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS) != 0) {
      return dos::FromErrno(errno, IoOp::kOpen);
    }
    if (lock == 0) return dos::kOk;
  }
  // A read-only open is harmless and lets the sharing lock be tried too.
  // O_NONBLOCK keeps a FIFO from stalling the probe.
  const int fd = OpenPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return flags == O_RDONLY ? dos::FromErrno(errno, IoOp::kOpen) : dos::kOk;
  PosixFile probe(fd);
  return TakeLock(fd, lock);
}

int PosixFileSystem::DoRemove(std::string_view name) {
  std::string path;
  if (int error = Resolve(name, path)) return error;
  if (::unlink(path.c_str()) != 0) return dos::FromErrno(errno, IoOp::kRemove);
  return dos::kOk;
}

}  // namespace kelbry
