// The POSIX adapter of the board's file rules. POSIX keeps the case of
// names, so the rules choose among the entries of a directory
// (host/dos_names.h): the adapter holds each directory by an O_PATH
// descriptor, lists it with each entry looked at without following it,
// and opens an entry through the descriptor, a link followed only once
// opened itself. "\" and "/" both separate components.
//
// The open byte maps onto POSIX: access read, write or read-write. Sharing
// deny-none and compatibility ask for nothing, so other processes that hold
// the file open, locked or not, neither block nor are blocked. Deny-write
// and deny-all take a non-blocking advisory flock (shared, exclusive) for as
// long as the file is open and fail with a sharing violation when another
// holder's lock conflicts; programs that use no flock do not see them.
//
// Only regular files and directories are ever opened; a FIFO, socket or
// device is looked at with stat and passed over. Files are known by device
// and inode, entries by the directory's device and inode and the name as
// it is. A link followed to a replacement's target is reported with its
// owner and its directory's owner and mode, since the kernel's rule for
// sticky directories never sees links followed here. Pins are O_PATH
// descriptors. A hold against another run is an exclusive flock on a
// descriptor of its own; the one of an output directory is on the
// directory itself. The entries a replacement moves are moved on the
// descriptor of their directory (openat, linkat, renameat2 with
// RENAME_EXCHANGE, unlinkat after an fstatat of the identity); a new file
// is an unnamed O_TMPFILE file where the file system has them, flocked
// while open.
//
// A failure is told with the absolute path it was at, the links of its
// directory resolved: the file, the directory that is missing or in the way,
// or the drive entry that is not there.
#ifndef KELBRY_PLATFORM_POSIX_POSIX_FILES_H_
#define KELBRY_PLATFORM_POSIX_POSIX_FILES_H_

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_adapter.h"

namespace kelbry {

struct FileLabel;

class PosixFiles final : public FileAdapter {
 public:
  // `unnamed_replacements` false always takes the named way (for tests of
  // file systems without O_TMPFILE).
  explicit PosixFiles(bool unnamed_replacements = true)
      : unnamed_replacements_(unnamed_replacements), run_user_(::geteuid()) {}
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  int OpenStart(bool root, std::unique_ptr<Hold>& dir, Why& why) override;
  int OpenDirectory(Hold& in, std::string_view name, std::unique_ptr<Hold>& dir,
                    EntryLook& entry, FileId& reached, Why& why) override;
  int ListDirectory(Hold& dir, const std::function<void(std::string_view)>& each,
                    Why& why) override;
  int LookIn(Hold& dir, std::string_view name, EntryLook& look, Why& why) override;
  int Follow(const Where& where, Where& target, EntryLook& look, std::vector<LinkHop>& hops,
             Why& why) override;
  // The effective user, as the kernel's rule for links in sticky
  // directories compares it.
  std::uint64_t RunUser() const override;
  int Look(const Where& where, bool follow, dos::IoOp op, EntryLook& look, Why& why) override;
  bool EntryOf(const Where& where, EntryId& entry) override;
  std::string Show(const Where& where) override;
  int CheckOpenByte(std::string_view name, std::uint8_t open_byte, Why& why) override;
  int Probe(const Where& where, std::uint8_t open_byte) override;
  int Open(const Where& where, std::string_view name, std::uint8_t open_byte,
           std::unique_ptr<File>& file, EntryLook& look, Why& why) override;
  int Share(File& file, std::uint8_t open_byte, const Where& where, Why& why) override;
  int OpenToCreate(const Where& where, std::string_view name, std::unique_ptr<File>& file,
                   EntryLook& look, Why& why) override;
  int Empty(File& file, const Where& where, Why& why) override;
  int CheckWritable(const Where& target, const EntryLook& look, Why& why) override;
  int Remove(const Where& where, const EntryLook& look, dos::IoOp op, Why& why) override;
  bool Pin(const Where& where, std::unique_ptr<Hold>& pin, FileId& id) override;
  int TestLock(const Where& where, EntryLook& opened, bool& refused, Why& why) override;
  int OpenToHold(const Where& where, std::unique_ptr<Hold>& holder, EntryLook& look,
                 Why& why) override;
  int LockAgainstOtherRuns(const Where& where, Hold& holder, bool wait, Why& why) override;
  int OpenDirectoryToLock(const Where& target, std::unique_ptr<Hold>& lock, FileId& dir,
                          Why& why) override;
  void EntriesBeside(const Where& target, std::vector<Where>& entries) override;
  int OwnerOf(const Where& where, Owner& owner, FileId& id, Why& why) override;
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
  int SyncDirectory(DirHandle& dir, Why& why) override;

 private:
  // What a file opened by `name` at `path` tells its failures with.
  FileLabel Label(std::string_view name, std::string path) const;

  bool unnamed_replacements_;
  // Asked once: it is asked of every entry looked at.
  std::uint64_t run_user_;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_POSIX_POSIX_FILES_H_
