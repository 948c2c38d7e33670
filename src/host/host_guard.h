// The host's files and names, and one table of what the rules refuse to
// do with them, for which intent and why.
// - The host's files are known by identity, so no other name or link
//   reaches one for writing, and held open (pinned) so that no new file
//   gets their identity while the run lasts. Their entries, and every link
//   on the way to them, are known by directory and name as DOS compares
//   names, whether a file is there or not, so a file saved anew under one
//   is still the host's and no file is ever made under one.
// - No replacement goes to a file of a host file's name in any directory:
//   the last guard, where another mount of a host directory hides its
//   identity.
// - The run's own scratch file, held, is no listing's.
#ifndef KELBRY_HOST_HOST_GUARD_H_
#define KELBRY_HOST_HOST_GUARD_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_adapter.h"

namespace kelbry {

// What a run means to do with an entry.
enum class Intent : std::uint8_t { kWrite, kCreate, kRemove, kTakeAway, kReplace };

// What is known of the entry, as far as the caller has looked.
struct HostFacts {
  bool host_file = false;       // its file is one of the host's
  bool host_entry = false;      // it, or an entry on its way, is a host's name
  bool held = false;            // its file is the run's own scratch file
  bool host_file_name = false;  // it has a host file's name
};

// The words of the first refusal in the table that `facts` meet for
// `intent`; empty for none.
std::string_view RefusedFor(Intent intent, const HostFacts& facts);

// The names of the host's files wherever they are (the last guard).
bool HasHostFileName(std::string_view entry, NameForm form);

class HostGuard {
 public:
  // Pins the file `where` leads to and notes every entry on its way.
  void Mark(FileAdapter& adapter, const Where& where);
  bool IsHostFile(const FileId& id) const;
  bool IsHostEntry(const EntryId& entry, NameForm form) const;
  bool IsHostEntry(FileAdapter& adapter, const Where& where) const;

  // The scratch file, held against other runs until let go.
  void Hold(std::unique_ptr<kelbry::Hold> hold, const FileId& id);
  bool IsHeld(const FileId& id) const;
  void LetGo(const FileId& id);

 private:
  struct Held {
    std::unique_ptr<kelbry::Hold> hold;
    FileId id;
  };
  std::vector<FileId> host_files_;
  std::vector<std::unique_ptr<kelbry::Hold>> host_pins_;
  std::vector<EntryId> host_entries_;
  std::vector<Held> held_;
};

}  // namespace kelbry

#endif  // KELBRY_HOST_HOST_GUARD_H_
