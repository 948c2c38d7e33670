// The real file system. DOS names resolve onto POSIX paths:
// - "\" and "/" both separate components; empty components are skipped.
// - A component missing with its exact case is matched case-blind (ASCII
//   letters) in its directory; for a file an exact match wins. A
//   directory's component that more than one entry matches case-blind,
//   exact match or not, is not found, unless they lead to one directory;
//   only the spelling the user typed (SpellAsTyped) wins over its twins.
// - A drive prefix "X:" resolves through an entry "X:" or "x:" in the
//   current directory (a directory or a link to one); without one the name
//   is not found (error 3).
// - Create makes the last component as given unless a case-blind match
//   exists, which is then replaced.
//
// The open byte maps onto POSIX: access read, write or read-write. Sharing
// deny-none and compatibility ask for nothing, so other processes that hold
// the file open, locked or not, neither block nor are blocked. Deny-write
// and deny-all take a non-blocking advisory flock (shared, exclusive) for as
// long as the file is open and fail with a sharing violation when another
// holder's lock conflicts; programs that use no flock do not see them.
//
// Only regular files and directories are ever opened; a FIFO, socket or
// device is looked at with stat and passed over. Host files are known by
// device and inode, so a symbolic or hard link to one is refused too, and
// held open so that no new file gets their number; their entries are known
// by directory and name, so a file saved anew under one is still the
// host's. A replacement's directory is looked at again once opened. The
// held scratch file carries an exclusive flock on a descriptor of its own.
// A replacement is an unnamed O_TMPFILE file where the file system has
// them, else a file whose name begins with "." (no DOS name does); it is
// linked and swapped into place at commit (renamed where there is no old
// file or no swapping), with signals blocked across the renames; when one
// fails, those before it are swapped back. The directory is synced after.
//
// A failure is told with the absolute path it was at, the links of its
// directory resolved: the file, the directory that is missing or in the way,
// or the drive entry that is not there.
#ifndef KELBRY_PLATFORM_POSIX_POSIX_FILES_H_
#define KELBRY_PLATFORM_POSIX_POSIX_FILES_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/files.h"

namespace kelbry {

struct FileLabel;

class PosixFileSystem final : public FileSystem {
 public:
  // `unnamed_replacements` false always takes the named way (for tests of
  // file systems without O_TMPFILE).
  explicit PosixFileSystem(bool unnamed_replacements = true)
      : unnamed_replacements_(unnamed_replacements) {}
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  // Lets go of held files, which stay on disk. Its replacements must be
  // gone first.
  ~PosixFileSystem() override;

  // The POSIX path a DOS name resolves to for an existing file, or a DOS
  // error (2 for a missing last component, 3 for a missing directory).
  int Resolve(std::string_view name, std::string& path) const;

  struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
  };

 protected:
  std::string DoShowPath(std::string_view name) override;
  int DoOpen(std::string_view name, std::uint8_t open_byte,
             std::unique_ptr<File>& file) override;
  int DoCreate(std::string_view name, std::unique_ptr<File>& file) override;
  int DoProbe(std::string_view name, std::uint8_t open_byte) override;
  int DoRemove(std::string_view name) override;
  void DoMarkHostFile(std::string_view name) override;
  int DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) override;
  int DoCreateReplacement(std::string_view name, std::unique_ptr<Replacement>& replacement,
                          std::unique_ptr<File>& file) override;
  int DoCommitReplacements(std::span<Replacement* const> replacements,
                           std::size_t& failed) override;
  void DoSpellAsTyped(std::string_view name, std::string_view typed) override;

 private:
  struct Held {
    int fd;
    FileId id;
  };
  struct HostEntry {
    FileId dir;
    std::string base;
  };
  struct Typed {
    std::string name;
    std::string spelling;
  };
  // The spelling typed of `name`, or empty.
  std::string_view TypedFor(std::string_view name) const;
  bool IsHostFile(const FileId& id) const;
  // Whether the entry `base` of the directory `dir_fd` (or the entry at
  // `path`) is a name the host reaches one of its files by: the file's own
  // entry or a link on the way to it.
  bool IsHostEntry(int dir_fd, std::string_view base) const;
  bool IsHostName(const std::string& path) const;
  bool IsHeld(const FileId& id) const;
  // One try of CreateHeld; `again` when the entry changed under it.
  int TryCreateHeld(std::string_view name, const std::string& path, std::unique_ptr<File>& file,
                    bool& again);
  // Notes why the operation under way fails at `path`; gives back `error`.
  int Failed(int error, const std::string& path, std::string_view reason,
             std::string_view name = {});
  // The same for the call that just failed, by its errno.
  int FailedErrno(dos::IoOp op, const std::string& path);
  // What a file opened by `name` at `path` tells its failures with.
  FileLabel Label(std::string_view name, std::string path) const;

  bool unnamed_replacements_;
  Typed typed_;
  std::vector<FileId> host_files_;
  std::vector<int> host_pins_;  // the host files, held open
  std::vector<HostEntry> host_entries_;
  std::vector<Held> held_;
  std::vector<Replacement*> replacements_;  // alive, all of them ours
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_POSIX_POSIX_FILES_H_
