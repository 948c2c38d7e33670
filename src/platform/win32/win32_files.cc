#include "platform/win32/win32_files.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/stop_signal.h"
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
using FileId = Win32FileSystem::FileId;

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
struct Look {
  bool exists = false;
  DWORD attributes = 0;
  bool disk = true;
  FileId id{};
  bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

int Describe(HANDLE handle, Look& look) {
  look.exists = true;
  look.disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (!look.disk) return dos::kOk;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return LastError(IoOp::kOpen);
  look.attributes = info.dwFileAttributes;
  // The 128-bit ID where the file system has one (ReFS), else the index.
  FILE_ID_INFO id_info{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id_info, sizeof id_info)) {
    look.id.volume = id_info.VolumeSerialNumber;
    std::memcpy(&look.id.id_low, id_info.FileId.Identifier, 8);
    std::memcpy(&look.id.id_high, id_info.FileId.Identifier + 8, 8);
  } else {
    look.id.volume = info.dwVolumeSerialNumber;
    look.id.id_low = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    look.id.id_high = 0;
  }
  return dos::kOk;
}

// Looks at the file `path` leads to, or with `entry_itself` at the entry,
// a link included. A missing name is no error: `look.exists` is false.
int LookAt(const std::wstring& path, bool entry_itself, Look& look, UniqueHandle* keep = nullptr) {
  look = Look{};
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

std::wstring TemporaryName() {
  // ASCII only: each byte is its own UTF-16 unit.
  const std::string name = NextTemporaryName(::GetCurrentProcessId(), ::GetTickCount64());
  return std::wstring(name.begin(), name.end());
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

 private:
  HANDLE handle_;
  Win32FileLabel label_;
  bool directory_;
};

// Opens an existing regular file, or to read a directory. A pipe, a
// console or another device behind the name is closed again unread and
// counts as missing.
int OpenExisting(const std::wstring& path, const Win32Access& access, UniqueHandle& handle,
                 Look& look) {
  // Only a handle that reads may be a directory's; a directory opened to
  // write is refused as on POSIX.
  const DWORD flags = access.desired == GENERIC_READ ? FILE_FLAG_BACKUP_SEMANTICS : 0;
  handle.reset(::CreateFileW(path.c_str(), access.desired, access.share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | flags, nullptr));
  if (!handle.valid()) return LastError(IoOp::kOpen);
  if (int error = Describe(handle.get(), look)) return error;
  if (!look.disk) {
    handle.reset();
    return dos::kFileNotFound;
  }
  return dos::kOk;
}

// Empties a file through a handle that writes.
int Truncate(HANDLE handle) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
    return LastError(IoOp::kCreate);
  }
  return dos::kOk;
}

// Puts `from` at `to`, trying again for a while: a program may hold `to`
// for a moment.
bool MoveBack(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    ::Sleep(50);
  }
  return false;
}

bool DeleteWithRetry(const std::wstring& path) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    ::Sleep(50);
  }
  return false;
}

// A new file beside the target, under its "." name until it is put in
// place.
class Win32Replacement final : public Replacement {
 public:
  Win32Replacement(std::string dos, std::wstring target, std::wstring temp_path, HANDLE own)
      : name(std::move(dos)), final_path(std::move(target)), temp(std::move(temp_path)),
        handle(own) {}
  Win32Replacement(const Win32Replacement&) = delete;
  Win32Replacement& operator=(const Win32Replacement&) = delete;
  ~Win32Replacement() override {
    handle.reset();
    if (!placed) ::DeleteFileW(temp.c_str());
  }

  const std::string name;  // the DOS name it replaces
  const std::wstring final_path;
  const std::wstring temp;
  UniqueHandle handle;  // kept for the flush at commit
  std::wstring backup;  // the old file's name while the commit runs
  bool placed = false;
};

std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Puts one replacement in place, keeping the old file under a backup
// name; the final name keeps its old file when this fails.
DWORD Place(Win32Replacement& replacement) {
  replacement.backup = DirectoryOf(replacement.final_path) + TemporaryName();
  if (::ReplaceFileW(replacement.final_path.c_str(), replacement.temp.c_str(),
                     replacement.backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
    return ERROR_SUCCESS;
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file went to the backup name and the new one stayed where
    // it was: the old one goes back.
    MoveBack(replacement.backup, replacement.final_path);
  }
  replacement.backup.clear();
  if (error != ERROR_FILE_NOT_FOUND) return error;
  // No old file to replace.
  if (::MoveFileExW(replacement.temp.c_str(), replacement.final_path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ERROR_SUCCESS;
  }
  return ::GetLastError();
}

// Undoes Place: the old file back from its backup, or the new file gone
// where there was none. A backup that cannot go back stays, under its
// own name, rather than being lost.
void PutBack(Win32Replacement& replacement) {
  if (replacement.backup.empty()) {
    DeleteWithRetry(replacement.final_path);
  } else {
    MoveBack(replacement.backup, replacement.final_path);
  }
  replacement.backup.clear();
}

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

Win32FileSystem::~Win32FileSystem() {
  for (const Held& held : held_) ::CloseHandle(held.handle);
}

bool Win32FileSystem::IsHostFile(const FileId& id) const {
  for (const FileId& host : host_files_) {
    if (host == id) return true;
  }
  return false;
}

bool Win32FileSystem::IsHostName(const std::wstring& full_path) const {
  for (const std::wstring& name : host_names_) {
    if (SamePath(name, full_path)) return true;
  }
  return false;
}

bool Win32FileSystem::IsHeld(const FileId& id) const {
  for (const Held& held : held_) {
    if (held.id == id) return true;
  }
  return false;
}

std::string Win32FileSystem::DoShowPath(std::string_view name) {
  if (CheckDosName(name) != dos::kOk) return std::string(name);
  return Utf8(FullPath(WideName(name)));
}

int Win32FileSystem::Refuse(int error, std::string_view reason) {
  reason_ = reason;
  return error;
}

int Win32FileSystem::Noted(std::string_view name, int error) {
  if (error != dos::kOk) {
    NoteFailure(DoShowPath(name), reason_.empty() ? dos::Reason(error) : reason_);
  }
  reason_.clear();
  return error;
}

int Win32FileSystem::CheckName(std::string_view name) {
  if (int error = CheckDosName(name)) return Refuse(error, "not a name DOS had");
  return dos::kOk;
}

Win32FileLabel Win32FileSystem::LabelOf(std::string_view name) {
  return {failure_record(), std::string(name), DoShowPath(name)};
}

int Win32FileSystem::DoOpen(std::string_view name, std::uint8_t open_byte,
                            std::unique_ptr<File>& file) {
  return Noted(name, OpenIn(name, open_byte, file));
}

int Win32FileSystem::OpenIn(std::string_view name, std::uint8_t open_byte,
                            std::unique_ptr<File>& file) {
  Win32Access access;
  if (int error = Win32AccessOf(open_byte, access)) return Refuse(error, "invalid open mode");
  if (int error = CheckName(name)) return error;
  const std::wstring path = WideName(name);
  const bool writes = access.desired != GENERIC_READ;
  Look look;
  if (writes) {
    // Looked at first, so that a host file is never even opened to write.
    if (int error = LookAt(path, false, look)) return error;
    if (look.exists && IsHostFile(look.id)) {
      return Refuse(dos::kAccessDenied, reason::kHostFile);
    }
  }
  UniqueHandle handle;
  if (int error = OpenExisting(path, access, handle, look)) return error;
  if (writes && IsHostFile(look.id)) {
    return Refuse(dos::kAccessDenied, reason::kHostFile);
  }
  file = std::make_unique<Win32File>(handle.release(), LabelOf(name), look.IsDirectory());
  return dos::kOk;
}

int Win32FileSystem::DoCreate(std::string_view name, std::unique_ptr<File>& file) {
  return Noted(name, CreateIn(name, file));
}

int Win32FileSystem::CreateIn(std::string_view name, std::unique_ptr<File>& file) {
  if (int error = CheckName(name)) return error;
  const std::wstring path = WideName(name);
  Look look;
  if (int error = LookAt(path, false, look)) {
    return error == dos::kFileNotFound ? dos::kPathNotFound : error;
  }
  if (look.exists && look.IsDirectory()) return Refuse(dos::kAccessDenied, "is a directory");
  if (look.exists && !look.disk) return Refuse(dos::kAccessDenied, "not a disk file");
  if (look.exists && IsHostFile(look.id)) {
    return Refuse(dos::kAccessDenied, reason::kHostFile);
  }
  // DOS's create opens read-write in compatibility mode. Not emptied by the
  // open: only once it is known to be a file we may write.
  UniqueHandle handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return LastError(IoOp::kCreate);
  if (int error = Describe(handle.get(), look)) return error;
  if (!look.disk || IsHostFile(look.id)) {
    return Refuse(dos::kAccessDenied, reason::kChanged);
  }
  if (int error = Truncate(handle.get())) return error;
  file = std::make_unique<Win32File>(handle.release(), LabelOf(name));
  return dos::kOk;
}

int Win32FileSystem::DoProbe(std::string_view name, std::uint8_t open_byte) {
  Win32Access access;
  if (int error = Win32AccessOf(open_byte, access)) return error;
  if (int error = CheckDosName(name)) return error;
  // Opened with the access asked for, as only that meets other handles'
  // sharing; nothing is written.
  UniqueHandle handle;
  Look look;
  return OpenExisting(WideName(name), access, handle, look);
}

int Win32FileSystem::DoRemove(std::string_view name) { return Noted(name, RemoveIn(name)); }

int Win32FileSystem::RemoveIn(std::string_view name) {
  if (int error = CheckName(name)) return error;
  const std::wstring path = WideName(name);
  if (IsHostName(FullPath(path))) {
    return Refuse(dos::kAccessDenied, reason::kHostFileKept);
  }
  Look look;
  UniqueHandle entry;
  if (int error = LookAt(path, true, look, &entry)) return error;
  if (look.exists && !look.IsLink() && IsHostFile(look.id)) {
    return Refuse(dos::kAccessDenied, reason::kHostFileKept);
  }
  if (look.exists && !look.IsLink() && !IsOwnEntry(entry.get(), path)) {
    return Refuse(dos::kAccessDenied, "leads elsewhere, not shown as a link");
  }
  entry.reset();
  if (!::DeleteFileW(path.c_str())) return LastError(IoOp::kRemove);
  // Gone first, then let go: another run never finds our file unheld.
  for (auto held = held_.begin(); look.exists && held != held_.end(); ++held) {
    if (held->id == look.id) {
      ::CloseHandle(held->handle);
      held_.erase(held);
      break;
    }
  }
  return dos::kOk;
}

void Win32FileSystem::DoMarkHostFile(std::string_view name) {
  if (CheckDosName(name) != dos::kOk) return;
  const std::wstring path = WideName(name);
  Look look;
  if (LookAt(path, false, look) != dos::kOk || !look.exists || !look.disk) return;
  if (!IsHostFile(look.id)) host_files_.push_back(look.id);
  host_names_.push_back(FullPath(path));
}

int Win32FileSystem::TryCreateHeld(const std::wstring& path, std::unique_ptr<File>& file,
                                   std::string_view name, bool& again) {
  again = false;
  Look look;
  UniqueHandle entry;
  if (int error = LookAt(path, true, look, &entry)) {
    return error == dos::kFileNotFound ? dos::kPathNotFound : error;
  }
  // A link Windows does not show as one cannot be taken away without
  // reaching what it leads to: it is left alone.
  if (look.exists && !look.IsLink() && !IsOwnEntry(entry.get(), path)) {
    return Refuse(dos::kAccessDenied, "leads elsewhere, not shown as a link");
  }
  entry.reset();
  if (look.exists && (look.IsLink() || look.IsDirectory() || !look.disk || IsHostFile(look.id))) {
    // Never written through: such an entry is taken away, not opened;
    // unless the host reaches a file of its own by it.
    if (look.IsDirectory() && !look.IsLink()) return Refuse(dos::kAccessDenied, "is a directory");
    if (IsHostName(FullPath(path))) {
      return Refuse(dos::kAccessDenied, reason::kLeadsToHostFile);
    }
    const BOOL removed = look.IsDirectory() ? ::RemoveDirectoryW(path.c_str())
                                            : ::DeleteFileW(path.c_str());
    if (!removed && ::GetLastError() != ERROR_FILE_NOT_FOUND) return LastError(IoOp::kCreate);
  }
  // The holding handle only reads, and shares everything, so the run's own
  // opens of the file are not hindered; it is not emptied yet: it may be
  // another run's file.
  UniqueHandle holder(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!holder.valid()) {
    // A run that held it may be letting it go.
    again = ::GetLastError() == ERROR_DELETE_PENDING;
    return LastError(IoOp::kCreate);
  }
  if (int error = Describe(holder.get(), look)) return error;
  if (!look.disk || look.IsLink() || look.IsDirectory() || IsHostFile(look.id) ||
      !IsOwnEntry(holder.get(), path)) {
    again = true;
    return Refuse(dos::kAccessDenied, reason::kChanged);
  }
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(kHeldLockOffset & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(kHeldLockOffset >> 32);
  if (!::LockFileEx(holder.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &where)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return Refuse(dos::kSharingViolation, reason::kHeldByAnotherRun);
    }
    return dos::FromWin32(error, IoOp::kCreate);
  }
  UniqueHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!writer.valid()) {
    again = ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return LastError(IoOp::kCreate);
  }
  // The entry may have changed between the two opens.
  Look written;
  if (int error = Describe(writer.get(), written)) return error;
  if (!(written.id == look.id)) {
    again = true;
    return Refuse(dos::kAccessDenied, reason::kChanged);
  }
  if (int error = Truncate(writer.get())) return error;
  held_.push_back({holder.release(), look.id});
  file = std::make_unique<Win32File>(writer.release(), LabelOf(name));
  return dos::kOk;
}

int Win32FileSystem::DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) {
  if (int error = CheckName(name)) return Noted(name, error);
  const std::wstring path = WideName(name);
  int error = dos::kAccessDenied;
  bool again = true;
  for (int attempt = 0; attempt < 8 && again; ++attempt) {
    reason_.clear();
    error = TryCreateHeld(path, file, name, again);
  }
  return Noted(name, error);
}

int Win32FileSystem::DoCreateReplacement(std::string_view name,
                                         std::unique_ptr<Replacement>& replacement,
                                         std::unique_ptr<File>& file) {
  return Noted(name, CreateReplacementIn(name, replacement, file));
}

int Win32FileSystem::CreateReplacementIn(std::string_view name,
                                         std::unique_ptr<Replacement>& replacement,
                                         std::unique_ptr<File>& file) {
  if (int error = CheckName(name)) return error;
  const std::wstring path = WideName(name);
  Look look;
  UniqueHandle existing;
  if (int error = LookAt(path, false, look, &existing)) {
    return error == dos::kFileNotFound ? dos::kPathNotFound : error;
  }
  std::wstring target;
  if (look.exists) {
    // The checks a create in place would make: a directory, a device, a
    // host file, the run's own scratch file, a read-only file.
    if (look.IsDirectory()) return Refuse(dos::kAccessDenied, "is a directory");
    if (!look.disk) return Refuse(dos::kAccessDenied, "not a disk file");
    if (IsHostFile(look.id)) {
      return Refuse(dos::kAccessDenied, reason::kHostFile);
    }
    if (IsHeld(look.id)) return Refuse(dos::kAccessDenied, reason::kOwnScratchFile);
    if ((look.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return Refuse(dos::kAccessDenied, "read-only");
    }
    // Beside the file itself, so a link to it stays a link.
    target = FinalPath(existing.get());
  }
  existing.reset();
  if (target.empty()) target = FullPath(path);
  const std::wstring dir = DirectoryOf(target);
  if (dir.empty() || dir.size() == target.size()) {
    return Refuse(dos::kAccessDenied, reason::kNamesDirectory);
  }

  UniqueHandle handle;
  std::wstring temp;
  for (int attempt = 0; !handle.valid() && attempt < 100; ++attempt) {
    temp = dir + TemporaryName();
    handle.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
      return LastError(IoOp::kCreate);
    }
  }
  if (!handle.valid()) return Refuse(dos::kAccessDenied, reason::kNoTemporaryName);
  HANDLE own = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle.get(), ::GetCurrentProcess(), &own, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    const int error = LastError(IoOp::kCreate);
    handle.reset();
    ::DeleteFileW(temp.c_str());
    return error;
  }
  replacement = std::make_unique<Win32Replacement>(std::string(name), target, temp, own);
  file = std::make_unique<Win32File>(handle.release(), LabelOf(name));
  return dos::kOk;
}

int Win32FileSystem::DoCommitReplacements(std::span<Replacement* const> replacements,
                                          std::size_t& failed) {
  std::vector<Win32Replacement*> all;
  for (Replacement* replacement : replacements) {
    auto* win32 = dynamic_cast<Win32Replacement*>(replacement);
    if (win32 == nullptr || win32->placed || !win32->handle.valid()) {
      NoteFailure("", reason::kForeignReplacement);
      return dos::kInvalidHandle;
    }
    all.push_back(win32);
  }
  // Each failure is told of the listing it befell.
  auto fail = [this](const Win32Replacement& win32, int error, std::string_view reason) {
    NoteFailure(Utf8(win32.final_path), reason, win32.name);
    return error;
  };
  for (Win32Replacement* win32 : all) {
    if (!::FlushFileBuffers(win32->handle.get())) {
      const int error = LastError(IoOp::kWrite);
      return fail(*win32, error, dos::Reason(error));
    }
  }
  // Closed, as the writers' handles are by now: a file still open could
  // not be renamed.
  for (Win32Replacement* win32 : all) win32->handle.reset();
  // A stop is only noted while this runs (the console handler runs on a
  // thread of its own), so nothing ends the run between the two.
  // A stop that came before ends the run here, the old listings standing;
  // one from here on is held until the run's end.
  PassPointOfNoReturn();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const DWORD error = Place(*all[i]);
    if (error != ERROR_SUCCESS) {
      failed = i;
      for (std::size_t j = i; j-- > 0;) PutBack(*all[j]);
      ReturnBeforePointOfNoReturn();
      const bool in_use = error == ERROR_SHARING_VIOLATION ||
                          error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                          error == ERROR_ACCESS_DENIED;
      const int code = dos::FromWin32(error, IoOp::kCreate);
      return fail(*all[i], code,
                  in_use ? "held open by another program, not replaced" : dos::Reason(code));
    }
    all[i]->placed = true;
  }
  for (Win32Replacement* win32 : all) {
    // An old listing a node still reads goes when the node closes it.
    if (!win32->backup.empty()) ::DeleteFileW(win32->backup.c_str());
    win32->backup.clear();
  }
  return dos::kOk;
}

}  // namespace kelbry
