// The Windows adapter of the board's file rules. DOS names go to Windows in their DOS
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
// Files are known by volume serial number and file ID, entries by their
// directory's and the name as spelled, in UTF-8. A hold
// against another run is an exclusive byte-range lock, far past any data,
// on a handle of its own that only reads: the run's own opens of the file,
// to read or write, are not hindered, another run's lock fails. Windows
// has no unnamed files and cannot swap two entries: a new file is made
// under a name (CREATE_NEW), flushed and closed at commit, and put in place
// with ReplaceFileW, which keeps the old file under a name of its own, or
// with MoveFileExW; an entry is removed through a handle that checked its
// identity. A program holding the old file open without delete sharing
// keeps the new one out.
#ifndef KELBRY_PLATFORM_WIN32_WIN32_FILES_H_
#define KELBRY_PLATFORM_WIN32_WIN32_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_adapter.h"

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

class Win32Files final : public FileAdapter {
 public:
  Win32Files() = default;
  Win32Files(const Win32Files&) = delete;
  Win32Files& operator=(const Win32Files&) = delete;

  NameForm Names() const override { return NameForm::kUtf8Glyphs; }
  // Windows matches case itself, and is handed the DOS form.
  bool MatchesCaseItself() const override { return true; }
  int Resolve(std::string_view name, bool creating, Where& where, Why& why) override;
  int Follow(const Where& where, Where& target, EntryLook& look, std::vector<LinkHop>& hops,
             Why& why) override;
  // No link is followed by the adapter, so no rule of link owners applies:
  // Windows has no sticky directories, and its links are followed by
  // Windows itself.
  std::uint64_t RunUser() const override { return 0; }
  int Look(const Where& where, bool follow, dos::IoOp op, EntryLook& look, Why& why) override;
  bool EntryOf(const Where& where, EntryId& entry) override;
  // The full Windows path of the DOS name, in UTF-8; a failure's path is
  // shown so already.
  std::string Show(const Where& where) override {
    return where.name.empty() ? where.path : ShowName(where.name);
  }
  int CheckOpenByte(std::string_view name, std::uint8_t open_byte, Why& why) override;
  int Probe(const Where& where, std::uint8_t open_byte) override;
  int Open(const Where& where, std::string_view name, std::uint8_t open_byte,
           std::unique_ptr<File>& file, EntryLook& look, Why& why) override;
  // Windows takes the sharing with the open.
  int Share(File&, std::uint8_t, const Where&, Why&) override { return 0; }
  int OpenToCreate(const Where& where, std::string_view name, std::unique_ptr<File>& file,
                   EntryLook& look, Why& why) override;
  int Empty(File& file, const Where& where, Why& why) override;
  int CheckWritable(const Where& target, const EntryLook& look, Why& why) override;
  int Remove(const Where& where, const EntryLook& look, dos::IoOp op, Why& why) override;
  bool Pin(const Where& where, std::unique_ptr<Hold>& pin, FileId& id) override;
  // The whole file's range asked for, so that a lock of any range another
  // program holds refuses it.
  int TestLock(const Where& where, EntryLook& opened, bool& refused, Why& why) override;
  int OpenToHold(const Where& where, std::unique_ptr<Hold>& holder, EntryLook& look,
                 Why& why) override;
  int LockAgainstOtherRuns(const Where& where, Hold& holder, bool wait, Why& why) override;
  int TakeHold(const Where& where, std::string_view name, Hold& holder,
               std::unique_ptr<File>& file, EntryLook& opened, Why& why) override;
  std::uint64_t ProcessId() const override;
  int OpenDirectoryOf(const Where& target, std::unique_ptr<DirHandle>& dir, EntryId& entry,
                      Why& why) override;
  int LookIn(DirHandle& dir, std::string_view name, EntryLook& look, Why& why) override;
  int CreateIn(DirHandle& dir, std::string_view name, const Where& told,
               std::unique_ptr<NewFile>& made, std::unique_ptr<File>& file, FileId& id,
               Why& why) override;
  int ChangeOwner(NewFile& file, std::uint64_t user, std::uint64_t group, Why& why) override;
  int ChangeMode(NewFile& file, std::uint32_t bits, Why& why) override;
  int SyncFile(NewFile& file, Why& why) override;
  int NameIn(DirHandle& dir, NewFile& file, std::string_view name, Why& why) override;
  int RenameIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) override;
  int SwapIn(DirHandle& dir, std::string_view a, std::string_view b, Why& why) override;
  int ReplaceKeepingIn(DirHandle& dir, std::string_view from, std::string_view to,
                       std::string_view aside, Why& why) override;
  int LinkIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) override;
  int RemoveIn(DirHandle& dir, std::string_view name, const FileId& id, Why& why) override;
  // Windows writes a directory's entries through (MOVEFILE_WRITE_THROUGH).
  int SyncDirectory(DirHandle&, Why&) override { return 0; }
  int OpenDirectoryToLock(const Where& target, std::unique_ptr<Hold>& lock, FileId& dir,
                          Why& why) override;
  void EntriesBeside(const Where& target, std::vector<Where>& entries) override;
  int OwnerOf(const Where& where, Owner& owner, FileId& id, Why& why) override;

 private:
  // Tells a failure at the DOS name of `where`, by `reason` or else by
  // the DOS error; gives back `error`.
  int Fail(int error, const Where& where, Why& why, std::string_view reason = {});
  int FailLast(dos::IoOp op, const Where& where, Why& why);
  int Refused(int error, const Where& where, Why& why, Refusal refusal);
  Win32FileLabel LabelOf(std::string_view name);
  static std::string ShowName(std::string_view name);
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_WIN32_WIN32_FILES_H_
