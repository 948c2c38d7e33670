#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>  // renameat2
#include <memory>
#include <algorithm>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/stop_signal.h"

namespace kelbry {
namespace {

// The smallest file read with wide read-ahead asked for.
constexpr off_t kWideReadAhead = 1024 * 1024;

using dos::IoOp;

// Fixed words for an errno, never the locale's: the line that tells them
// is read in logs far from here. Empty for one without words of its own.
std::string_view ErrnoWords(int posix_errno) {
  switch (posix_errno) {
    case ENOENT: return "no such file or directory";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case EACCES: return "permission denied";
    case EPERM: return "operation not permitted";
    case EROFS: return "read-only file system";
    case ENOSPC: return "no space left on the disk";
    case EDQUOT: return "disk quota exceeded";
    case EFBIG: return "file size limit reached";
    case EIO: return "input/output error";
    case ELOOP: return "loop of symbolic links";
    case ENAMETOOLONG: return "name too long for the system";
    case EMFILE:
    case ENFILE: return "too many open files";
    case ENOMEM: return "out of memory";
    case ETXTBSY:
    case EBUSY: return "busy";
    case EEXIST: return "already exists";
    case EXDEV: return "on another file system";
    case ENXIO:
    case ENODEV: return "no such device";
    case EOPNOTSUPP: return "not supported by the file system";
    case ESTALE: return "stale network file handle";
    case EBADF: return "bad file descriptor";
    case EINVAL: return "invalid argument";
    default: break;
  }
  if (posix_errno == EAGAIN || posix_errno == EWOULDBLOCK) return "locked by another process";
  return {};
}

std::string ErrnoReason(int posix_errno) {
  const std::string_view words = ErrnoWords(posix_errno);
  return words.empty() ? "system error " + std::to_string(posix_errno) : std::string(words);
}

// Why a step failed: the path it was at and the words for it.
int Because(Why& why, int error, std::string path, std::string_view reason) {
  why = {std::move(path), std::string(reason)};
  return error;
}

int Refused(Why& why, int error, std::string path, Refusal refusal) {
  why = {std::move(path), {}, refusal};
  return error;
}

// The kind of failure an errno tells.
Cause CauseOf(int posix_errno) {
  switch (posix_errno) {
    case ENOENT: return Cause::kMissing;
    case ELOOP: return Cause::kLink;
    case ENXIO: return Cause::kNoReader;
    case EBUSY:
    case ETXTBSY: return Cause::kInUse;
    case ENOLCK:
    case EOPNOTSUPP:
    case EINVAL: return Cause::kUnsupported;
    case EACCES: return Cause::kDenied;
    case EEXIST: return Cause::kExists;
    default: return Cause::kOther;
  }
}

// With the errno of the call that just failed.
int BecauseErrno(Why& why, IoOp op, std::string path) {
  const int posix_errno = errno;
  const int error =
      Because(why, dos::FromErrno(posix_errno, op), std::move(path), ErrnoReason(posix_errno));
  why.cause = CauseOf(posix_errno);
  return error;
}

std::string Join(const std::string& dir, std::string_view entry) { return JoinPath(dir, entry); }

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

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

int TakeLock(int fd, int lock, const std::string& path, Why& why) {
  if (lock == 0) return dos::kOk;
  while (::flock(fd, lock | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return Because(why, dos::kSharingViolation, path, "locked by another process");
    }
    return BecauseErrno(why, IoOp::kOpen, path);
  }
  return dos::kOk;
}

// The absolute path of the entry `path` names, its directory's links
// resolved but not the entry itself; empty when the directory is gone.
std::string EntryPath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char real[PATH_MAX];
  if (::realpath(dir.c_str(), real) == nullptr) return {};
  std::string entry = real;
  if (entry != "/") entry += '/';
  return entry + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// A path as a sysop would look for it: absolute, with the links of its
// directory resolved, the entry itself as named.
std::string ShownPath(const std::string& path) {
  if (path.empty()) return path;
  char real[PATH_MAX];
  if (path == "." && ::realpath(".", real) != nullptr) return real;
  std::string shown = EntryPath(path);
  if (!shown.empty()) return shown;
  if (path.front() == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return Join(cwd, path);
}

}  // namespace

// Where a file's failures go: its DOS name, its path, and the record of
// the file system that opened it.
struct FileLabel {
  std::shared_ptr<FailureRecord> record;
  std::string name;
  std::string path;

  int Fail(int error, std::string_view reason) const {
    if (record) *record = FileFailure{name, ShownPath(path), std::string(reason)};
    return error;
  }
  int FailErrno(IoOp op) const {
    const int posix_errno = errno;
    return Fail(dos::FromErrno(posix_errno, op), ErrnoReason(posix_errno));
  }
};

namespace {

// Owns a descriptor; its flock, if any, goes with the close.
class PosixFile final : public File {
 public:
  PosixFile(int fd, FileLabel label, bool directory = false)
      : fd_(fd), label_(std::move(label)), directory_(directory) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (fd_ < 0) return label_.Fail(dos::kInvalidHandle, "file not open");
    while (got < count) {
      const ssize_t n = ::read(fd_, buffer + got, count - got);
      if (n < 0) {
        // A read that waits (a file of the kernel's) is cut short every
        // second once a stop signal has come: the run ends.
        if (errno == EINTR) {
          CheckStopSignal();
          continue;
        }
        return label_.FailErrno(IoOp::kRead);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return dos::kOk;
  }

  int Write(std::string_view data) override {
    if (fd_ < 0) return label_.Fail(dos::kInvalidHandle, "file not open");
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) {
          CheckStopSignal();
          continue;
        }
        return label_.FailErrno(IoOp::kWrite);
      }
      if (n == 0) return label_.Fail(dos::kDiskWriteError, "write came up short");
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return dos::kOk;
  }

  int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) override {
    if (fd_ < 0) return label_.Fail(dos::kInvalidHandle, "file not open");
    const off_t result =
        ::lseek(fd_, static_cast<off_t>(offset), from == SeekFrom::kStart ? SEEK_SET : SEEK_END);
    if (result < 0) return label_.FailErrno(IoOp::kSeek);
    position = result;
    return dos::kOk;
  }

  int Close() override {
    if (fd_ < 0) return label_.Fail(dos::kInvalidHandle, "file not open");
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close is interrupted.
    if (::close(fd) != 0 && errno != EINTR) return label_.FailErrno(IoOp::kClose);
    return dos::kOk;
  }

  bool IsDirectory() const override { return directory_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  FileLabel label_;
  bool directory_;
};

// A descriptor closed when it goes out of scope, unless released.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

// What a file is that is not a regular one.
std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// The descriptors are opened non-blocking in case a FIFO slipped in after
// the stat; once the kind is known to be plain, blocking is back.
int ClearNonBlocking(int fd, const std::string& path, Why& why) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return BecauseErrno(why, IoOp::kOpen, path);
  }
  return dos::kOk;
}

// A second descriptor for the caller's File, so closing it leaves the
// original (and its lock or its unnamed file) alone.
int DupFile(int fd, FileLabel label, std::unique_ptr<File>& file, Why& why) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return BecauseErrno(why, IoOp::kCreate, label.path);
  file = std::make_unique<PosixFile>(copy, std::move(label));
  return dos::kOk;
}

// The directory and the last component of `path`, the entry itself not
// followed.
void SplitEntry(std::string path, std::string& dir, std::string& base) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target of the link at `link`, as a path from where `link` is.
int ReadLink(const std::string& link, std::string& target, Why& why) {
  std::string text(PATH_MAX, '\0');
  const ssize_t size = ::readlink(link.c_str(), text.data(), text.size());
  if (size < 0) return BecauseErrno(why, IoOp::kOpen, link);
  text.resize(static_cast<std::size_t>(size));
  if (text.empty()) return Because(why, dos::kPathNotFound, link, "empty symbolic link");
  if (text.front() != '/') {
    const std::size_t slash = link.rfind('/');
    text = (slash == std::string::npos ? std::string() : link.substr(0, slash + 1)) + text;
  }
  target = std::move(text);
  return dos::kOk;
}

// A link and the directory it stands in, as the rules judge it.
LinkHop HopOf(const std::string& link, const struct stat& st) {
  LinkHop hop{link, st.st_uid};
  std::string dir;
  std::string base;
  SplitEntry(link, dir, base);
  struct stat in {};
  if (::stat(dir.c_str(), &in) == 0) {
    hop.dir_owner = in.st_uid;
    hop.dir_sticky = (in.st_mode & S_ISVTX) != 0;
    hop.dir_writable_by_all = (in.st_mode & S_IWOTH) != 0;
  } else {
    // Unknown, so judged as the strictest directory.
    hop.dir_owner = static_cast<std::uint64_t>(-1);
    hop.dir_sticky = hop.dir_writable_by_all = true;
  }
  return hop;
}

// Follows symbolic links from `path` to the file they lead to; `exists`
// tells whether it is there (then `st` describes it).
int FollowLinks(const std::string& path, std::string& target, struct stat& st, bool& exists,
                std::vector<LinkHop>& followed, Why& why) {
  target = path;
  followed.clear();
  for (int hops = 0; hops < kLinkHops; ++hops) {
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) return BecauseErrno(why, IoOp::kCreate, target);
      exists = false;
      return dos::kOk;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return dos::kOk;
    }
    followed.push_back(HopOf(target, st));
    std::string next;
    if (int error = ReadLink(target, next, why)) return error;
    target = std::move(next);
  }
  // As ELOOP.
  return Because(why, dos::kPathNotFound, path, "loop of symbolic links");
}

// What lstat or stat saw, in the adapter's terms.
EntryLook LookOf(const struct stat& st, std::uint64_t run_user) {
  EntryLook look;
  look.kind = S_ISREG(st.st_mode)   ? EntryKind::kFile
              : S_ISDIR(st.st_mode) ? EntryKind::kDirectory
              : S_ISLNK(st.st_mode) ? EntryKind::kLink
                                    : EntryKind::kOther;
  look.id = IdOf(st);
  look.names = static_cast<std::uint32_t>(st.st_nlink);
  if (!S_ISREG(st.st_mode)) look.what = "is " + std::string(KindOf(st.st_mode));
  look.system_bits = static_cast<std::uint32_t>(st.st_mode);
  look.owner = st.st_uid == run_user ? Owner::kRunUser : Owner::kOther;
  look.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  look.system_user = st.st_uid;
  look.system_group = st.st_gid;
  return look;
}

// What is at `entry` of the directory `dir_fd`, a link not followed;
// false, errno set, when the look failed on more than a missing entry.
bool LookAtEntry(int dir_fd, const std::string& entry, std::uint64_t run_user, EntryLook& look) {
  struct stat st {};
  look = EntryLook{};
  if (::fstatat(dir_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    look = LookOf(st, run_user);
    return true;
  }
  return errno == ENOENT;
}

// A descriptor held for the run: a host file's pin, the scratch file's lock.
class PosixHold final : public Hold {
 public:
  explicit PosixHold(int fd, bool directory = false) : fd_(fd), directory_(directory) {}
  int fd() const { return fd_.get(); }
  bool directory() const { return directory_; }

 private:
  UniqueFd fd_;
  bool directory_;
};

// A directory held open for the entries a replacement moves in it, with
// its path as failures tell it.
class PosixDir final : public DirHandle {
 public:
  PosixDir(int directory, std::string dir_path) : fd(directory), path(std::move(dir_path)) {}
  PosixDir(const PosixDir&) = delete;
  PosixDir& operator=(const PosixDir&) = delete;
  ~PosixDir() override { ::close(fd); }
  std::string At(std::string_view name) const { return Join(path, name); }

  const int fd;
  const std::string path;
};

// A new file's descriptor, flocked while open.
class PosixNewFile final : public NewFile {
 public:
  PosixNewFile(int file, std::string shown) : fd(file), path(std::move(shown)) {}
  PosixNewFile(const PosixNewFile&) = delete;
  PosixNewFile& operator=(const PosixNewFile&) = delete;
  ~PosixNewFile() override { ::close(fd); }

  const int fd;
  const std::string path;
};

// The failure of a call on an entry, with the errnos that mean the file
// system does not do it told so.
int EntryFailed(Why& why, IoOp op, std::string path, std::initializer_list<int> unsupported) {
  const int posix_errno = errno;
  const int error = BecauseErrno(why, op, std::move(path));
  if (std::ranges::find(unsupported, posix_errno) != unsupported.end()) {
    why.cause = Cause::kUnsupported;
  }
  return error;
}

}  // namespace

int PosixFiles::OpenStart(bool root, std::unique_ptr<Hold>& dir, Why& why) {
  // The current directory is the one the process holds.
  const int fd = root ? OpenPath("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
  if (root && fd < 0) return BecauseErrno(why, IoOp::kOpen, "/");
  dir = std::make_unique<PosixHold>(fd, true);
  return dos::kOk;
}

int PosixFiles::OpenDirectory(Hold& in, std::string_view name, std::unique_ptr<Hold>& dir,
                              EntryLook& entry, FileId& reached, Why& why) {
  const int in_fd = static_cast<PosixHold&>(in).fd();
  const std::string entry_name(name);
  UniqueFd fd(::openat(in_fd, entry_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    return BecauseErrno(why, IoOp::kOpen, entry_name);
  }
  entry = LookOf(st, run_user_);
  if (S_ISLNK(st.st_mode)) {
    // The link opened is the one read, and what it names is found from
    // the directory it is in.
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlinkat(fd.get(), "", target.data(), target.size());
    if (size < 0) return BecauseErrno(why, IoOp::kOpen, entry_name);
    target.resize(static_cast<std::size_t>(size));
    UniqueFd led(::openat(in_fd, target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (led.get() < 0 || ::fstat(led.get(), &st) != 0) {
      return BecauseErrno(why, IoOp::kOpen, entry_name);
    }
    fd.reset(led.release());
  } else if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return BecauseErrno(why, IoOp::kOpen, entry_name);
  }
  reached = IdOf(st);
  dir = std::make_unique<PosixHold>(fd.release(), true);
  return dos::kOk;
}

int PosixFiles::ListDirectory(Hold& dir, const std::function<void(std::string_view)>& each,
                              Why& why) {
  const int dir_fd = static_cast<PosixHold&>(dir).fd();
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return BecauseErrno(why, IoOp::kOpen, ".");
  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(fd));
  if (!listing) {
    const int posix_errno = errno;
    ::close(fd);
    errno = posix_errno;
    return BecauseErrno(why, IoOp::kOpen, ".");
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
  if (errno != 0) return BecauseErrno(why, IoOp::kOpen, ".");
  return dos::kOk;
}

int PosixFiles::LookIn(Hold& dir, std::string_view name, EntryLook& look, Why& why) {
  const std::string entry(name);
  if (!LookAtEntry(static_cast<PosixHold&>(dir).fd(), entry, run_user_, look)) {
    return BecauseErrno(why, IoOp::kOpen, entry);
  }
  return dos::kOk;
}

int PosixFiles::Follow(const Where& where, Where& target, EntryLook& look,
                       std::vector<LinkHop>& hops, Why& why) {
  struct stat st {};
  bool exists = false;
  target.name = where.name;
  target.creating = where.creating;
  if (int error = FollowLinks(where.path, target.path, st, exists, hops, why)) return error;
  look = exists ? LookOf(st, run_user_) : EntryLook{};
  return dos::kOk;
}

std::uint64_t PosixFiles::RunUser() const { return run_user_; }

int PosixFiles::Look(const Where& where, bool follow, IoOp op, EntryLook& look, Why& why) {
  struct stat st {};
  const int result = follow ? ::stat(where.path.c_str(), &st) : ::lstat(where.path.c_str(), &st);
  if (result == 0) {
    look = LookOf(st, run_user_);
    return dos::kOk;
  }
  look = EntryLook{};
  if (errno == ENOENT) return dos::kOk;
  return BecauseErrno(why, op, where.path);
}

bool PosixFiles::EntryOf(const Where& where, EntryId& entry) {
  std::string dir;
  SplitEntry(where.path, dir, entry.name);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return false;
  entry.dir = IdOf(st);
  return true;
}

std::string PosixFiles::Show(const Where& where) {
  return ShownPath(where.path.empty() ? where.name : where.path);
}

FileLabel PosixFiles::Label(std::string_view name, std::string path) const {
  return {record(), std::string(name), std::move(path)};
}

int PosixFiles::CheckOpenByte(std::string_view name, std::uint8_t open_byte, Why& why) {
  int flags = 0;
  int lock = 0;
  if (int error = DecodeOpenByte(open_byte, flags, lock)) {
    return Because(why, error, std::string(name), "invalid open mode");
  }
  return dos::kOk;
}

int PosixFiles::Probe(const Where& where, std::uint8_t open_byte) {
  int flags = 0;
  int lock = 0;
  if (int error = DecodeOpenByte(open_byte, flags, lock)) return error;
  const std::string& path = where.path;
  Why why;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return dos::FromErrno(errno, IoOp::kOpen);
  if (flags != O_RDONLY) {
    // Write access is only checked, never taken: opening for writing would
    // show up as a write-close to anyone watching the file.
    if (S_ISDIR(st.st_mode)) return dos::kAccessDenied;
    const int wanted = flags == O_RDWR ? (R_OK | W_OK) : W_OK;
    if (::faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS) != 0) {
      return dos::FromErrno(errno, IoOp::kOpen);
    }
    if (lock == 0) return dos::kOk;
  }
  // A read-only open is harmless and lets the sharing lock be tried too.
  const int fd = OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return flags == O_RDONLY ? dos::FromErrno(errno, IoOp::kOpen) : dos::kOk;
  PosixFile probe(fd, {});
  return TakeLock(fd, lock, path, why);
}

int PosixFiles::Open(const Where& where, std::string_view name, std::uint8_t open_byte,
                     std::unique_ptr<File>& file, EntryLook& look, Why& why) {
  int flags = 0;
  int lock = 0;
  if (int error = DecodeOpenByte(open_byte, flags, lock)) return error;
  const std::string& path = where.path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // The entry is there (it resolved), so a link leads nowhere.
    if (errno == ENOENT) return Because(why, dos::kFileNotFound, path, "broken symbolic link");
    return BecauseErrno(why, IoOp::kOpen, path);
  }
  const int fd = OpenPath(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return BecauseErrno(why, IoOp::kOpen, path);
  UniqueFd owner(fd);
  if (::fstat(fd, &st) != 0) return BecauseErrno(why, IoOp::kOpen, path);
  if (int error = ClearNonBlocking(fd, path, why)) return error;
  // Every file the program reads, it reads from start to end: read-ahead
  // may go wide. Only advice, so its result does not matter; a file of a
  // few read-ahead windows is not worth the call, the daily scratch file
  // among them.
  if (flags == O_RDONLY && S_ISREG(st.st_mode) && st.st_size >= kWideReadAhead) {
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  look = LookOf(st, run_user_);
  file = std::make_unique<PosixFile>(owner.release(), Label(name, path), S_ISDIR(st.st_mode));
  return dos::kOk;
}

int PosixFiles::Share(File& file, std::uint8_t open_byte, const Where& where, Why& why) {
  int flags = 0;
  int lock = 0;
  if (int error = DecodeOpenByte(open_byte, flags, lock)) return error;
  return TakeLock(static_cast<PosixFile&>(file).fd(), lock, where.path, why);
}

int PosixFiles::OpenToCreate(const Where& where, std::string_view name,
                             std::unique_ptr<File>& file, EntryLook& look, Why& why) {
  const std::string& path = where.path;
  const int fd = OpenPath(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return BecauseErrno(why, IoOp::kCreate, path);
  UniqueFd owner(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return BecauseErrno(why, IoOp::kCreate, path);
  look = LookOf(st, run_user_);
  file = std::make_unique<PosixFile>(owner.release(), Label(name, path));
  return dos::kOk;
}

int PosixFiles::Empty(File& file, const Where& where, Why& why) {
  const int fd = static_cast<PosixFile&>(file).fd();
  if (int error = ClearNonBlocking(fd, where.path, why)) return error;
  if (::ftruncate(fd, 0) != 0) return BecauseErrno(why, IoOp::kCreate, where.path);
  return dos::kOk;
}

int PosixFiles::CheckWritable(const Where& target, const EntryLook& /*look*/, Why& why) {
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return BecauseErrno(why, IoOp::kCreate, target.path);
  }
  return dos::kOk;
}

int PosixFiles::Remove(const Where& where, const EntryLook& /*look*/, IoOp op, Why& why) {
  if (::unlink(where.path.c_str()) != 0) return BecauseErrno(why, op, where.path);
  return dos::kOk;
}

bool PosixFiles::Pin(const Where& where, std::unique_ptr<Hold>& pin, FileId& id) {
  UniqueFd fd(::open(where.path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return false;
  id = IdOf(st);
  pin = std::make_unique<PosixHold>(fd.release());
  return true;
}

int PosixFiles::TestLock(const Where& where, EntryLook& opened, bool& refused, Why& why) {
  refused = false;
  const int fd =
      OpenPath(where.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return BecauseErrno(why, IoOp::kOpen, where.path);
  const UniqueFd owner(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return BecauseErrno(why, IoOp::kOpen, where.path);
  opened = LookOf(st, run_user_);
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  // A network file system locks a file opened to read only shared.
  if (result != 0 && errno == EBADF) {
    while ((result = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
  }
  if (result == 0) return dos::kOk;  // let go with the close
  if (errno == EWOULDBLOCK) {
    refused = true;
    return dos::kOk;
  }
  return BecauseErrno(why, IoOp::kOpen, where.path);
}

int PosixFiles::OpenToHold(const Where& where, std::unique_ptr<Hold>& holder, EntryLook& look,
                           Why& why) {
  const std::string& path = where.path;
  // Not truncated yet: it may be another run's file. Made for the run's
  // user alone: whoever may open it may lock it.
  const int fd =
      OpenPath(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return BecauseErrno(why, IoOp::kCreate, path);
  auto held = std::make_unique<PosixHold>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return BecauseErrno(why, IoOp::kCreate, path);
  look = LookOf(st, run_user_);
  holder = std::move(held);
  return dos::kOk;
}

int PosixFiles::LockAgainstOtherRuns(const Where& where, Hold& holder, bool wait, Why& why) {
  const auto& held = static_cast<PosixHold&>(holder);
  while (::flock(held.fd(), LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return Refused(why, dos::kSharingViolation, where.path, Refusal::kHeldByAnotherRun);
    }
    // A file system without such locks, or one (on a network) that locks
    // only files opened to write.
    return EntryFailed(why, IoOp::kCreate, where.path, {ENOLCK, EOPNOTSUPP, EBADF, EINVAL});
  }
  return dos::kOk;
}

int PosixFiles::OpenDirectoryToLock(const Where& target, std::unique_ptr<Hold>& lock, FileId& dir,
                                    Why& why) {
  std::string path;
  std::string base;
  SplitEntry(target.path, path, base);
  UniqueFd fd(OpenPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return BecauseErrno(why, IoOp::kCreate, path);
  dir = IdOf(st);
  lock = std::make_unique<PosixHold>(fd.release(), true);
  return dos::kOk;
}

void PosixFiles::EntriesBeside(const Where& target, std::vector<Where>& entries) {
  std::string path;
  std::string base;
  SplitEntry(target.path, path, base);
  std::unique_ptr<DIR, DirCloser> listing(::opendir(path.c_str()));
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({Join(path, name), std::string(name)});
  }
}

int PosixFiles::OwnerOf(const Where& where, Owner& owner, FileId& id, Why& why) {
  struct stat st {};
  if (::lstat(where.path.c_str(), &st) != 0) return BecauseErrno(why, IoOp::kOpen, where.path);
  owner = st.st_uid == run_user_ ? Owner::kRunUser : Owner::kOther;
  id = IdOf(st);
  return dos::kOk;
}

int PosixFiles::TakeHold(const Where& where, std::string_view name, Hold& holder,
                         std::unique_ptr<File>& file, EntryLook& opened, Why& why) {
  const std::string& path = where.path;
  const int fd = static_cast<PosixHold&>(holder).fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return BecauseErrno(why, IoOp::kCreate, path);
  opened = LookOf(st, run_user_);
  if (int error = ClearNonBlocking(fd, path, why)) return error;
  return DupFile(fd, Label(name, path), file, why);
}

std::uint64_t PosixFiles::ProcessId() const { return static_cast<std::uint64_t>(::getpid()); }

int PosixFiles::OpenDirectoryOf(const Where& target, std::unique_ptr<DirHandle>& dir,
                                EntryId& entry, Why& why) {
  std::string path;
  std::string base;
  SplitEntry(target.path, path, base);
  entry = {};
  if (base.empty() || base == "." || base == "..") return dos::kOk;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return BecauseErrno(why, IoOp::kCreate, path);
  dir = std::make_unique<PosixDir>(fd.release(), path);
  entry = {IdOf(st), base};
  return dos::kOk;
}

int PosixFiles::LookIn(DirHandle& dir, std::string_view name, EntryLook& look, Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  if (!LookAtEntry(in.fd, std::string(name), run_user_, look)) {
    return BecauseErrno(why, IoOp::kCreate, in.At(name));
  }
  return dos::kOk;
}

int PosixFiles::CreateIn(DirHandle& dir, std::string_view name, const Where& told,
                         std::unique_ptr<NewFile>& made, std::unique_ptr<File>& file, FileId& id,
                         Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  const std::string entry(name);
  int fd = -1;
  if (entry.empty()) {
    if (!unnamed_replacements_) {
      errno = EOPNOTSUPP;
      return EntryFailed(why, IoOp::kCreate, in.path, {EOPNOTSUPP});
    }
    fd = ::openat(in.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return EntryFailed(why, IoOp::kCreate, in.path, {EOPNOTSUPP, EISDIR, EINVAL});
  } else {
    fd = ::openat(in.fd, entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    if (fd < 0) return BecauseErrno(why, IoOp::kCreate, in.path);
  }
  auto held = std::make_unique<PosixNewFile>(fd, told.path);
  // The one made under a name goes again when the rest fails.
  const auto failed = [&](int error) {
    if (!entry.empty()) ::unlinkat(in.fd, entry.c_str(), 0);
    return error;
  };
  // Held, so that another run sweeping the directory sees it is no
  // leftover; only a sign, so a file system without locks does without.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(BecauseErrno(why, IoOp::kCreate, told.path));
  if (int error = DupFile(fd, Label(told.name, told.path), file, why)) return failed(error);
  id = IdOf(st);
  made = std::move(held);
  return dos::kOk;
}

int PosixFiles::ChangeOwner(NewFile& file, std::uint64_t user, std::uint64_t group, Why& why) {
  const auto& made = static_cast<PosixNewFile&>(file);
  const auto uid = user == kKeepOwner ? static_cast<uid_t>(-1) : static_cast<uid_t>(user);
  if (::fchown(made.fd, uid, static_cast<gid_t>(group)) != 0) {
    return EntryFailed(why, IoOp::kCreate, made.path, {ENOSYS, EOPNOTSUPP});
  }
  return dos::kOk;
}

int PosixFiles::ChangeMode(NewFile& file, std::uint32_t bits, Why& why) {
  const auto& made = static_cast<PosixNewFile&>(file);
  if (::fchmod(made.fd, static_cast<mode_t>(bits & 0777)) != 0) {
    return EntryFailed(why, IoOp::kCreate, made.path, {ENOSYS, EOPNOTSUPP});
  }
  return dos::kOk;
}

int PosixFiles::SyncFile(NewFile& file, Why& why) {
  const auto& made = static_cast<PosixNewFile&>(file);
  if (::fsync(made.fd) != 0) return BecauseErrno(why, IoOp::kWrite, made.path);
  return dos::kOk;
}

int PosixFiles::NameIn(DirHandle& dir, NewFile& file, std::string_view name, Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  const auto& made = static_cast<PosixNewFile&>(file);
  const std::string entry(name);
  const std::string proc = "/proc/self/fd/" + std::to_string(made.fd);
  int result = ::linkat(AT_FDCWD, proc.c_str(), in.fd, entry.c_str(), AT_SYMLINK_FOLLOW);
  // Without /proc, the descriptor itself (which may need privilege).
  if (result != 0 && errno == ENOENT) {
    result = ::linkat(made.fd, "", in.fd, entry.c_str(), AT_EMPTY_PATH);
  }
  if (result != 0) return BecauseErrno(why, IoOp::kCreate, in.At(name));
  return dos::kOk;
}

int PosixFiles::RenameIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  if (::renameat(in.fd, std::string(from).c_str(), in.fd, std::string(to).c_str()) != 0) {
    return BecauseErrno(why, IoOp::kCreate, in.At(from));
  }
  return dos::kOk;
}

int PosixFiles::SwapIn(DirHandle& dir, std::string_view a, std::string_view b, Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  if (::renameat2(in.fd, std::string(a).c_str(), in.fd, std::string(b).c_str(),
                  RENAME_EXCHANGE) != 0) {
    // No swapping on this file system, or kernel.
    return EntryFailed(why, IoOp::kCreate, in.At(a), {EINVAL, ENOSYS});
  }
  return dos::kOk;
}

int PosixFiles::ReplaceKeepingIn(DirHandle& dir, std::string_view from, std::string_view,
                                 std::string_view, Why& why) {
  // POSIX has no such call.
  errno = ENOSYS;
  return EntryFailed(why, IoOp::kCreate, static_cast<PosixDir&>(dir).At(from), {ENOSYS});
}

int PosixFiles::LinkIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  if (::linkat(in.fd, std::string(from).c_str(), in.fd, std::string(to).c_str(), 0) != 0) {
    // No hard links here (or none to another user's file).
    return EntryFailed(why, IoOp::kCreate, in.At(from), {EPERM, EOPNOTSUPP, EMLINK, ENOSYS});
  }
  return dos::kOk;
}

int PosixFiles::RemoveIn(DirHandle& dir, std::string_view name, const FileId& id, Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  const std::string entry(name);
  struct stat st {};
  if (::fstatat(in.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return BecauseErrno(why, IoOp::kRemove, in.At(name));
  }
  if (!(IdOf(st) == id)) {
    why = {in.At(name), {}, Refusal::kNone, Cause::kOtherFile};
    return dos::kAccessDenied;
  }
  if (::unlinkat(in.fd, entry.c_str(), 0) != 0) return BecauseErrno(why, IoOp::kRemove, in.At(name));
  return dos::kOk;
}

int PosixFiles::SyncDirectory(DirHandle& dir, Why& why) {
  const auto& in = static_cast<PosixDir&>(dir);
  if (::fsync(in.fd) != 0) return BecauseErrno(why, IoOp::kWrite, in.path);
  return dos::kOk;
}

}  // namespace kelbry
