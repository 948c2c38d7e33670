// An in-memory file system for tests, with faults to order: the board's
// file rules (host/board_files.h) over an adapter that keeps its files in
// memory, so the tests run the rules the program runs. Names compare
// case-blind with "/" and "\" alike; every directory a name passes through
// is there. An entry may be a link to another name: two names for one
// file, followed as a symbolic link is. Other runs are modelled only as
// the entries they hold and as a directory they have locked for a number of
// looks. A replacement's writes meet the faults of the name it replaces.
#ifndef KELBRY_TESTING_MEMORY_FILES_H_
#define KELBRY_TESTING_MEMORY_FILES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/board_files.h"
#include "platform/file_adapter.h"
#include "testing/fake_clock.h"

namespace kelbry {

class MemoryFiles final : public FileAdapter {
 public:
  // Faults for one name; each count is how many more times it strikes
  // (-1: always).
  struct Faults {
    int open_failures = 0;
    int open_error = 5;
    int create_failures = 0;
    int create_error = 5;
    int read_failures = 0;
    int read_error = 30;
    int close_failures = 0;
    int close_error = 6;
    // Writes fail with kDiskWriteError once the file would pass this size.
    std::int64_t size_limit = -1;
    // A replacement of this name that cannot be put in place at commit.
    int replace_failures = 0;
    int replace_error = 5;
  };
  struct Node {
    std::shared_ptr<std::string> data = std::make_shared<std::string>();
    Faults faults;
    bool exists = false;
    bool directory = false;
    bool device = false;       // neither a file nor a directory: a FIFO, a device
    std::uint64_t serial = 0;  // the file's identity while the double lasts
    std::string spelling;      // the entry's name as last set, case kept
  };

  static std::string Key(std::string_view name);
  Node& NodeAt(const std::string& key);
  // The key a name's links lead to; empty for a loop.
  std::string Target(std::string key) const;
  // The file a name leads to, or nullptr.
  const Node* Find(std::string_view name) const;
  // Every name a node was ever made for.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, node] : nodes_) keys.push_back(key);
    return keys;
  }

  std::map<std::string, std::string> links;  // link key -> the key it names
  // Keys of files another run holds, or another user owns.
  std::set<std::string> held_by_others;
  std::set<std::string> others_files;
  // Directory keys (ending in "\\") another run has locked, and for how
  // many more tries of a lock; every try counted.
  std::map<std::string, int> locked_by_others;
  int lock_tries = 0;
  int locks_held = 0;
  // What the file system does: swap two entries, give a file a second
  // name, make a file without a name, rename keeping the old file in one
  // call (as Windows does, in place of swaps and links).
  bool swaps = true;
  bool hard_links = true;
  bool unnamed = true;
  bool replaces_keeping = false;
  // Removals in a held directory (RemoveIn) that fail.
  int drop_failures = 0;
  // ReplaceKeepingIn calls that keep the old file aside, then fail with
  // the new one still where it was, as Windows may leave them.
  int half_replaces = 0;
  // Told of every call call_faults can strike, by name and count, before
  // it is done (to note a stop while one runs, say).
  std::function<void(std::string_view op, int call)> on_call;
  // Link key -> its target as spelled, shown by EntryOf of where it leads,
  // as a system that compares names as they are would show it.
  std::map<std::string, std::string> spelled_links;
  bool lists_directories = false;
  // Directory keys whose entry is another file once opened than when
  // looked at, as if put there between the two.
  std::set<std::string> changed_on_open;
  // Link key -> what Follow reports of it; a link not here is the run's
  // user's, in a directory of the run's user.
  std::map<std::string, LinkHop> link_hops;
  std::uint64_t run_user = 1000;
  // A fault of one operation (by its name: "SwapIn", "RemoveIn", ...): its
  // `nth` call fails with `error` and `cause` (a kind the rules may try
  // again after), and so do the `more` calls after it (-1: every one).
  // One operation may have several.
  struct CallFault {
    int nth = 1;
    int error = 5;
    Cause cause = Cause::kOther;
    int more = 0;
  };
  std::multimap<std::string, CallFault, std::less<>> call_faults;
  void Fault(std::string op, CallFault fault) { call_faults.emplace(std::move(op), fault); }
  // Every call of an operation that call_faults can strike, by name.
  std::map<std::string, int, std::less<>> calls;
  std::vector<std::uint8_t> open_bytes;
  int open_calls = 0;
  int open_files = 0;
  // With `lists_directories` the rules resolve names over the double's
  // listings, as on a system that keeps case: for tests of that walk alone.
  bool MatchesCaseItself() const override { return !lists_directories; }
  // New files made and not yet in place under a name of their own (one
  // not of the temporary form), nor destroyed.
  int PendingReplacements() const;
  int Resolve(std::string_view name, bool creating, Where& where, Why& why) override;
  int OpenStart(bool root, std::unique_ptr<Hold>& dir, Why& why) override;
  int OpenDirectory(Hold& in, std::string_view name, std::unique_ptr<Hold>& dir,
                    EntryLook& entry, FileId& reached, Why& why) override;
  int ListDirectory(Hold& dir, const std::function<void(std::string_view)>& each,
                    Why& why) override;
  int LookIn(Hold& dir, std::string_view name, EntryLook& look, Why& why) override;
  int Follow(const Where& where, Where& target, EntryLook& look, std::vector<LinkHop>& hops,
             Why& why) override;
  std::uint64_t RunUser() const override { return run_user; }
  int Look(const Where& where, bool follow, dos::IoOp op, EntryLook& look, Why& why) override;
  bool EntryOf(const Where& where, EntryId& entry) override;
  std::string Show(const Where& where) override {
    return where.name.empty() ? where.path : where.name;
  }
  int CheckOpenByte(std::string_view, std::uint8_t, Why&) override { return 0; }
  int Probe(const Where& where, std::uint8_t open_byte) override;
  int Open(const Where& where, std::string_view name, std::uint8_t open_byte,
           std::unique_ptr<File>& file, EntryLook& look, Why& why) override;
  int Share(File&, std::uint8_t, const Where&, Why&) override { return 0; }
  int OpenToCreate(const Where& where, std::string_view name, std::unique_ptr<File>& file,
                   EntryLook& look, Why& why) override;
  int Empty(File& file, const Where& where, Why& why) override;
  int CheckWritable(const Where&, const EntryLook&, Why&) override { return 0; }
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
  std::uint64_t ProcessId() const override { return 0; }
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
  EntryLook LookAtKey(const std::string& key);
  // What is at `key`, a link itself unless `follow`.
  EntryLook EntryAt(const std::string& key, bool follow);
  // Counts a call of `op`; gives the error of a fault that strikes it, told
  // of `path`.
  int CallFails(std::string_view op, const std::string& path, Why& why);
  // Moves the entry `source` to `dest`, spelled `spelled`.
  void MoveEntry(const std::string& source, const std::string& dest, std::string_view spelled);
  friend class MemoryFile;

  std::map<std::string, Node> nodes_;  // never erased: files point into it
  std::uint64_t next_serial_ = 1;
  std::set<std::string> file_locks_;  // files a hold has locked
  std::multiset<std::uint64_t> new_files_;  // the serials of new files open
};

// Built before the rules that use it, gone after them.
struct MemoryAdapterOwner {
  MemoryFiles adapter;
  FakeClock clock;  // poll: the wait for another run paces itself on it
};

class MemoryFileSystem final : private MemoryAdapterOwner, public BoardFiles {
 public:
  using Faults = MemoryFiles::Faults;
  MemoryFileSystem() : BoardFiles(adapter, MemoryAdapterOwner::clock) {}

  void SetFile(std::string_view name, std::string contents);
  // Makes `name` a link to `target`: two names for one file.
  void SetLink(std::string_view name, std::string_view target);
  // Makes `name` a second name (a hard link) of the file `of`.
  void SetSecondName(std::string_view name, std::string_view of);
  // The same, the entry it leads to shown as `target` spells it.
  void SetLinkKeepingCase(std::string_view name, std::string_view target);
  // Makes the link `name` one of `owner`, in a directory of `dir_owner`.
  void SetLinkOwner(std::string_view name, std::uint64_t owner, std::uint64_t dir_owner,
                    bool dir_sticky, bool dir_writable_by_all);
  void SetRunUser(std::uint64_t user) { adapter.run_user = user; }
  void SetDirectory(std::string_view name);
  void SetDevice(std::string_view name);
  bool HasFile(std::string_view name) const;
  // The contents of a file; empty when it does not exist.
  std::string Contents(std::string_view name) const;
  Faults& FaultsFor(std::string_view name);
  // The names of a directory's files, in key form ("DIR\\NAME").
  std::vector<std::string> FilesIn(std::string_view dir) const;
  MemoryFiles& files() { return adapter; }
  FakeClock& clock() { return MemoryAdapterOwner::clock; }

  // Every open byte passed to Open and Probe, in order.
  std::vector<std::uint8_t>& open_bytes = adapter.open_bytes;
  // Calls of Open only; probes are not counted.
  int& open_calls = adapter.open_calls;
  // Files currently open.
  int& open_files = adapter.open_files;
  // Replacements made and neither committed nor destroyed yet.
  int PendingReplacements() const { return adapter.PendingReplacements(); }

  bool IsHostFile(std::string_view name);
  bool IsHeld(std::string_view name);
};

}  // namespace kelbry

#endif  // KELBRY_TESTING_MEMORY_FILES_H_
