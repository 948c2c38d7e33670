#include "host/changed_during_the_run.h"
#include "host/dos_names.h"

#include <algorithm>

#include "host/dos_entry.h"
#include "platform/files.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"

namespace kelbry {
namespace {

// How many of the entries that match a name are shown.
constexpr std::size_t kTwinsShown = 8;

int Because(Why& why, int error, std::string path, std::string_view reason) {
  why = {std::move(path), std::string(reason)};
  return error;
}

std::string ListedPath(const std::string& dir) { return dir.empty() ? "." : dir; }

// The refusal of a directory's name that more than one entry matches.
int Twins(Why& why, std::string path, std::vector<std::string> names) {
  std::ranges::sort(names);
  std::string reason = "more than one entry matches:";
  for (std::size_t i = 0; i < names.size() && i < kTwinsShown; ++i) {
    reason += (i == 0 ? " " : ", ") + names[i];
  }
  if (names.size() > kTwinsShown) {
    reason += " and " + std::to_string(names.size() - kTwinsShown) + " more";
  }
  return Because(why, dos::kPathNotFound, std::move(path), reason);
}

// An adapter's failure at `path`.
int At(int error, Why& failed, std::string path, Why& why) {
  failed.path = std::move(path);
  why = std::move(failed);
  return error;
}

}  // namespace

// An entry that matches, and what it is.
struct DosNames::Listed {
  std::string name;
  EntryLook look;
};

// An entry chosen, and what it was when chosen.
struct DosNames::Found {
  std::string name;
  EntryLook look;
  std::shared_ptr<Hold> opened;  // already entered, when it was
};

// Where a name has got to: the directory held, the path to it as the
// system reads it, and the entries chosen on from it not entered yet.
struct DosNames::Walk {
  struct Step {
    std::string name;
    EntryLook look;
    bool chosen = false;  // looked at, so it must still be what was seen
    std::string key;      // remembered once entered, when not empty
    std::shared_ptr<Hold> opened;
    std::string at;  // the path to it
  };
  std::shared_ptr<Hold> dir;
  std::string path;
  std::vector<Step> pending;
};

void DosNames::SpellAsTyped(std::string_view name, std::string_view typed) {
  typed_name_ = name;
  typed_spelling_ = typed;
}

int DosNames::Start(bool root, Walk& walk, Why& why) {
  // The root is held for the run; the current directory is the process's.
  if (root && root_) {
    walk.dir = root_;
    return dos::kOk;
  }
  std::unique_ptr<Hold> start;
  Why failed;
  if (int error = adapter_.OpenStart(root, start, failed)) {
    return At(error, failed, root ? "/" : ".", why);
  }
  walk.dir = std::move(start);
  if (root) root_ = walk.dir;
  return dos::kOk;
}

// Opens the entries chosen since the last one entered, each through the
// directory before it.
int DosNames::Enter(Walk& walk, Why& why) {
  for (Walk::Step& step : walk.pending) {
    std::shared_ptr<Hold> next = std::move(step.opened);
    // Entered before, and still the entry it was then.
    const auto before = std::ranges::find(entered_, step.at, &Entered::at);
    if (!next && step.chosen && before != entered_.end() && before->id == step.look.id) {
      next = before->dir;
    }
    if (!next) {
      std::unique_ptr<Hold> opened;
      EntryLook entry;
      FileId reached;
      Why failed;
      if (int error =
              adapter_.OpenDirectory(*walk.dir, step.name, opened, entry, reached, failed)) {
        walk.pending.clear();
        if (failed.cause == Cause::kMissing) {
          return Because(why, dos::kPathNotFound, ListedPath(walk.path), "no such directory");
        }
        return At(error, failed, ListedPath(walk.path), why);
      }
      if (step.chosen && !(entry.id == step.look.id)) {
        walk.pending.clear();
        why = {ListedPath(walk.path), std::string(kChangedDuringTheRun)};
        return dos::kPathNotFound;
      }
      next = std::move(opened);
      if (step.chosen) {
        if (before != entered_.end()) entered_.erase(before);
        entered_.push_back({step.at, entry.id, next});
      }
    }
    if (!step.key.empty()) seen_.push_back({std::move(step.key), step.name, step.look.id, next});
    walk.dir = std::move(next);
  }
  walk.pending.clear();
  return dos::kOk;
}

bool DosNames::OneDirectory(Walk& walk, const std::vector<Listed>& matches) {
  FileId first;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    std::unique_ptr<Hold> dir;
    EntryLook entry;
    FileId reached;
    Why ignored;
    if (adapter_.OpenDirectory(*walk.dir, matches[i].name, dir, entry, reached, ignored) !=
        dos::kOk) {
      return false;
    }
    if (i == 0) {
      first = reached;
    } else if (!(reached == first)) {
      return false;
    }
  }
  return true;
}

// Finds `component` in the directory `walk` holds. `typed`, the spelling
// the user typed, wins when it exists. Otherwise a file's name is the entry
// of that exact name, else the first match in byte order; a directory's
// name that more than one entry matches is refused, exact match or not,
// unless they all lead to one directory: it could be anybody's twin.
// `found.name` stays empty when there is none.
int DosNames::FindEntry(Walk& walk, std::string_view component, std::string_view typed,
                        bool directory, Found& found, Why& why) {
  found = {};
  Why failed;
  if (!typed.empty() &&
      adapter_.LookIn(*walk.dir, typed, found.look, failed) == dos::kOk && found.look.exists()) {
    found.name = typed;
    return dos::kOk;
  }
  const std::string at = JoinPath(walk.path, component);
  std::string key;
  if (directory) {
    for (char c : at) key += DosUpper(c);
    const auto known = std::ranges::find(seen_, key, &Seen::key);
    if (known != seen_.end()) {
      // Still the entry found there, else looked for anew.
      if (adapter_.LookIn(*walk.dir, known->entry, found.look, failed) == dos::kOk &&
          found.look.exists() && found.look.id == known->id) {
        found.name = known->entry;
        found.opened = known->dir;
        return dos::kOk;
      }
      found = {};
      seen_.erase(known);
    }
  }
  EntryLook exact;
  if (int error = adapter_.LookIn(*walk.dir, component, exact, failed)) {
    // What stands in the way is the directory, one we may not search.
    return At(error, failed, failed.cause == Cause::kDenied ? ListedPath(walk.path) : at, why);
  }
  if (exact.exists() && !directory) {
    found.name = component;
    found.look = exact;
    return dos::kOk;
  }
  const NameForm form = adapter_.Names();
  std::vector<std::string> entries;  // those that match
  const auto keep = [&](std::string_view name) {
    if (SameDosName(name, component, form)) entries.emplace_back(name);
  };
  if (int error = adapter_.ListDirectory(*walk.dir, keep, failed)) {
    // A directory we may search but not read (mode 0711): the exact name
    // is all that can be known, as before there were twins to look for.
    if (exact.exists() && failed.cause == Cause::kDenied) {
      found.name = component;
      found.look = exact;
      walk.pending.push_back({found.name, exact, true, std::move(key), {}, at});
      return dos::kOk;
    }
    if (failed.cause == Cause::kMissing) {
      return Because(why, dos::kPathNotFound, ListedPath(walk.path), "no such directory");
    }
    return At(error, failed, ListedPath(walk.path), why);
  }
  std::vector<Listed> matches;
  for (std::string& entry : entries) {
    // Looked at through the directory held; one gone since is not there.
    Listed match{std::move(entry), {}};
    if (match.name == component) {
      match.look = exact;
    } else if (adapter_.LookIn(*walk.dir, match.name, match.look, failed) != dos::kOk) {
      continue;
    }
    if (match.look.exists()) matches.push_back(std::move(match));
  }
  if (exact.exists() && std::ranges::find(matches, component, &Listed::name) == matches.end()) {
    matches.push_back({std::string(component), exact});  // a name the listing does not show
  }
  if (matches.empty()) return dos::kOk;
  if (directory && matches.size() > 1 && !OneDirectory(walk, matches)) {
    std::vector<std::string> names;
    for (const Listed& match : matches) names.push_back(match.name);
    return Twins(why, at, std::move(names));
  }
  const auto chosen = exact.exists() ? std::ranges::find(matches, component, &Listed::name)
                                     : std::ranges::min_element(matches, {}, &Listed::name);
  found.name = chosen->name;
  found.look = chosen->look;
  if (directory) {
    walk.pending.push_back({found.name, found.look, true, std::move(key), {}, JoinPath(walk.path, found.name)});
  }
  return dos::kOk;
}

// The directory that stands for drive `letter`: an entry "X:" or "x:" of
// the current directory. The one typed (`typed`, 0 for none) wins; else,
// when both are there, they must lead to one directory.
int DosNames::FindDrive(char letter, char typed, Walk& walk, Why& failure) {
  // Told only when no drive is found.
  Why why;
  Walk cwd;
  if (int error = Start(false, cwd, failure)) return error;
  const char first = typed != 0 ? typed : letter;
  const char upper = AsciiUpper(first);
  const char lower = static_cast<char>(upper - 'A' + 'a');
  Because(why, dos::kPathNotFound, std::string{letter, ':'}, kDriveNotLinked);
  struct Drive {
    std::string name;
    std::unique_ptr<Hold> dir;
    FileId id;
  };
  std::vector<Drive> drives;
  for (char c : {first, first == upper ? lower : upper}) {
    Drive drive{{c, ':'}, nullptr, {}};
    EntryLook entry;
    Why failed;
    if (adapter_.OpenDirectory(*cwd.dir, drive.name, drive.dir, entry, drive.id, failed) ==
        dos::kOk) {
      if (c == typed) {
        walk.dir = std::move(drive.dir);
        walk.path = drive.name;
        return dos::kOk;
      }
      drives.push_back(std::move(drive));
    } else if (adapter_.LookIn(*cwd.dir, drive.name, entry, failed) == dos::kOk &&
               entry.exists()) {
      Because(why, dos::kPathNotFound, drive.name, "drive link leads to no directory");
    }
  }
  if (drives.empty()) {
    failure = std::move(why);
    return dos::kPathNotFound;
  }
  if (drives.size() > 1 && !(drives[0].id == drives[1].id)) {
    return Twins(failure, std::string{letter, ':'}, {drives[0].name, drives[1].name});
  }
  walk.dir = std::move(drives.front().dir);
  walk.path = drives.front().name;
  return dos::kOk;
}

int DosNames::Resolve(std::string_view name, bool creating, Where& where, Why& why) {
  if (adapter_.MatchesCaseItself()) return adapter_.Resolve(name, creating, where, why);
  where.name = name;
  where.creating = creating;
  // Checked here as well as at the seam: a NUL would end the path early.
  if (HasControlByte(name)) {
    return Because(why, kBadName, std::string(name), "control byte in the name");
  }
  std::string_view typed = name == typed_name_ ? std::string_view(typed_spelling_) : "";
  // The typed spelling only where it is this name's, letter for letter.
  if (typed.size() != name.size() || !SameIgnoringAsciiCase(typed, name)) typed = {};
  Walk walk;
  if (HasDrivePrefix(name)) {
    if (int error = FindDrive(name[0], typed.empty() ? '\0' : typed[0], walk, why)) return error;
    name.remove_prefix(2);
    if (!typed.empty()) typed.remove_prefix(2);
  } else if (!name.empty() && IsDosSeparator(name.front())) {
    if (int error = Start(true, walk, why)) return error;
    walk.path.push_back('/');  // not = "/": a false -Wrestrict of GCC 12
  }
  const bool names_directory = !name.empty() && IsDosSeparator(name.back());
  const std::vector<std::string_view> parts = DosNameComponents(name);
  const std::vector<std::string_view> typed_parts = DosNameComponents(typed);
  if (parts.empty() && walk.path.empty()) return Because(why, dos::kFileNotFound, "", "empty name");
  if (!walk.dir) {
    if (int error = Start(false, walk, why)) return error;
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part == "." || part == "..") {
      walk.pending.push_back({std::string(part), {}, false, {}, {}, {}});
      walk.path = JoinPath(walk.path, part);
      continue;
    }
    if (int error = Enter(walk, why)) return error;
    const bool last = i + 1 == parts.size() && !names_directory;
    Found found;
    const std::string_view typed_part = i < typed_parts.size() ? typed_parts[i] : "";
    if (int error = FindEntry(walk, part, typed_part, !last, found, why)) return error;
    if (found.name.empty()) {
      if (!last) {
        return Because(why, dos::kPathNotFound, JoinPath(walk.path, part), "no such directory");
      }
      if (!creating) return Because(why, dos::kFileNotFound, JoinPath(walk.path, part), "no such file");
      found.name = part;
    }
    if (!last && walk.pending.empty()) {
      walk.pending.push_back({found.name, found.look, !found.opened, {}, std::move(found.opened),
                              JoinPath(walk.path, found.name)});
    }
    walk.path = JoinPath(walk.path, found.name);
  }
  if (names_directory && walk.path.back() != '/') walk.path += '/';
  where.path = std::move(walk.path);
  return dos::kOk;
}

}  // namespace kelbry
