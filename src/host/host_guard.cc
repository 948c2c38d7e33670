/*
 * Decides whether an intent on an entry is refused, and keeps the identities, entries and holds
 * such decisions rest on. Mark adds to the lists of host files and entries, which never shrink;
 * Hold and LetGo add and drop scratch files. The queries only read these lists, so a file has to
 * be marked or held before they know it. RefusedFor keeps no state and works from the flags it is
 * given.
 */
#include "host/host_guard.h"

#include <algorithm>

#include "host/dos_entry.h"

namespace kelbry {
namespace {

struct RefusalRow {
  Intent intent;
  // Points at the one HostFacts flag that triggers this row, so a new refusal needs a row and no
  // new branch.
  bool HostFacts::*fact;
  std::string_view words;
};

// In the order they are told: the first that applies.
constexpr RefusalRow kRefusals[] = {
    {Intent::kWrite, &HostFacts::host_file, "one of the host's files, never written"},
    {Intent::kCreate, &HostFacts::host_file, "one of the host's files, never written"},
    {Intent::kCreate, &HostFacts::host_entry, "one of the host's names, never created"},
    {Intent::kRemove, &HostFacts::host_entry, "one of the host's files, never removed"},
    {Intent::kRemove, &HostFacts::host_file, "one of the host's files, never removed"},
    {Intent::kTakeAway, &HostFacts::host_entry, "leads to one of the host's files, never replaced"},
    {Intent::kReplace, &HostFacts::host_file, "one of the host's files, never written"},
    {Intent::kReplace, &HostFacts::held, "the run's own scratch file"},
    {Intent::kReplace, &HostFacts::host_entry, "one of the host's names, never replaced"},
    {Intent::kReplace, &HostFacts::host_file_name,
     "has the name of one of the host's files, never replaced"},
};

constexpr std::string_view kHostFileNames[] = {"STATUS.DAT", "KELBRY.CFG", "USER.LST"};

}  // namespace

// Row order decides: kReplace with both `held` and `host_entry` set gives the scratch file's
// words, as that row stands first. An intent with no row for a set flag gets an empty view, which
// means allowed.
std::string_view RefusedFor(Intent intent, const HostFacts& facts) {
  for (const RefusalRow& row : kRefusals) {
    if (row.intent == intent && facts.*row.fact) return row.words;
  }
  return {};
}

bool HasHostFileName(std::string_view entry, NameForm form) {
  return std::ranges::any_of(kHostFileNames, [entry, form](std::string_view host) {
    return SameDosName(entry, host, form);
  });
}

void HostGuard::Mark(FileAdapter& adapter, const Where& where) {
  Why ignored;
  std::unique_ptr<kelbry::Hold> pin;
  FileId id;
  // Held open, so that its identity is never given to a new file while the
  // run lasts (a host file saved anew lets go of its old one).
  if (adapter.Pin(where, pin, id) && !IsHostFile(id)) {
    // The identity is kept even when Pin succeeds without handing over a hold.
    host_files_.push_back(id);
    if (pin) host_pins_.push_back(std::move(pin));
  }
  // Every entry on the way, so that none of them is taken away or
  // replaced either, whatever file it holds by then.
  std::vector<Where> way{where};
  Where target;
  EntryLook look;
  std::vector<LinkHop> hops;
  // When Follow fails, `target` is left out, but `where` and the hops gathered so far are still
  // noted.
  const bool reached = adapter.Follow(where, target, look, hops, ignored) == dos::kOk;
  for (const LinkHop& hop : hops) way.push_back({hop.path, where.name, true});
  if (reached) way.push_back(std::move(target));
  for (const Where& on_way : way) {
    EntryId entry;
    if (adapter.EntryOf(on_way, entry)) host_entries_.push_back(std::move(entry));
  }
}

bool HostGuard::IsHostFile(const FileId& id) const {
  return std::ranges::find(host_files_, id) != host_files_.end();
}

bool HostGuard::IsHostEntry(const EntryId& entry, NameForm form) const {
  return std::ranges::any_of(host_entries_, [&entry, form](const EntryId& host) {
    return SameDosEntry(host, entry, form);
  });
}

// An entry the adapter cannot identify counts as not the host's.
bool HostGuard::IsHostEntry(FileAdapter& adapter, const Where& where) const {
  EntryId entry;
  return adapter.EntryOf(where, entry) && IsHostEntry(entry, adapter.Names());
}

void HostGuard::Hold(std::unique_ptr<kelbry::Hold> hold, const FileId& id) {
  held_.push_back({std::move(hold), id});
}

bool HostGuard::IsHeld(const FileId& id) const {
  return std::ranges::any_of(held_, [&id](const Held& held) { return held.id == id; });
}

// Erasing the record destroys its hold too; an unknown identity changes nothing.
void HostGuard::LetGo(const FileId& id) {
  const auto held = std::ranges::find_if(held_, [&id](const Held& h) { return h.id == id; });
  if (held != held_.end()) held_.erase(held);
}

}  // namespace kelbry
