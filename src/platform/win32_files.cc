/*
 * Carries out open, create, probe and remove on Windows files and answers with DOS error codes, 0
 * meaning success. An open byte is split into CreateFileW's access and sharing, the name is
 * checked and widened, and a handle that is not a disk file is closed again. What remains goes to
 * a Win32File, which owns the handle until Close or destruction, while a probe lets go at once.
 * Windows errors are translated right after the call that failed.
 */
#include "platform/win32_files.h"

#include <windows.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_name.h"
#include "platform/win32_error.h"

namespace kelbry {
namespace {

using dos::IoOp;

// wchar_t is 16 bits wide on Windows, so the UTF-16 units copy across one for one.
std::wstring WideName(std::string_view name) {
  const std::u16string wide = DosNameToUtf16(name);
  return std::wstring(wide.begin(), wide.end());
}

// Call this directly after the failing call: another Windows call in between may overwrite the
// thread's last error.
int LastError(IoOp op) { return dos::FromWin32(::GetLastError(), op); }

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

// Opens an existing regular file. A pipe, a console or another device
// behind the name is closed again unread and counts as missing.
int OpenExisting(std::string_view name, const Win32Access& access, HANDLE& handle) {
  // Cleared first, so that after any error the caller holds nothing to close.
  handle = INVALID_HANDLE_VALUE;
  if (int error = CheckDosName(name)) return error;
  const HANDLE opened = ::CreateFileW(WideName(name).c_str(), access.desired, access.share, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError(IoOp::kOpen);
  if (::GetFileType(opened) != FILE_TYPE_DISK) {
    ::CloseHandle(opened);
    return dos::kFileNotFound;
  }
  handle = opened;
  return dos::kOk;
}

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return dos::kInvalidHandle;
    // ReadFile may return fewer bytes than asked, so the loop goes on until the buffer is full or
    // the file ends. A short `got` with kOk therefore means end of file.
    while (got < count) {
      const std::size_t want = count - got;
      // ReadFile counts in 32 bits, size_t may not: a want of 0x50000000 goes as 0x40000000, then
      // 0x10000000.
      const DWORD chunk = want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want);
      DWORD n = 0;
      if (!::ReadFile(handle_, buffer + got, chunk, &n, nullptr)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        return LastError(IoOp::kRead);
      }
      if (n == 0) break;
      got += n;
    }
    return dos::kOk;
  }

  int Write(std::string_view data) override {
    if (handle_ == INVALID_HANDLE_VALUE) return dos::kInvalidHandle;
    while (!data.empty()) {
      const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
      DWORD n = 0;
      if (!::WriteFile(handle_, data.data(), chunk, &n, nullptr)) return LastError(IoOp::kWrite);
      // No progress without an error would repeat this loop forever, so it ends as a write error.
      if (n == 0) return dos::kDiskWriteError;
      data.remove_prefix(n);
    }
    return dos::kOk;
  }

  // Anything but kStart counts from the end of the file. `position` changes only on success.
  int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) override {
    if (handle_ == INVALID_HANDLE_VALUE) return dos::kInvalidHandle;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    if (!::SetFilePointerEx(handle_, distance, &result,
                            from == SeekFrom::kStart ? FILE_BEGIN : FILE_END)) {
      return LastError(IoOp::kSeek);
    }
    position = result.QuadPart;
    return dos::kOk;
  }

  int Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return dos::kInvalidHandle;
    const HANDLE handle = handle_;
    // Forgotten before the close, even one that fails: Windows may reuse the value, and a second
    // Close or the destructor must not close someone else's handle.
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return LastError(IoOp::kClose);
    return dos::kOk;
  }

 private:
  HANDLE handle_;
};

}  // namespace

int Win32AccessOf(std::uint8_t open_byte, Win32Access& access) {
  const bool reads = (open_byte & 0x07) == kAccessRead;
  // Bits 0x08 and 0x80 lie outside both masks and are ignored. On an error `access` may be half
  // filled, so callers must drop it.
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
      access.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      break;
    default:
      return dos::kInvalidAccessCode;
  }
  return dos::kOk;
}

int Win32FileSystem::DoOpen(std::string_view name, std::uint8_t open_byte,
                            std::unique_ptr<File>& file) {
  Win32Access access;
  if (int error = Win32AccessOf(open_byte, access)) return error;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (int error = OpenExisting(name, access, handle)) return error;
  file = std::make_unique<Win32File>(handle);
  return dos::kOk;
}

int Win32FileSystem::DoCreate(std::string_view name, std::unique_ptr<File>& file) {
  // The check has to come before CREATE_ALWAYS, which empties a file that already exists.
  if (int error = CheckDosName(name)) return error;
  // DOS's create opens read-write in compatibility mode.
  const HANDLE handle =
      ::CreateFileW(WideName(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(IoOp::kCreate);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return dos::kAccessDenied;
  }
  file = std::make_unique<Win32File>(handle);
  return dos::kOk;
}

int Win32FileSystem::DoProbe(std::string_view name, std::uint8_t open_byte) {
  Win32Access access;
  if (int error = Win32AccessOf(open_byte, access)) return error;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (int error = OpenExisting(name, access, handle)) return error;
  // The probe's own sharing lasts only until the return, so it cannot block the open that follows;
  // its answer holds for that moment only.
  HandleCloser closer{handle};
  return dos::kOk;
}

int Win32FileSystem::DoRemove(std::string_view name) {
  if (int error = CheckDosName(name)) return error;
  // Windows refuses to delete a file while a handle without delete sharing is open on it; of the
  // open byte's sharings only deny none grants that.
  if (!::DeleteFileW(WideName(name).c_str())) return LastError(IoOp::kRemove);
  return dos::kOk;
}

}  // namespace kelbry
