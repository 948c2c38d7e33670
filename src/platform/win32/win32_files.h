// The real file system on Windows. DOS names go to Windows in their DOS
// forms only (CheckDosName refuses the rest with path not found), as
// CP437 glyphs in UTF-16; Windows resolves drive letters, the current
// drive's root, relative names and case itself.
//
// The open byte's sharing becomes Windows sharing, which every other
// program on the machine obeys:
//   deny none       read, write and delete sharing
//   deny write      read sharing
//   deny read       write sharing
//   deny all        no sharing
//   compatibility   read and write sharing when opened to read, read
//                   sharing when opened to write
// A conflict is a sharing violation (DOS error 32). Only regular disk
// files and directories are opened (a directory yields no data): anything
// else counts as missing.
//
// Host files are known by volume serial number and file ID, so a link to
// one is refused too, and the names the host reaches them by are never
// removed. The held scratch file carries an exclusive byte-range lock, far
// past any data, on a handle of its own that only reads: the run's own
// opens of it, to read or write, are not hindered, another run's lock
// fails. A replacement is a file whose name begins with "." (no DOS name
// does) beside the target; at commit each is flushed, then put in place
// with ReplaceFileW, which keeps the old file under a backup name, or with
// MoveFileExW where there was none. When one cannot be put in place (a
// program holds the old file open without delete sharing), those placed
// before it are put back from their backups, so both names keep their old
// files.
#ifndef KELBRY_PLATFORM_WIN32_WIN32_FILES_H_
#define KELBRY_PLATFORM_WIN32_WIN32_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kelbry {

struct Win32FileLabel;

// What CreateFileW is asked for an open byte.
struct Win32Access {
  std::uint32_t desired = 0;  // GENERIC_READ / GENERIC_WRITE
  std::uint32_t share = 0;    // FILE_SHARE_*
};
// 0, or DOS error 12 for an access or sharing DOS did not define.
int Win32AccessOf(std::uint8_t open_byte, Win32Access& access);

// Where in the scratch file the lock that holds it lies.
inline constexpr std::uint64_t kHeldLockOffset = 0x7FFFFFFF00000000;

class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem() = default;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;
  // Lets go of held files, which stay on disk.
  ~Win32FileSystem() override;

  struct FileId {
    std::uint64_t volume;
    std::uint64_t id_low;
    std::uint64_t id_high;  // 0 but on file systems with 128-bit IDs
    bool operator==(const FileId&) const = default;
  };

 protected:
  int DoOpen(std::string_view name, std::uint8_t open_byte, std::unique_ptr<File>& file) override;
  int DoCreate(std::string_view name, std::unique_ptr<File>& file) override;
  int DoProbe(std::string_view name, std::uint8_t open_byte) override;
  int DoRemove(std::string_view name) override;
  void DoMarkHostFile(std::string_view name) override;
  int DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) override;
  int DoCreateReplacement(std::string_view name, std::unique_ptr<Replacement>& replacement,
                          std::unique_ptr<File>& file) override;
  int DoCommitReplacements(std::span<Replacement* const> replacements,
                           std::size_t& failed) override;
  // The full Windows path in UTF-8.
  std::string DoShowPath(std::string_view name) override;

 private:
  struct Held {
    void* handle;
    FileId id;
  };
  bool IsHostFile(const FileId& id) const;
  bool IsHostName(const std::wstring& full_path) const;
  bool IsHeld(const FileId& id) const;
  // The operations; a refusal of their own gives its reason by Refuse, and
  // the Do... wrappers note it (or the DOS error's) with the name's path.
  int OpenIn(std::string_view name, std::uint8_t open_byte, std::unique_ptr<File>& file);
  int CreateIn(std::string_view name, std::unique_ptr<File>& file);
  int RemoveIn(std::string_view name);
  int CreateReplacementIn(std::string_view name, std::unique_ptr<Replacement>& replacement,
                          std::unique_ptr<File>& file);
  // One try of CreateHeld; `again` when the entry changed under it.
  int TryCreateHeld(const std::wstring& path, std::unique_ptr<File>& file, std::string_view name,
                    bool& again);
  int CheckName(std::string_view name);
  int Refuse(int error, std::string_view reason);
  int Noted(std::string_view name, int error);
  Win32FileLabel LabelOf(std::string_view name);

  std::vector<FileId> host_files_;
  std::vector<std::wstring> host_names_;  // full paths
  std::vector<Held> held_;
  std::string reason_;  // of the refusal under way
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_WIN32_WIN32_FILES_H_
