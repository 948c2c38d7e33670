// All file access of the program, in DOS terms: DOS names, the open byte of
// DOS's open call, and DOS error codes as results (0 for success).
#ifndef KELBRY_PLATFORM_FILES_H_
#define KELBRY_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos_name.h"

namespace kelbry {

// Bits 0-2 of an open byte: the access asked for.
inline constexpr std::uint8_t kAccessRead = 0x00;
inline constexpr std::uint8_t kAccessWrite = 0x01;
inline constexpr std::uint8_t kAccessReadWrite = 0x02;
// Bits 4-6: the sharing asked for.
inline constexpr std::uint8_t kShareCompatibility = 0x00;
inline constexpr std::uint8_t kShareDenyAll = 0x10;
inline constexpr std::uint8_t kShareDenyWrite = 0x20;
inline constexpr std::uint8_t kShareDenyNone = 0x40;

// DOS cuts a file name after its 79th character.
inline constexpr std::size_t kMaxFileName = 79;

// What Create and Remove give for a longer name: DOS's path not found.
inline constexpr int kNameTooLong = 3;
// DOS refused names holding a byte below 0x20 the same way.
inline constexpr int kBadName = 3;

// A name no DOS name can be, unlikely to be taken: it begins with ".".
// Each call gives the process's next one; `ticks` is any clock's count, so
// that a later process of the same id picks other names.
std::string NextTemporaryName(std::uint64_t process_id, std::uint64_t ticks);
// Whether `name` has exactly the form NextTemporaryName gives.
bool IsTemporaryName(std::string_view name);
// The entry `entry` of the directory `dir` on a system whose paths "/"
// separates ("" the current directory).
std::string JoinPath(const std::string& dir, std::string_view entry);

enum class SeekFrom { kStart, kEnd };

// What a failed operation was about, for the sysop: the DOS name as the
// program used it, where it led on this system (or the part of it that led
// nowhere), and why, in fixed English words. The path is the system's own
// spelling in UTF-8.
struct FileFailure {
  std::string name;
  std::string path;
  std::string reason;
};

// The last failure of a file system and of the files it opened; shared, so
// a file may outlive the system that opened it.
using FailureRecord = std::optional<FileFailure>;

// An open file. Destroying it releases the handle without reporting.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes; `got` falls short of `count` only at the end
  // of the file.
  virtual int Read(char* buffer, std::size_t count, std::size_t& got) = 0;
  // Writes all of `data`; a disk that fills up gives kDiskWriteError.
  virtual int Write(std::string_view data) = 0;
  virtual int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) = 0;
  virtual int Close() = 0;
  // A directory opens for reading but yields no data.
  virtual bool IsDirectory() const { return false; }
};

// A new file that takes the place of an existing name only when committed
// (FileSystem::CommitReplacements). Destroyed uncommitted, it leaves
// nothing behind and the name as it was.
class Replacement {
 public:
  virtual ~Replacement() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The name is cut to 79 characters first, as DOS does. A FIFO, socket
  // or device is never opened: it counts as missing.
  int Open(std::string_view name, std::uint8_t open_byte, std::unique_ptr<File>& file) {
    name = CutName(name);
    if (HasControlByte(name)) return RefuseControlByte(name);
    return Finish(name, DoOpen(name, open_byte, file));
  }
  // Creates the file, or empties an existing one, for writing. A name
  // longer than 79 characters is refused (path not found), not cut: the
  // cut name could be any other file, even a directory's name. A host
  // file, a directory or anything but a regular file is refused (access
  // denied).
  int Create(std::string_view name, std::unique_ptr<File>& file) {
    if (int error = CheckCreateName(name)) return error;
    return Finish(name, DoCreate(name, file));
  }
  // What Open with this open byte would give, without opening the file for
  // writing (so nobody watching the file sees a write-close). A question,
  // not an operation: its answer is no failure of the run and is not
  // recorded.
  int Probe(std::string_view name, std::uint8_t open_byte) {
    name = CutName(name);
    if (HasControlByte(name)) return kBadName;
    const int result = DoProbe(name, open_byte);
    pending_.reset();
    return result;
  }
  // Refuses an over-long name as Create does.
  int Remove(std::string_view name) {
    if (int error = CheckCreateName(name)) return error;
    return Finish(name, DoRemove(name));
  }

  // Names one of the host's files, read by the run (cut as Open cuts it).
  // Whatever name or link leads to it later, no create or write-access open
  // touches it. A name that leads to no file is passed over.
  void MarkHostFile(std::string_view name) {
    name = CutName(name);
    if (!HasControlByte(name)) DoMarkHostFile(name);
  }
  // `name` as the user typed it, before it was upper-cased: a file system
  // that matches names case-blind looks its components up in the typed
  // spelling first, and that spelling wins over any twin.
  void SpellAsTyped(std::string_view name, std::string_view typed) {
    DoSpellAsTyped(CutName(name), CutName(typed));
  }
  // Creates the run's own scratch file, empty, and holds it against other
  // runs until Remove of the same name or the end of this object. An entry
  // of that name that is a link, not a regular file, or a host file is
  // replaced by a new file, never written through. A file another run
  // holds is left untouched: sharing violation.
  int CreateHeld(std::string_view name, std::unique_ptr<File>& file) {
    if (int error = CheckCreateName(name)) return error;
    return Finish(name, DoCreateHeld(name, file));
  }
  // A new, empty file to replace `name`, created beside the file the name
  // leads to (through links), and refused as Create refuses, or while
  // another replacement of that file is pending (access denied). It keeps the
  // old file's permissions and, where allowed, owner and group. `file`
  // writes it; the replacement must outlive it.
  int CreateReplacement(std::string_view name, std::unique_ptr<Replacement>& replacement,
                        std::unique_ptr<File>& file) {
    if (int error = CheckCreateName(name)) return error;
    return Finish(name, DoCreateReplacement(name, replacement, file));
  }
  // Makes the replacements durable, then puts each in place in the given
  // order, as one step that no end of the run can divide. On failure every
  // name keeps its file, where the file system can swap two files (else
  // the names not yet replaced keep theirs). `failed` is then the index of
  // the replacement another program kept from its place by holding the old
  // file (a layer whose system has such holds tells it), else the count of
  // them: the failure is the run's own.
  int CommitReplacements(std::span<Replacement* const> replacements, std::size_t& failed) {
    failed = replacements.size();
    return Finish({}, DoCommitReplacements(replacements, failed));
  }
  int CommitReplacements(std::span<Replacement* const> replacements) {
    std::size_t failed = 0;
    return CommitReplacements(replacements, failed);
  }

  // The failure of the latest operation that failed, of this file system
  // or of a file it opened; nullptr when none has since the start or since
  // ForgetFailure. A failure the run passes over (a try that a later try
  // mends) is forgotten where it is passed over, so what is left when a run
  // ends on a failure is the failure it ended on.
  const FileFailure* LastFailure() const { return *record_ ? &**record_ : nullptr; }
  void ForgetFailure() { record_->reset(); }
  // Records a failure the caller found itself in a file it opened by
  // `name`: a directory where a file was wanted, a record cut short.
  void NoteFileFailure(std::string_view name, std::string_view reason);

  // Called when an operation starts to wait for another run, so that the
  // run can show it is not hung; an empty one for none.
  void SetWaitNotice(std::function<void()> notice) { wait_notice_ = std::move(notice); }

 protected:
  void NoticeWait() const {
    if (wait_notice_) wait_notice_();
  }
  // For the Do... operations: why the one under way fails, told before it
  // returns its error; `name` is the operation's own unless given. Without
  // a note the failure is told by its DOS error, the name as its path.
  void NoteFailure(std::string path, std::string_view reason, std::string_view name = {});
  // For the files a layer opens, which set it when they fail.
  const std::shared_ptr<FailureRecord>& failure_record() const { return record_; }
  // How `name`, which led to a file, shows on this system.
  virtual std::string DoShowPath(std::string_view name) { return std::string(name); }

  virtual int DoOpen(std::string_view name, std::uint8_t open_byte,
                     std::unique_ptr<File>& file) = 0;
  virtual int DoCreate(std::string_view name, std::unique_ptr<File>& file) = 0;
  virtual int DoProbe(std::string_view name, std::uint8_t open_byte) = 0;
  virtual int DoRemove(std::string_view name) = 0;
  virtual void DoMarkHostFile(std::string_view name) = 0;
  virtual int DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) = 0;
  virtual int DoCreateReplacement(std::string_view name,
                                  std::unique_ptr<Replacement>& replacement,
                                  std::unique_ptr<File>& file) = 0;
  virtual int DoCommitReplacements(std::span<Replacement* const> replacements,
                                   std::size_t& failed) = 0;
  // Windows and the double match case themselves.
  virtual void DoSpellAsTyped(std::string_view /*name*/, std::string_view /*typed*/) {}

 private:
  std::function<void()> wait_notice_;
  static std::string_view CutName(std::string_view name) {
    return name.substr(0, kMaxFileName);
  }
  int CheckCreateName(std::string_view name) {
    if (name.size() > kMaxFileName) return RefuseLongName(name);
    return HasControlByte(name) ? RefuseControlByte(name) : 0;
  }
  int RefuseControlByte(std::string_view name);
  int RefuseLongName(std::string_view name);
  // Records the failure of an operation on `name` that gave `error`.
  int Finish(std::string_view name, int error);

  std::shared_ptr<FailureRecord> record_ = std::make_shared<FailureRecord>();
  std::optional<FileFailure> pending_;  // the note of the operation under way
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_FILES_H_
