// The mechanism one system gives the board's file rules (host/board_files.h):
// names resolved, entries looked at, files opened, renamed and removed, on
// handles wherever the system has them. An adapter knows nothing of host
// files, scratch files or listings; it answers what is there and does what
// it is told. Every operation returns a DOS error (0 for success) and, on
// failure, fills a `Why`.
#ifndef KELBRY_PLATFORM_FILE_ADAPTER_H_
#define KELBRY_PLATFORM_FILE_ADAPTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/files.h"

namespace kelbry {

// The symbolic links followed from one name at most, as the kernel's ELOOP.
inline constexpr int kLinkHops = 40;

// Why a name with a drive letter leads nowhere when the drive is not there.
inline constexpr std::string_view kDriveNotLinked = "drive letter not linked";

// A file's identity on its system: device and inode, or volume serial and
// file ID.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const FileId&) const = default;
};

// How a system spells the names it tells: the DOS bytes themselves, or
// their code page 437 glyphs in UTF-8.
enum class NameForm : std::uint8_t { kDosBytes, kUtf8Glyphs };

// An entry of a directory: the directory's identity and the entry's name
// as the system has it (the rules compare names as DOS folds them).
struct EntryId {
  FileId dir;
  std::string name;
  bool operator==(const EntryId&) const = default;
};

enum class EntryKind : std::uint8_t { kMissing, kFile, kDirectory, kLink, kOther };

// Whose an entry is, as the system tells it of the run's user.
enum class Owner : std::uint8_t {
  kRunUser,        // the user the run acts as
  kRunUsersGroup,  // a group of the run's user (on Windows, the administrators')
  kNone,           // the volume keeps no owners (FAT)
  kOther,
};

// What an entry is, or the file a handle holds.
struct EntryLook {
  EntryKind kind = EntryKind::kMissing;
  FileId id;
  // The names (hard links) the system counts for the file.
  std::uint32_t names = 0;
  // Leads to another file without showing as a link (wine shows a POSIX
  // link so): taking it away would reach that file.
  bool leads_elsewhere = false;
  // What it is when it is no regular file, as a write refuses it: "is a
  // FIFO", "not a disk file".
  std::string what;
  // The system's own bits, owner and group, for the adapter's later calls.
  std::uint32_t system_bits = 0;
  // Whose it is, and its permission bits as POSIX has them (0 where the
  // system keeps none), for the rules to judge.
  Owner owner = Owner::kNone;
  std::uint32_t permissions = 0;
  std::uint64_t system_user = 0;
  std::uint64_t system_group = 0;
  bool exists() const { return kind != EntryKind::kMissing; }
};

// Where a DOS name led: the system's path (bytes on POSIX, UTF-8 on
// Windows) and the DOS name it came from.
struct Where {
  std::string path;
  std::string name;
  bool creating = false;
};

// A link the adapter followed itself, with what the rules judge it by:
// its owner, and its directory's owner and mode.
struct LinkHop {
  std::string path;  // the link, as Show shows it
  std::uint64_t owner = 0;
  std::uint64_t dir_owner = 0;
  bool dir_sticky = false;
  bool dir_writable_by_all = false;
};

// What an adapter found that the rules give words to.
enum class Refusal : std::uint8_t {
  kNone,
  kHeldByAnotherRun,
};

// What kind of failure the system reported, in every system's terms, for
// the rules to judge (whether to try again, what it means).
enum class Cause : std::uint8_t {
  kOther,
  kMissing,        // no such entry
  kLink,           // a link where none is followed
  kNoReader,       // a FIFO without a reader
  kDeletePending,  // its last handle not closed yet since its delete
  kInUse,          // another program holds it
  kUnsupported,    // the file system does not do it (a lock, a sync, a swap)
  kDenied,         // permission denied
  kExists,         // the name is taken
  kOtherFile,      // the entry holds another file than the one named
};

// Why an operation failed: the path as the adapter knows it (shown with
// Show) and the system's own words, or a refusal the rules word; and
// the kind of failure. Empty words leave the failure to be told by its DOS
// error.
struct Why {
  std::string path;
  std::string reason;
  Refusal refusal = Refusal::kNone;
  Cause cause = Cause::kOther;
};

// Something held open for the run; destroying it lets go.
class Hold {
 public:
  virtual ~Hold() = default;
};

// A directory held open: every verb given it acts in that directory,
// wherever its path leads by then.
class DirHandle {
 public:
  virtual ~DirHandle() = default;
};

// A new file made in a held directory, open until destroyed (its entry, if
// any, stays).
class NewFile {
 public:
  virtual ~NewFile() = default;
};

// An owner left as it is (ChangeOwner).
inline constexpr std::uint64_t kKeepOwner = ~std::uint64_t{0};

class FileAdapter {
 public:
  virtual ~FileAdapter() = default;

  // Where the files the adapter opens tell their failures.
  void Attach(std::shared_ptr<FailureRecord> record) { record_ = std::move(record); }

  // Names.
  // How the names this adapter tells are spelled.
  virtual NameForm Names() const { return NameForm::kDosBytes; }
  // Whether the system matches names' case itself, so that it is asked
  // where a DOS name leads (Resolve; `creating`: a missing last component
  // is no failure). Else the rules choose among the entries of the
  // directories below, held by handle.
  virtual bool MatchesCaseItself() const { return false; }
  virtual int Resolve(std::string_view name, bool creating, Where& where, Why& why) {
    (void)creating, (void)why;
    where.name = name;
    return dos::kPathNotFound;
  }
  // The directory a relative name starts from, or with `root` the root.
  virtual int OpenStart(bool root, std::unique_ptr<Hold>& dir, Why& why) {
    (void)root, (void)dir, (void)why;
    return dos::kPathNotFound;
  }
  // Opens the entry `name` of the directory `in` holds, through that
  // handle, without following it: `entry` is what the handle holds. A link
  // is then followed to what it leads to; `dir` holds the directory
  // reached, `reached` its identity. Failures name `name`.
  virtual int OpenDirectory(Hold& in, std::string_view name, std::unique_ptr<Hold>& dir,
                            EntryLook& entry, FileId& reached, Why& why) {
    (void)in, (void)name, (void)dir, (void)entry, (void)reached, (void)why;
    return dos::kPathNotFound;
  }
  // Calls `each` with the name of every entry of the directory `dir`
  // holds but "." and "..", as the system has it (LookIn tells what each
  // is).
  virtual int ListDirectory(Hold& dir, const std::function<void(std::string_view)>& each,
                            Why& why) {
    (void)dir, (void)each, (void)why;
    return dos::kPathNotFound;
  }
  // What the entry `name` of the directory `dir` holds is, a link not
  // followed; a missing one is no failure.
  virtual int LookIn(Hold& dir, std::string_view name, EntryLook& look, Why& why) {
    (void)dir, (void)name, (void)look, (void)why;
    return dos::kPathNotFound;
  }
  // The file `where` leads to through links, and what is there; `hops`
  // the links followed on the way, in order.
  virtual int Follow(const Where& where, Where& target, EntryLook& look,
                     std::vector<LinkHop>& hops, Why& why) = 0;
  // The user the run acts as, in the terms of LinkHop's owners.
  virtual std::uint64_t RunUser() const = 0;
  // What is at `where` without opening it; with `follow`, through links.
  // A missing entry is no failure.
  virtual int Look(const Where& where, bool follow, dos::IoOp op, EntryLook& look, Why& why) = 0;
  // The entry `where` names itself; false when its directory is not there.
  virtual bool EntryOf(const Where& where, EntryId& entry) = 0;
  // How a place shows in a failure: a resolved `where`, a Why's path (a
  // Where of a path alone) or a DOS name not resolved yet (of a name alone).
  virtual std::string Show(const Where& where) = 0;

  // Opening. The open byte is checked first; a FIFO, socket or device is
  // never opened. `look` is taken from the handle opened.
  virtual int CheckOpenByte(std::string_view name, std::uint8_t open_byte, Why& why) = 0;
  virtual int Probe(const Where& where, std::uint8_t open_byte) = 0;
  virtual int Open(const Where& where, std::string_view name, std::uint8_t open_byte,
                   std::unique_ptr<File>& file, EntryLook& look, Why& why) = 0;
  // Takes the sharing the open byte asks for on a file Open gave.
  virtual int Share(File& file, std::uint8_t open_byte, const Where& where, Why& why) = 0;
  // Opens to write, made where missing, not emptied yet.
  virtual int OpenToCreate(const Where& where, std::string_view name, std::unique_ptr<File>& file,
                           EntryLook& look, Why& why) = 0;
  virtual int Empty(File& file, const Where& where, Why& why) = 0;
  // Whether the run may write the existing file at `target`.
  virtual int CheckWritable(const Where& target, const EntryLook& look, Why& why) = 0;

  // Entries and holds.
  // Removes the entry `look` saw at `where`, never a directory; a missing
  // one fails with Cause::kMissing. `op` is what the removal is for, as
  // its DOS error tells it.
  virtual int Remove(const Where& where, const EntryLook& look, dos::IoOp op, Why& why) = 0;
  // Holds the file `where` leads to open for the run; false when it is not
  // there.
  virtual bool Pin(const Where& where, std::unique_ptr<Hold>& pin, FileId& id) = 0;
  // Opens the entry at `where` without following a link and asks at once
  // for an exclusive lock of it, let go at once: `refused` when the system
  // answers that another process holds a lock of it, of any kind. `opened`
  // is what the handle holds.
  virtual int TestLock(const Where& where, EntryLook& opened, bool& refused, Why& why) = 0;
  // Opens the file at `where` to be held against other runs, without
  // following a link, made where missing, not emptied; `look` what the
  // handle holds.
  virtual int OpenToHold(const Where& where, std::unique_ptr<Hold>& holder, EntryLook& look,
                         Why& why) = 0;
  // Locks what `holder` holds against other runs, for as long as it is
  // held; failing at once (Refusal::kHeldByAnotherRun) unless `wait`, and
  // with Cause::kUnsupported where the file system has no such locks.
  virtual int LockAgainstOtherRuns(const Where& where, Hold& holder, bool wait, Why& why) = 0;
  // The directory `target` is in, held to be locked against other runs
  // (LockAgainstOtherRuns): nothing is made beside it, nothing in it is
  // locked. `dir` is its identity, as Stage's EntryId gives it.
  virtual int OpenDirectoryToLock(const Where& target, std::unique_ptr<Hold>& lock, FileId& dir,
                                  Why& why) = 0;
  // The entries of the directory `target` is in, each with `name` its own
  // name in that directory; none when it cannot be read.
  virtual void EntriesBeside(const Where& target, std::vector<Where>& entries) = 0;
  // Whose the entry at `where` is, told against the run's user, and the
  // identity it holds as that was looked at.
  virtual int OwnerOf(const Where& where, Owner& owner, FileId& id, Why& why) = 0;
  // A File to write the held file through, not emptied; `opened` what it
  // writes.
  virtual int TakeHold(const Where& where, std::string_view name, Hold& holder,
                       std::unique_ptr<File>& file, EntryLook& opened, Why& why) = 0;

  // The process's number, for the temporary names the rules draw.
  virtual std::uint64_t ProcessId() const = 0;

  // Entries of a held directory, for replacing a file: each verb one
  // system call or few, never a name looked up again from the root.
  // The directory `target` is in, held; `entry` its identity and the
  // target's name in it as the system has it, empty (and `dir` none) when
  // `target` names a directory itself.
  virtual int OpenDirectoryOf(const Where& target, std::unique_ptr<DirHandle>& dir,
                              EntryId& entry, Why& why) = 0;
  // What stands at `name` in `dir`, a link not followed (on Windows, as
  // Windows opens it); a missing entry is no failure.
  virtual int LookIn(DirHandle& dir, std::string_view name, EntryLook& look, Why& why) = 0;
  // A new file in `dir`, held against other runs while open: unnamed when
  // `name` is empty (Cause::kUnsupported where the file system has no such
  // files), else made under `name` only where nothing has it
  // (Cause::kExists). Its writes fail as `told` (the DOS name and path);
  // `id` is its identity.
  virtual int CreateIn(DirHandle& dir, std::string_view name, const Where& told,
                       std::unique_ptr<NewFile>& made, std::unique_ptr<File>& file, FileId& id,
                       Why& why) = 0;
  // Gives a new file an owner and group (EntryLook's system_user and
  // system_group; kKeepOwner keeps the user), or permission bits
  // (system_bits); Cause::kUnsupported where the system keeps none.
  virtual int ChangeOwner(NewFile& file, std::uint64_t user, std::uint64_t group, Why& why) = 0;
  virtual int ChangeMode(NewFile& file, std::uint32_t bits, Why& why) = 0;
  // Makes the file's data durable (on Windows, then closes it, so that it
  // can be renamed).
  virtual int SyncFile(NewFile& file, Why& why) = 0;
  // Gives an unnamed file the name `name` in `dir` (Cause::kExists when
  // taken).
  virtual int NameIn(DirHandle& dir, NewFile& file, std::string_view name, Why& why) = 0;
  // Renames `from` over `to`, in one step.
  virtual int RenameIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) = 0;
  // Exchanges the entries `a` and `b` in one step: Cause::kUnsupported
  // where the file system cannot, Cause::kMissing when one is not there.
  virtual int SwapIn(DirHandle& dir, std::string_view a, std::string_view b, Why& why) = 0;
  // Renames `from` over `to`, the file that was at `to` kept as `aside`,
  // in the one call a system may have for it (Cause::kUnsupported where
  // there is none; Cause::kMissing when nothing is at `to`). A failure may
  // leave it half done: the old file as `aside`, `from` where it was.
  virtual int ReplaceKeepingIn(DirHandle& dir, std::string_view from, std::string_view to,
                               std::string_view aside, Why& why) = 0;
  // Gives the file at `from` the second name `to`: Cause::kExists when
  // taken, Cause::kUnsupported where there are no hard links.
  virtual int LinkIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) = 0;
  // Removes `name` from `dir` when it holds the file `id`: Cause::kOtherFile
  // when it holds another, Cause::kMissing when nothing.
  virtual int RemoveIn(DirHandle& dir, std::string_view name, const FileId& id, Why& why) = 0;
  // Makes the directory's entries durable.
  virtual int SyncDirectory(DirHandle& dir, Why& why) = 0;
  // A failure of these verbs names in `why.path` the entry it was at: the
  // first one given.

 protected:
  const std::shared_ptr<FailureRecord>& record() const { return record_; }

 private:
  std::shared_ptr<FailureRecord> record_;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_FILE_ADAPTER_H_
