// The board's file rules, once for every system: the host's files are only
// ever read, the listings are replaced whole. Built on a FileAdapter, which
// tells what the system is and does what it is told; what is refused, and
// why, is decided here and in the parts this facade calls: the host guard
// (host_guard.h), the run's exclusion (run_exclusion.h) and the commit
// (commit.h).
// - A link the adapter follows itself in a sticky directory all may write
//   to is followed only when the run's user or the directory's owner owns
//   it, the kernel's rule for such links.
// - The scratch file is held against other runs and never written through:
//   a link, a file of several names or a host file in its place is taken
//   away and a new file made, unless the host reaches a file by that entry.
//   A step of it that fails for a change under it is made again, at most
//   kScratchFileTries times.
// - A replacement is refused as a create would be, on a host entry, and
//   while another replacement of the same entry is pending (two listings in
//   one file: only the last would be left).
#ifndef KELBRY_HOST_BOARD_FILES_H_
#define KELBRY_HOST_BOARD_FILES_H_

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"
#include "host/host_guard.h"
#include "host/run_exclusion.h"
#include "platform/clock.h"
#include "platform/file_adapter.h"
#include "platform/files.h"

namespace kelbry {

// How often the scratch file is made again when its entry changes under it.
inline constexpr int kScratchFileTries = 8;

class BoardFiles : public FileSystem {
 public:
  // The adapter and the clock must outlive this object; the adapter is
  // used from its first call, the clock measures and paces the wait for
  // another run.
  BoardFiles(FileAdapter& adapter, Clock& clock);
  BoardFiles(const BoardFiles&) = delete;
  BoardFiles& operator=(const BoardFiles&) = delete;
  // Lets go of held files, which stay on disk. Its replacements must be
  // gone first.
  ~BoardFiles() override;

 protected:
  // Whether a file is one of the host's, or the held scratch file.
  bool IsHostFileId(const FileId& id) const { return guard_.IsHostFile(id); }
  bool IsHeldId(const FileId& id) const { return guard_.IsHeld(id); }

  std::string DoShowPath(std::string_view name) override;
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
  void DoSpellAsTyped(std::string_view name, std::string_view typed) override {
    names_.SpellAsTyped(name, typed);
  }
  // Where `name` leads, as the rules resolve it.
  int Resolve(std::string_view name, bool creating, Where& where, Why& why) {
    return names_.Resolve(name, creating, where, why);
  }

 private:
  class Pending;
  // Whether a pending replacement is for the entry `entry`.
  bool Twinned(const EntryId& entry) const;
  // Locks the directory `target` is in against other runs, waiting for
  // them, then takes away what earlier runs left there.
  int ExcludeOtherRuns(const Where& target);
  // One try of CreateHeld.
  int TryCreateHeld(const Where& where, std::string_view name, std::unique_ptr<File>& file,
                    bool& again);
  // Notes an adapter's failure, or a refusal at `where`, and gives back
  // `error`.
  int Failed(int error, const Why& why, std::string_view name = {});
  int Refuse(int error, const Where& where, std::string_view reason);

  FileAdapter& adapter_;
  Clock& clock_;
  DosNames names_;
  HostGuard guard_;
  RunExclusion exclusion_;  // from the first replacement to the commit
  std::vector<Pending*> pending_;  // alive, all of them ours
};

}  // namespace kelbry

#endif  // KELBRY_HOST_BOARD_FILES_H_
