#include "platform/win32/win32_files.h"

#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/win32/win32_error.h"

namespace kelbry {

// What a failed read, write or close of an open file tells the run.
struct Win32FileLabel {
  std::shared_ptr<FailureRecord> record;
  std::string name;
  std::string path;

  int Fail(int error, std::string_view reason = {}) const {
    if (record) {
      *record = FileFailure{name, path, reason.empty() ? dos::Reason(error) : std::string(reason)};
    }
    return error;
  }
  int FailLast(dos::IoOp op) const { return Fail(dos::FromWin32(::GetLastError(), op)); }
};

namespace {

using dos::IoOp;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring WideName(std::string_view name) {
  const std::u16string wide = DosNameToUtf16(name);
  return std::wstring(wide.begin(), wide.end());
}

int LastError(IoOp op) { return dos::FromWin32(::GetLastError(), op); }

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// What a name leads to, looked at through a handle that neither reads nor
// writes, so no other program's sharing stands in the way.
struct Seen {
  bool exists = false;
  DWORD attributes = 0;
  bool disk = true;
  FileId id{};
  DWORD names = 0;
  bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

int Describe(HANDLE handle, Seen& look) {
  look.exists = true;
  look.disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (!look.disk) return dos::kOk;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return LastError(IoOp::kOpen);
  look.attributes = info.dwFileAttributes;
  look.names = info.nNumberOfLinks;
  // The 128-bit ID where the file system has one (ReFS), else the index.
  FILE_ID_INFO id_info{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id_info, sizeof id_info)) {
    look.id.volume = id_info.VolumeSerialNumber;
    std::memcpy(&look.id.low, id_info.FileId.Identifier, 8);
    std::memcpy(&look.id.high, id_info.FileId.Identifier + 8, 8);
  } else {
    look.id.volume = info.dwVolumeSerialNumber;
    look.id.low = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    look.id.high = 0;
  }
  return dos::kOk;
}

// Looks at the file `path` leads to, or with `entry_itself` at the entry,
// a link included. A missing name is no error: `look.exists` is false.
int LookAt(const std::wstring& path, bool entry_itself, Seen& look, UniqueHandle* keep = nullptr) {
  look = Seen{};
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (entry_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  UniqueHandle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return dos::kOk;
    return dos::FromWin32(error, IoOp::kOpen);
  }
  if (int error = Describe(handle.get(), look)) return error;
  if (keep != nullptr) keep->reset(handle.release());
  return dos::kOk;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// The path of the open file itself, links resolved; empty when Windows
// cannot say.
std::wstring FinalPath(HANDLE handle) {
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  const DWORD size = ::GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), size, flags);
  if (length == 0 || length >= size) return {};
  path.resize(length);
  return path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the file open on `handle` is the entry `path` names itself, not
// a file a link leads to. A link Windows shows as one (a reparse point) is
// looked at by the caller; this catches the others: wine shows a POSIX
// link as the file it leads to, and deleting or emptying it through that
// name would reach the file. When Windows cannot say, it is taken as the
// entry itself.
bool IsOwnEntry(HANDLE handle, const std::wstring& path) {
  const std::wstring full = FullPath(path);
  const std::size_t slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return true;
  const std::wstring file = FinalPath(handle);
  UniqueHandle dir(::CreateFileW(full.substr(0, slash + 1).c_str(), FILE_READ_ATTRIBUTES,
                                 kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr));
  if (file.empty() || !dir.valid()) return true;
  std::wstring expected = FinalPath(dir.get());
  if (expected.empty()) return true;
  if (expected.back() != L'\\') expected += L'\\';
  return SamePath(file, expected + full.substr(slash + 1));
}

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, Win32FileLabel label, bool directory = false)
      : handle_(handle), label_(std::move(label)), directory_(directory) {}
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return label_.Fail(dos::kInvalidHandle);
    // As a POSIX read of a directory fails.
    if (directory_) return label_.Fail(dos::kAccessDenied, "is a directory");
    while (got < count) {
      const std::size_t want = count - got;
      const DWORD chunk = want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want);
      DWORD n = 0;
      if (!::ReadFile(handle_, buffer + got, chunk, &n, nullptr)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        return label_.FailLast(IoOp::kRead);
      }
      if (n == 0) break;
      got += n;
    }
    return dos::kOk;
  }

  int Write(std::string_view data) override {
    if (handle_ == INVALID_HANDLE_VALUE) return label_.Fail(dos::kInvalidHandle);
    if (directory_) return label_.Fail(dos::kAccessDenied, "is a directory");
    while (!data.empty()) {
      const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
      DWORD n = 0;
      if (!::WriteFile(handle_, data.data(), chunk, &n, nullptr)) {
        return label_.FailLast(IoOp::kWrite);
      }
      if (n == 0) return label_.Fail(dos::kDiskWriteError);
      data.remove_prefix(n);
    }
    return dos::kOk;
  }

  int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) override {
    if (handle_ == INVALID_HANDLE_VALUE) return label_.Fail(dos::kInvalidHandle);
    if (directory_) {
      position = 0;
      return dos::kOk;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    if (!::SetFilePointerEx(handle_, distance, &result,
                            from == SeekFrom::kStart ? FILE_BEGIN : FILE_END)) {
      return label_.FailLast(IoOp::kSeek);
    }
    position = result.QuadPart;
    return dos::kOk;
  }

  int Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return label_.Fail(dos::kInvalidHandle);
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return label_.FailLast(IoOp::kClose);
    return dos::kOk;
  }

  bool IsDirectory() const override { return directory_; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  Win32FileLabel label_;
  bool directory_;
};

// Opens an existing regular file, or to read a directory; `look` tells
// what it is (a pipe, a console or another device too).
int OpenExisting(const std::wstring& path, const Win32Access& access, UniqueHandle& handle,
                 Seen& look) {
  // Only a handle that reads may be a directory's; a directory opened to
  // write is refused as on POSIX.
  const DWORD flags = access.desired == GENERIC_READ ? FILE_FLAG_BACKUP_SEMANTICS : 0;
  handle.reset(::CreateFileW(path.c_str(), access.desired, access.share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | flags, nullptr));
  if (!handle.valid()) return LastError(IoOp::kOpen);
  return Describe(handle.get(), look);
}

// Empties a file through a handle that writes.
int Truncate(HANDLE handle) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
    return LastError(IoOp::kCreate);
  }
  return dos::kOk;
}

std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A directory named by its path, ending with its separator: Windows moves
// entries by name.
class Win32Dir final : public DirHandle {
 public:
  explicit Win32Dir(std::wstring dir) : path(std::move(dir)) {}
  std::wstring At(std::string_view name) const;
  const std::wstring path;
};

// A new file's handle, kept for the flush at commit.
class Win32NewFile final : public NewFile {
 public:
  Win32NewFile(HANDLE own, std::wstring shown) : handle(own), path(std::move(shown)) {}
  UniqueHandle handle;
  const std::wstring path;
};

}  // namespace

int Win32AccessOf(std::uint8_t open_byte, Win32Access& access) {
  const bool reads = (open_byte & 0x07) == kAccessRead;
  switch (open_byte & 0x07) {
    case kAccessRead:
      access.desired = GENERIC_READ;
      break;
    case kAccessWrite:
      access.desired = GENERIC_WRITE;
      break;
    case kAccessReadWrite:
      access.desired = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      return dos::kInvalidAccessCode;
  }
  switch (open_byte & 0x70) {
    case kShareCompatibility:
      access.share = reads ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
      break;
    case kShareDenyAll:
      access.share = 0;
      break;
    case kShareDenyWrite:
      access.share = FILE_SHARE_READ;
      break;
    case 0x30:
      access.share = FILE_SHARE_WRITE;
      break;  // deny read
    case kShareDenyNone:
      access.share = kShareAll;
      break;
    default:
      return dos::kInvalidAccessCode;
  }
  return dos::kOk;
}

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        size);
  return wide;
}

// What Windows showed, in the adapter's terms; `entry_itself` when the
// look did not follow a link.
EntryLook LookOf(const Seen& seen, bool entry_itself) {
  EntryLook look;
  if (!seen.exists) return look;
  look.id = seen.id;
  look.names = seen.names;
  look.system_bits = seen.attributes;
  if (!seen.disk) {
    look.kind = EntryKind::kOther;
    look.what = "not a disk file";
  } else if (entry_itself && seen.IsLink()) {
    look.kind = EntryKind::kLink;
  } else if (seen.IsDirectory()) {
    look.kind = EntryKind::kDirectory;
    look.what = "is a directory";
  } else {
    look.kind = EntryKind::kFile;
  }
  return look;
}

// The entry at the full path `full`: its directory's identity and its name
// as spelled.
bool EntryAt(const std::wstring& full, EntryId& entry) {
  const std::wstring dir = DirectoryOf(full);
  if (dir.empty() || dir.size() == full.size()) return false;
  Seen seen;
  if (LookAt(dir, false, seen) != dos::kOk || !seen.exists) return false;
  entry = {seen.id, Utf8(full.substr(dir.size()))};
  return true;
}

std::wstring PathOf(const Where& where) { return Wide(where.path); }

// The kind of failure a Windows error tells.
Cause CauseOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Cause::kMissing;
    case ERROR_DELETE_PENDING: return Cause::kDeletePending;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED: return Cause::kInUse;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return Cause::kUnsupported;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Cause::kExists;
    default: return Cause::kOther;
  }
}

}  // namespace

int Win32Files::Fail(int error, const Where& where, Why& why, std::string_view reason) {
  why.path = ShowName(where.name);
  why.reason = reason.empty() ? dos::Reason(error) : std::string(reason);
  // A drive that is not there says so, as on every system.
  if ((error == dos::kPathNotFound || error == dos::kFileNotFound) && reason.empty() &&
      HasDrivePrefix(where.name)) {
    const wchar_t root[] = {static_cast<wchar_t>(static_cast<unsigned char>(where.name[0])), L':',
                            L'\\', L'\0'};
    if (::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) why.reason = kDriveNotLinked;
  }
  return error;
}

int Win32Files::Refused(int error, const Where& where, Why& why, Refusal refusal) {
  why = {ShowName(where.name), {}, refusal};
  return error;
}

int Win32Files::FailLast(dos::IoOp op, const Where& where, Why& why) {
  const DWORD error = ::GetLastError();
  const int code = Fail(dos::FromWin32(error, op), where, why);
  why.cause = CauseOf(error);
  return code;
}

Win32FileLabel Win32Files::LabelOf(std::string_view name) {
  return {record(), std::string(name), ShowName(name)};
}

std::string Win32Files::ShowName(std::string_view name) {
  if (CheckDosName(name) != dos::kOk) return std::string(name);
  return Utf8(FullPath(WideName(name)));
}

int Win32Files::Resolve(std::string_view name, bool creating, Where& where, Why& why) {
  where = {{}, std::string(name), creating};
  if (int error = CheckDosName(name)) return Fail(error, where, why, "not a name DOS had");
  where.path = Utf8(WideName(name));
  return dos::kOk;
}

int Win32Files::Follow(const Where& where, Where& target, EntryLook& look,
                       std::vector<LinkHop>& hops, Why& why) {
  hops.clear();  // Windows follows links itself
  const std::wstring path = PathOf(where);
  Seen seen;
  UniqueHandle existing;
  if (int error = LookAt(path, false, seen, &existing)) {
    return Fail(error == dos::kFileNotFound ? dos::kPathNotFound : error, where, why);
  }
  look = LookOf(seen, false);
  // Beside the file itself, so a link to it stays a link.
  std::wstring final_path = seen.exists && seen.disk ? FinalPath(existing.get()) : std::wstring();
  if (final_path.empty()) final_path = FullPath(path);
  target = {Utf8(final_path), where.name, where.creating};
  return dos::kOk;
}

int Win32Files::Look(const Where& where, bool follow, dos::IoOp /*op*/, EntryLook& look,
                     Why& why) {
  const std::wstring path = PathOf(where);
  Seen seen;
  UniqueHandle entry;
  if (int error = LookAt(path, !follow, seen, follow ? nullptr : &entry)) {
    return Fail(where.creating && error == dos::kFileNotFound ? dos::kPathNotFound : error, where,
                why);
  }
  look = LookOf(seen, !follow);
  // A link Windows does not show as one cannot be taken away without
  // reaching what it leads to.
  if (!follow && seen.exists && !seen.IsLink() && !IsOwnEntry(entry.get(), path)) {
    look.leads_elsewhere = true;
  }
  return dos::kOk;
}

bool Win32Files::EntryOf(const Where& where, EntryId& entry) {
  return EntryAt(FullPath(PathOf(where)), entry);
}

int Win32Files::CheckOpenByte(std::string_view name, std::uint8_t open_byte, Why& why) {
  Win32Access access;
  if (int error = Win32AccessOf(open_byte, access)) {
    return Fail(error, Where{{}, std::string(name), false}, why, "invalid open mode");
  }
  return dos::kOk;
}

int Win32Files::Probe(const Where& where, std::uint8_t open_byte) {
  Win32Access access;
  if (int error = Win32AccessOf(open_byte, access)) return error;
  if (int error = CheckDosName(where.name)) return error;
  // Opened with the access asked for, as only that meets other handles'
  // sharing; nothing is written.
  UniqueHandle handle;
  Seen seen;
  return OpenExisting(PathOf(where), access, handle, seen);
}

int Win32Files::Open(const Where& where, std::string_view name, std::uint8_t open_byte,
                     std::unique_ptr<File>& file, EntryLook& look, Why& why) {
  Win32Access access;
  if (int error = Win32AccessOf(open_byte, access)) return Fail(error, where, why);
  UniqueHandle handle;
  Seen seen;
  if (int error = OpenExisting(PathOf(where), access, handle, seen)) {
    return Fail(error, where, why);
  }
  look = LookOf(seen, false);
  file = std::make_unique<Win32File>(handle.release(), LabelOf(name), seen.IsDirectory());
  return dos::kOk;
}

int Win32Files::OpenToCreate(const Where& where, std::string_view name,
                             std::unique_ptr<File>& file, EntryLook& look, Why& why) {
  // DOS's create opens read-write in compatibility mode. Not emptied by the
  // open: only once it is known to be a file we may write.
  UniqueHandle handle(::CreateFileW(PathOf(where).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  if (!handle.valid()) return FailLast(IoOp::kCreate, where, why);
  Seen seen;
  if (int error = Describe(handle.get(), seen)) return Fail(error, where, why);
  look = LookOf(seen, false);
  file = std::make_unique<Win32File>(handle.release(), LabelOf(name));
  return dos::kOk;
}

int Win32Files::Empty(File& file, const Where& where, Why& why) {
  if (int error = Truncate(static_cast<Win32File&>(file).handle())) return Fail(error, where, why);
  return dos::kOk;
}

int Win32Files::CheckWritable(const Where& target, const EntryLook& look, Why& why) {
  if ((look.system_bits & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail(dos::kAccessDenied, target, why, "read-only");
  }
  return dos::kOk;
}

int Win32Files::Remove(const Where& where, const EntryLook& /*look*/, IoOp op, Why& why) {
  if (!::DeleteFileW(PathOf(where).c_str())) return FailLast(op, where, why);
  return dos::kOk;
}

bool Win32Files::Pin(const Where& where, std::unique_ptr<Hold>& /*pin*/, FileId& id) {
  Seen seen;
  if (LookAt(PathOf(where), false, seen) != dos::kOk || !seen.exists || !seen.disk) return false;
  id = seen.id;
  return true;
}

namespace {

// An output directory's lock: a named mutex of the machine, named by the
// directory's identity. Windows locks no directory; a mutex adds nothing
// beside the listings and is let go when its process ends, however.
class Win32DirectoryLock final : public Hold {
 public:
  explicit Win32DirectoryLock(HANDLE mutex) : mutex_(mutex) {}
  Win32DirectoryLock(const Win32DirectoryLock&) = delete;
  Win32DirectoryLock& operator=(const Win32DirectoryLock&) = delete;
  ~Win32DirectoryLock() override {
    if (owned) ::ReleaseMutex(mutex_.get());
  }
  HANDLE get() const { return mutex_.get(); }
  bool owned = false;

 private:
  UniqueHandle mutex_;
};

}  // namespace

namespace {

// A handle held for the run: the scratch file's lock.
class Win32Hold final : public Hold {
 public:
  explicit Win32Hold(HANDLE handle) : handle_(handle) {}
  HANDLE get() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
};

}  // namespace

int Win32Files::OpenToHold(const Where& where, std::unique_ptr<Hold>& holder, EntryLook& look,
                           Why& why) {
  const std::wstring path = PathOf(where);
  // The holding handle only reads, and shares everything, so the run's own
  // opens of the file are not hindered; it is not emptied yet: it may be
  // another run's file.
  UniqueHandle handle(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!handle.valid()) return FailLast(IoOp::kCreate, where, why);
  Seen seen;
  if (int error = Describe(handle.get(), seen)) return Fail(error, where, why);
  look = LookOf(seen, true);
  look.leads_elsewhere = look.kind == EntryKind::kFile && !IsOwnEntry(handle.get(), path);
  holder = std::make_unique<Win32Hold>(handle.release());
  return dos::kOk;
}

int Win32Files::LockAgainstOtherRuns(const Where& where, Hold& holder, bool wait, Why& why) {
  if (auto* directory = dynamic_cast<Win32DirectoryLock*>(&holder)) {
    const DWORD waited = ::WaitForSingleObject(directory->get(), wait ? INFINITE : 0);
    // An abandoned one was held by a run that ended without letting go.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      directory->owned = true;
      return dos::kOk;
    }
    if (waited == WAIT_TIMEOUT) {
      return Refused(dos::kSharingViolation, where, why, Refusal::kHeldByAnotherRun);
    }
    return FailLast(IoOp::kCreate, where, why);
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kHeldLockOffset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(kHeldLockOffset >> 32);
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!::LockFileEx(static_cast<Win32Hold&>(holder).get(), flags, 0, 1, 0, &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return Refused(dos::kSharingViolation, where, why, Refusal::kHeldByAnotherRun);
    }
    ::SetLastError(error);
    return FailLast(IoOp::kCreate, where, why);
  }
  return dos::kOk;
}

int Win32Files::TestLock(const Where& where, EntryLook& opened, bool& refused, Why& why) {
  refused = false;
  UniqueHandle handle(::CreateFileW(PathOf(where).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return FailLast(IoOp::kOpen, where, why);
  Seen seen;
  if (int error = Describe(handle.get(), seen)) return Fail(error, where, why);
  opened = LookOf(seen, true);
  OVERLAPPED at{};
  if (::LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &at)) {
    ::UnlockFileEx(handle.get(), 0, MAXDWORD, MAXDWORD, &at);
    return dos::kOk;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    refused = true;
    return dos::kOk;
  }
  return FailLast(IoOp::kOpen, where, why);
}

int Win32Files::TakeHold(const Where& where, std::string_view name, Hold& /*holder*/,
                         std::unique_ptr<File>& file, EntryLook& opened, Why& why) {
  UniqueHandle writer(::CreateFileW(PathOf(where).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!writer.valid()) return FailLast(IoOp::kCreate, where, why);
  Seen written;
  if (int error = Describe(writer.get(), written)) return Fail(error, where, why);
  opened = LookOf(written, true);
  file = std::make_unique<Win32File>(writer.release(), LabelOf(name));
  return dos::kOk;
}

namespace {

// A move or delete at `target` that Windows refused with `error`, told of
// `shown`: access denied for what the file at `target` is, or else for a
// handle of another program that shares no delete.
int Denied(DWORD error, dos::IoOp op, const std::wstring& target, const std::wstring& shown,
            Why& why) {
  const int code = dos::FromWin32(error, op);
  why = {Utf8(shown), dos::Reason(code), Refusal::kNone, CauseOf(error)};
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      why.reason = "is a directory";
    } else if (attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      why.reason = "read-only";
    } else {
      why.cause = Cause::kInUse;
    }
  }
  return code;
}

// What Windows does not do (an unnamed file, a swap, a POSIX owner): the
// rules then take another way or do without.
int Unsupported(const std::wstring& path, Why& why) {
  why = {Utf8(path), "not supported by the file system", Refusal::kNone, Cause::kUnsupported};
  return dos::kAccessDenied;
}

}  // namespace

std::wstring Win32Dir::At(std::string_view name) const {
  return path + Wide(std::string(name));
}

std::uint64_t Win32Files::ProcessId() const { return ::GetCurrentProcessId(); }

int Win32Files::OpenDirectoryOf(const Where& target, std::unique_ptr<DirHandle>& dir,
                                EntryId& entry, Why& /*why*/) {
  const std::wstring path = PathOf(target);
  const std::wstring directory = DirectoryOf(path);
  entry = {};
  if (directory.empty() || directory.size() == path.size()) return dos::kOk;
  // A directory that cannot be looked at fails the create that follows.
  if (!EntryAt(path, entry)) entry = {{}, Utf8(path.substr(directory.size()))};
  dir = std::make_unique<Win32Dir>(directory);
  return dos::kOk;
}

int Win32Files::LookIn(DirHandle& dir, std::string_view name, EntryLook& look, Why& why) {
  const std::wstring path = static_cast<Win32Dir&>(dir).At(name);
  Seen seen;
  if (int error = LookAt(path, false, seen)) {
    why = {Utf8(path), dos::Reason(error)};
    return error;
  }
  look = LookOf(seen, false);
  return dos::kOk;
}

int Win32Files::CreateIn(DirHandle& dir, std::string_view name, const Where& told,
                         std::unique_ptr<NewFile>& made, std::unique_ptr<File>& file, FileId& id,
                         Why& why) {
  const Where where{{}, told.name, true};
  const std::wstring path = static_cast<Win32Dir&>(dir).At(name);
  // Windows has no unnamed files.
  if (name.empty()) return Unsupported(path, why);
  UniqueHandle handle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return FailLast(IoOp::kCreate, where, why);
  Seen seen;
  HANDLE own = INVALID_HANDLE_VALUE;
  int error = Describe(handle.get(), seen);
  if (error == dos::kOk &&
      !::DuplicateHandle(::GetCurrentProcess(), handle.get(), ::GetCurrentProcess(), &own, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    error = LastError(IoOp::kCreate);
  }
  if (error != dos::kOk) {
    handle.reset();
    ::DeleteFileW(path.c_str());
    return Fail(error, where, why);
  }
  id = seen.id;
  made = std::make_unique<Win32NewFile>(own, Wide(told.path));
  file = std::make_unique<Win32File>(handle.release(), LabelOf(told.name));
  return dos::kOk;
}

// A new file takes its directory's inherited permissions; Windows keeps no
// POSIX owner or mode to give it.
int Win32Files::ChangeOwner(NewFile& file, std::uint64_t /*user*/, std::uint64_t /*group*/,
                            Why& why) {
  return Unsupported(static_cast<Win32NewFile&>(file).path, why);
}

int Win32Files::ChangeMode(NewFile& file, std::uint32_t /*bits*/, Why& why) {
  return Unsupported(static_cast<Win32NewFile&>(file).path, why);
}

int Win32Files::SyncFile(NewFile& file, Why& why) {
  auto& made = static_cast<Win32NewFile&>(file);
  if (!made.handle.valid()) return dos::kOk;  // flushed and closed before
  if (!::FlushFileBuffers(made.handle.get())) {
    const int error = LastError(IoOp::kWrite);
    why = {Utf8(made.path), dos::Reason(error)};
    return error;
  }
  // Closed, as the writers' handles are by now: a file still open could
  // not be renamed. A stop is only noted while the commit runs (the
  // console handler runs on a thread of its own), so nothing ends the run
  // between the placings.
  made.handle.reset();
  return dos::kOk;
}

int Win32Files::NameIn(DirHandle& dir, NewFile& /*file*/, std::string_view name, Why& why) {
  return Unsupported(static_cast<Win32Dir&>(dir).At(name), why);
}

int Win32Files::RenameIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) {
  const auto& in = static_cast<Win32Dir&>(dir);
  const std::wstring source = in.At(from);
  const std::wstring dest = in.At(to);
  if (!::MoveFileExW(source.c_str(), dest.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Denied(::GetLastError(), IoOp::kCreate, dest, source, why);
  }
  return dos::kOk;
}

int Win32Files::SwapIn(DirHandle& dir, std::string_view a, std::string_view /*b*/, Why& why) {
  return Unsupported(static_cast<Win32Dir&>(dir).At(a), why);
}

int Win32Files::ReplaceKeepingIn(DirHandle& dir, std::string_view from, std::string_view to,
                                 std::string_view aside, Why& why) {
  const auto& in = static_cast<Win32Dir&>(dir);
  const std::wstring dest = in.At(to);
  if (!::ReplaceFileW(dest.c_str(), in.At(from).c_str(), in.At(aside).c_str(),
                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return Denied(::GetLastError(), IoOp::kCreate, dest, dest, why);
  }
  return dos::kOk;
}

int Win32Files::LinkIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) {
  const auto& in = static_cast<Win32Dir&>(dir);
  const std::wstring source = in.At(from);
  if (!::CreateHardLinkW(in.At(to).c_str(), source.c_str(), nullptr)) {
    return Denied(::GetLastError(), IoOp::kCreate, source, source, why);
  }
  return dos::kOk;
}

int Win32Files::RemoveIn(DirHandle& dir, std::string_view name, const FileId& id, Why& why) {
  const std::wstring path = static_cast<Win32Dir&>(dir).At(name);
  // Removed through the handle its identity is read from.
  UniqueHandle handle(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!handle.valid()) return Denied(::GetLastError(), IoOp::kRemove, path, path, why);
  Seen seen;
  if (int error = Describe(handle.get(), seen)) {
    why = {Utf8(path), dos::Reason(error)};
    return error;
  }
  if (!(seen.id == id)) {
    why = {Utf8(path), {}, Refusal::kNone, Cause::kOtherFile};
    return dos::kAccessDenied;
  }
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &gone, sizeof gone)) {
    return Denied(::GetLastError(), IoOp::kRemove, path, path, why);
  }
  return dos::kOk;
}

int Win32Files::OpenDirectoryToLock(const Where& target, std::unique_ptr<Hold>& lock,
                                    FileId& dir, Why& why) {
  const std::wstring path = PathOf(target);
  const std::wstring directory = DirectoryOf(path);
  Seen seen;
  if (directory.empty() || LookAt(directory, false, seen) != dos::kOk || !seen.exists) {
    why = {ShowName(target.name), {}, Refusal::kNone, Cause::kMissing};
    return dos::kAccessDenied;
  }
  dir = seen.id;
  wchar_t name[96];
  // Of every session, so that a service's run and a user's exclude each
  // other.
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\kelbry-dir-%llx-%llx-%llx",
                static_cast<unsigned long long>(dir.volume),
                static_cast<unsigned long long>(dir.low),
                static_cast<unsigned long long>(dir.high));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) {
    // Without the right to the global namespace, the session's own.
    std::wstring local = name;
    local.replace(0, 6, L"Local");
    mutex = ::CreateMutexW(nullptr, FALSE, local.c_str());
  }
  if (mutex == nullptr) return FailLast(IoOp::kCreate, target, why);
  lock = std::make_unique<Win32DirectoryLock>(mutex);
  return dos::kOk;
}

void Win32Files::EntriesBeside(const Where& target, std::vector<Where>& entries) {
  const std::wstring directory = DirectoryOf(PathOf(target));
  if (directory.empty()) return;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW((directory + L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({Utf8(directory + name), Utf8(name)});
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

int Win32Files::OwnerOf(const Where& where, Owner& owner, FileId& id, Why& why) {
  // One handle for the identity and the owner, so both are of one file.
  UniqueHandle handle(::CreateFileW(PathOf(where).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                    kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!handle.valid()) return FailLast(IoOp::kOpen, where, why);
  Seen seen;
  if (int error = Describe(handle.get(), seen)) return Fail(error, where, why);
  id = seen.id;
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD error =
          ::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid,
                            nullptr, nullptr, nullptr, &descriptor);
      error != ERROR_SUCCESS) {
    ::SetLastError(error);
    return FailLast(IoOp::kOpen, where, why);
  }
  owner = sid == nullptr ? Owner::kNone : Owner::kOther;
  HANDLE token = nullptr;
  if (sid != nullptr && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    alignas(TOKEN_USER) unsigned char user[256];
    DWORD size = 0;
    // The user itself by its SID: wine's membership test knows groups only.
    if (::GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
        ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid)) {
      owner = Owner::kRunUser;
    }
    ::CloseHandle(token);
  }
  BOOL member = FALSE;
  if (owner == Owner::kOther && ::CheckTokenMembership(nullptr, sid, &member) && member) {
    owner = Owner::kRunUsersGroup;
  }
  ::LocalFree(descriptor);
  return dos::kOk;
}

}  // namespace kelbry
