/*
 * Plays a file system in memory for tests, with failures a test can order. Names are turned into
 * upper-case keys; each key leads to a node holding shared contents, a serial that stands for the
 * file's identity, and the faults of that name, while symbolic links live in a map of their own.
 * Calls that open files hand out handles sharing a node's contents, so renames and removals move
 * or replace the pointer and leave open handles as they were. Numbered faults are met in CallFails
 * and per-name ones through Strikes. MemoryFileSystem's methods at the end arrange and inspect
 * this state.
 */
#include "testing/memory_files.h"

#include <algorithm>

#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

// Whether a fault with `count` strikes now; a positive count is used up.
bool Strikes(int& count) {
  // Zero never strikes, and a negative count strikes each time without being used up. A count of 2
  // gives two failures, and the third call goes through.
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

// The key up to its last backslash: A\B\C gives A\B. A bare name gives the empty string, which
// stands for the current directory.
std::string DirectoryOf(const std::string& key) {
  const std::size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// Why a verb fails: the double's file system does not do it, nothing is
// there, or the name is taken.
int Unsupported(const std::string& path, Why& why) {
  // The code is the same access denied that other failures return, so a caller tells this one
  // apart by its cause.
  why = {path, "not supported by the file system", Refusal::kNone, Cause::kUnsupported};
  return dos::kAccessDenied;
}
int Missing(const std::string& path, Why& why) {
  why = {path, dos::Reason(dos::kFileNotFound), Refusal::kNone, Cause::kMissing};
  return dos::kFileNotFound;
}
int Taken(const std::string& path, Why& why) {
  why = {path, dos::Reason(dos::kFileExists), Refusal::kNone, Cause::kExists};
  return dos::kFileExists;
}

}  // namespace

// An open handle with its own position. It shares the contents string instead of reaching it
// through the node, so a node given a new string later does not disturb it. The faults come from
// `node`, which need not be the node holding the data: behind a link it is the link's own name,
// and for a new file the name it is told under.
class MemoryFile final : public File {
 public:
  // Writes into `data` under the faults of `node`.
  MemoryFile(MemoryFiles& fs, std::string_view name, MemoryFiles::Node& node,
             std::shared_ptr<std::string> data, bool readable, bool writable)
      : fs_(&fs),
        record_(fs.record()),
        name_(name),
        node_(&node),
        data_(std::move(data)),
        readable_(readable),
        writable_(writable) {
    // Given back once, by Close or else by the destructor; open_ tells which of them has to do it.
    ++fs_->open_files;
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() override {
    if (open_) --fs_->open_files;
  }

  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (!open_ || !readable_) return Fail(dos::kInvalidHandle);
    if (Strikes(node_->faults.read_failures)) return Fail(node_->faults.read_error);
    const std::string& data = *data_;
    // At or past the end nothing is copied and the call still succeeds with `got` at 0, which is
    // how the end of the file is told.
    if (position_ < data.size()) {
      got = std::min(count, data.size() - position_);
      std::copy_n(data.data() + position_, got, buffer);
      position_ += got;
    }
    return dos::kOk;
  }

  int Write(std::string_view text) override {
    if (!open_ || !writable_) return Fail(dos::kInvalidHandle);
    std::size_t room = text.size();
    // A negative limit means none. With a limit of 10, the position at 8 and five bytes to write,
    // room becomes 2: two bytes are stored and the call then fails.
    const std::int64_t limit = node_->faults.size_limit;
    if (limit >= 0) {
      const auto max = static_cast<std::size_t>(limit);
      room = position_ >= max ? 0 : std::min(room, max - position_);
    }
    if (room > 0) {
      std::string& data = *data_;
      // Growing first lets replace overwrite in place and fills with zero bytes the gap a seek
      // past the end left. With 3 bytes held, position 5 and room 2, the string grows to 7 and
      // bytes 3 and 4 are zero.
      if (data.size() < position_ + room) data.resize(position_ + room);
      data.replace(position_, room, text.substr(0, room));
      position_ += room;
    }
    // What fitted stays written when the call fails. An empty text succeeds even at the limit, as
    // nothing was cut from it.
    return room < text.size() ? Fail(dos::kDiskWriteError) : dos::kOk;
  }

  int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) override {
    if (!open_) return Fail(dos::kInvalidHandle);
    // An origin other than kStart counts from the end, so with 10 bytes held an offset of -4 leads
    // to 6.
    const std::int64_t base =
        from == SeekFrom::kStart ? 0 : static_cast<std::int64_t>(data_->size());
    // Refused before position_ is touched, so a failed seek leaves the handle where it was. Only a
    // place before the start is refused; one past the end is allowed.
    if (base + offset < 0) return Fail(dos::kGeneralFailure);
    position_ = static_cast<std::size_t>(base + offset);
    position = base + offset;
    return dos::kOk;
  }

  int Close() override {
    // A second close is an error and must return here, or open_files would be lowered twice.
    if (!open_) return Fail(dos::kInvalidHandle);
    // Like a real close, a failing one still gives up the handle.
    open_ = false;
    --fs_->open_files;
    if (Strikes(node_->faults.close_failures)) return Fail(node_->faults.close_error);
    return dos::kOk;
  }

  bool IsDirectory() const override { return directory_; }
  void Clear() { data_->clear(); }  // in place: files already open see it emptied
  // Set by Open from the target node after construction; files made by the other calls keep false.
  bool directory_ = false;

 private:
  // A memory file has no other path than its name.
  int Fail(int error) const {
    *record_ = FileFailure{name_, name_, dos::Reason(error)};
    return error;
  }

  MemoryFiles* fs_;
  std::shared_ptr<FailureRecord> record_;
  std::string name_;
  // Points into the file system's nodes. Removing or moving a file marks its node absent and keeps
  // the entry, and this pointer depends on that.
  MemoryFiles::Node* node_;
  std::shared_ptr<std::string> data_;
  bool readable_;
  bool writable_;
  bool open_ = true;
  std::size_t position_ = 0;
};

namespace {

// A directory held: its entries' keys begin with `prefix`.
class MemoryDir final : public DirHandle {
 public:
  explicit MemoryDir(const std::string& dir)
      : path(MemoryFiles::Key(dir)), prefix(path.empty() ? "" : path + "\\") {}
  std::string KeyOf(std::string_view name) const { return prefix + MemoryFiles::Key(name); }
  // Declared before prefix, whose initializer reads it; members are initialized in order of
  // declaration.
  const std::string path;
  const std::string prefix;
};

// A new file's contents, known by their serial while open.
class MemoryNewFile final : public NewFile {
 public:
  // Enters the serial among the new files, where PendingReplacements finds it until this object is
  // destroyed.
  MemoryNewFile(std::multiset<std::uint64_t>& open, std::uint64_t id, std::string told_key)
      : open_(open), serial(id), told(std::move(told_key)) {
    open_.insert(serial);
  }
  MemoryNewFile(const MemoryNewFile&) = delete;
  MemoryNewFile& operator=(const MemoryNewFile&) = delete;
  // Erasing by iterator takes out one occurrence; erasing by value would take out every equal
  // serial in the multiset.
  ~MemoryNewFile() override { open_.erase(open_.find(serial)); }

 private:
  std::multiset<std::uint64_t>& open_;

 public:
  // Copied into a node when the file gets a name, which is how a node and this object are known to
  // be the same file.
  const std::uint64_t serial;
  const std::string told;  // the key whose faults its writes meet
  // Shared with the handle CreateIn returns and with any node naming the file, so text written
  // through the handle shows under the name at once.
  std::shared_ptr<std::string> data = std::make_shared<std::string>();
};

// A file held open to be locked against other runs.
class MemoryFileHold final : public Hold {
 public:
  // Starts unlocked; LockAgainstOtherRuns enters the key in the set and marks the hold.
  MemoryFileHold(std::string file, std::set<std::string>& locks) : key(std::move(file)), locks_(locks) {}
  MemoryFileHold(const MemoryFileHold&) = delete;
  MemoryFileHold& operator=(const MemoryFileHold&) = delete;
  ~MemoryFileHold() override {
    // A hold that was refused must not take out the key, since it belongs to the hold that has the
    // lock.
    if (locked) locks_.erase(key);
  }
  const std::string key;
  bool locked = false;

 private:
  std::set<std::string>& locks_;
};

// A directory locked against other runs.
class MemoryLock final : public Hold {
 public:
  MemoryLock(std::string key, int& held) : dir(std::move(key)), held_(held) {}
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;
  ~MemoryLock() override {
    if (locked) --held_;
  }
  // Ends in a backslash, the form in which locked_by_others is searched.
  const std::string dir;
  bool locked = false;
  void Lock() {
    locked = true;
    ++held_;
  }

 private:
  int& held_;
};

}  // namespace

// "sub/Out.txt" becomes SUB\OUT.TXT. Only ASCII letters change, and dots and doubled separators
// stay. A key passed through again comes out the same, so callers may apply this to a path that is
// already a key.
std::string MemoryFiles::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

// Makes the entry when the key is new, so having a node does not mean there is a file: callers
// check `exists`. A serial of 0 marks a node not yet numbered.
MemoryFiles::Node& MemoryFiles::NodeAt(const std::string& key) {
  Node& node = nodes_[key];
  if (node.serial == 0) node.serial = next_serial_++;
  return node;
}

// Follows links until a key is none. With A leading to B and B to C, the third lookup returns C. A
// loop, or a chain of kLinkHops links or more, gives the empty key, which LookAtKey reports as
// nothing there.
std::string MemoryFiles::Target(std::string key) const {
  for (int hops = 0; hops < kLinkHops; ++hops) {
    const auto link = links.find(key);
    if (link == links.end()) return key;
    key = link->second;
  }
  return {};
}

// Searches without NodeAt, so that asking about a name adds no node and the method can stay const.
const MemoryFiles::Node* MemoryFiles::Find(std::string_view name) const {
  const auto it = nodes_.find(Target(Key(name)));
  return it != nodes_.end() && it->second.exists ? &it->second : nullptr;
}

EntryLook MemoryFiles::LookAtKey(const std::string& key) {
  EntryLook look;
  if (key.empty()) return look;
  const Node& node = NodeAt(key);
  if (!node.exists) {
    // A directory a name below passes through.
    const std::string below = key + "\\";
    // With only A\B existing, a look at A finds a directory although none was set there.
    if (std::ranges::any_of(nodes_, [&below](const auto& other) {
          return other.second.exists && other.first.starts_with(below);
        })) {
      look.kind = EntryKind::kDirectory;
      // The serial sits at the key with a trailing backslash, where EntryOf also looks, so both
      // give such a directory the same id.
      look.id = {3, NodeAt(below).serial, 0};
      look.what = "is a directory";
    }
    return look;
  }
  // The device mark is tested first and wins over the directory mark.
  look.kind = node.device      ? EntryKind::kOther
              : node.directory ? EntryKind::kDirectory
                               : EntryKind::kFile;
  if (node.device) look.what = "is a device";
  // The first number keeps kinds of identity from matching each other: 1 for a node, 2 for a link
  // itself, 3 for a directory known by its path, 4 for an entry altered by changed_on_open.
  look.id = {1, node.serial, 0};
  if (!node.directory) {
    // Existing nodes that share the serial are names of one file, this one included: a file with
    // one second name gives 2.
    look.names = static_cast<std::uint32_t>(std::ranges::count_if(nodes_, [&node](const auto& other) {
      return other.second.exists && other.second.serial == node.serial;
    }));
  }
  if (node.directory) look.what = "is a directory";
  return look;
}

// Counts the calls of each operation from 1 and returns the error of the first fault covering this
// one. The hook runs before the faults are searched, so a test can change files, or add a fault,
// and have it count for this very call.
int MemoryFiles::CallFails(std::string_view op, const std::string& path, Why& why) {
  const int n = ++calls[std::string(op)];
  if (on_call) on_call(op, n);
  for (auto [at, end] = call_faults.equal_range(op); at != end; ++at) {
    const CallFault& f = at->second;
    // A fault covers call nth and the `more` calls after it; nth 2 with more 1 fails calls 2 and
    // 3. A negative `more` never ends.
    if (n < f.nth || (f.more >= 0 && n > f.nth + f.more)) continue;
    why = {path, dos::Reason(f.error), Refusal::kNone, f.cause};
    return f.error;
  }
  return dos::kOk;
}

int MemoryFiles::Resolve(std::string_view name, bool creating, Where& where, Why& /*why*/) {
  where = {Key(name), std::string(name), creating};
  return dos::kOk;
}

namespace {

// A directory of the double, by its key ("" the current one).
class MemoryDirectory final : public Hold {
 public:
  explicit MemoryDirectory(std::string dir_key) : key(std::move(dir_key)) {}
  const std::string key;
};

// From A\B, ".." gives A and "." gives A\B again; from the current directory ".." stays at the
// empty key.
std::string Child(const std::string& dir, std::string_view name) {
  if (name == ".") return dir;
  if (name == "..") return DirectoryOf(dir);
  return dir.empty() ? MemoryFiles::Key(name) : dir + "\\" + MemoryFiles::Key(name);
}

}  // namespace

int MemoryFiles::OpenStart(bool root, std::unique_ptr<Hold>& dir, Why& /*why*/) {
  dir = std::make_unique<MemoryDirectory>(root ? "\\" : "");
  return dos::kOk;
}

// `entry` describes the name itself, which may be a link, and `reached` the directory it led to.
// The entry is filled in even when the call then fails.
int MemoryFiles::OpenDirectory(Hold& in, std::string_view name, std::unique_ptr<Hold>& dir,
                               EntryLook& entry, FileId& reached, Why& why) {
  const std::string key = Child(static_cast<MemoryDirectory&>(in).key, name);
  entry = EntryAt(key, false);
  // A fresh serial each time means no id from an earlier look can match, as if the entry had been
  // exchanged in between.
  if (changed_on_open.contains(key)) entry.id = {4, next_serial_++, 0};
  const std::string led = entry.kind == EntryKind::kLink ? Target(key) : key;
  const EntryLook there = EntryAt(led, false);
  // The error code is the same for a file in the way and for nothing at all; the cause tells them
  // apart.
  if (there.kind != EntryKind::kDirectory) {
    why = {std::string(name), dos::Reason(dos::kPathNotFound), Refusal::kNone,
           there.exists() ? Cause::kOther : Cause::kMissing};
    return dos::kPathNotFound;
  }
  reached = there.id;
  // Held by the key the link led to, so a later ".." goes to the parent of the target and not of
  // the link.
  dir = std::make_unique<MemoryDirectory>(led);
  return dos::kOk;
}

// Gathers the names in a map before reporting, so each child comes once however many nodes lie
// below it, and the callback does not run while the nodes are being walked.
int MemoryFiles::ListDirectory(Hold& dir, const std::function<void(std::string_view)>& each,
                               Why& /*why*/) {
  const std::string& key = static_cast<MemoryDirectory&>(dir).key;
  const std::string prefix = key.empty() ? "" : key + "\\";
  std::map<std::string, std::string> listed;  // by key, each as spelled
  for (const auto& [other, node] : nodes_) {
    // A key equal to the prefix is the directory itself and names no child.
    if (!node.exists || !other.starts_with(prefix) || other.size() == prefix.size()) continue;
    const std::string rest = other.substr(prefix.size());
    const std::size_t slash = rest.find('\\');
    // Under A, both A\B and A\B\C come down to B. Without a further backslash `slash` is npos and
    // substr takes the whole rest.
    std::string& name = listed[rest.substr(0, slash)];
    // Only the child's own node knows its spelling; a deeper node supplies just the key's part,
    // and only while no name has been set.
    if (slash == std::string::npos && !node.spelling.empty()) name = node.spelling;
    if (name.empty()) name = rest.substr(0, slash);
  }
  for (const auto& [link, target] : links) {
    if (link.starts_with(prefix) && link.find('\\', prefix.size()) == std::string::npos) {
      // Leaves a name already listed from a node as it is.
      listed.try_emplace(link.substr(prefix.size()), link.substr(prefix.size()));
    }
  }
  for (const auto& [key_name, name] : listed) each(name);
  return dos::kOk;
}

int MemoryFiles::LookIn(Hold& dir, std::string_view name, EntryLook& look, Why& /*why*/) {
  const std::string key = Child(static_cast<MemoryDirectory&>(dir).key, name);
  look = EntryAt(key, false);
  // A file is found by its name as spelled, as a system that keeps case
  // finds it.
  const auto node = nodes_.find(key);
  // A file set as ReadMe and asked for as README gives an empty look, though the call succeeds. A
  // node with no spelling, as SetDevice makes, is found in any case.
  if (node != nodes_.end() && !node->second.spelling.empty() && node->second.spelling != name) {
    look = EntryLook{};
  }
  return dos::kOk;
}

int MemoryFiles::Follow(const Where& where, Where& target, EntryLook& look,
                        std::vector<LinkHop>& hops, Why& why) {
  const std::string at = Key(where.path);
  if (int error = CallFails("Follow", at, why)) return error;
  hops.clear();
  target = {Target(at), where.name, where.creating};
  // An empty target means the links loop or run too long. Returning here also keeps the walk
  // below, which has no limit of its own, from going round forever.
  if (target.path.empty()) {
    why = {where.name, "loop of symbolic links"};
    return dos::kPathNotFound;
  }
  std::string last;
  for (std::string key = at; links.contains(key); key = links.at(key)) {
    // A link with no facts from SetLinkOwner counts as the run user's, in a directory of the run
    // user's that is neither sticky nor writable by all.
    const auto facts = link_hops.find(key);
    hops.push_back(facts != link_hops.end() ? facts->second
                                             : LinkHop{key, run_user, run_user, false, false});
    last = key;
  }
  // Looked up before the path may take on a spelled form, since nodes are found by upper-case
  // keys.
  look = LookAtKey(target.path);
  if (const auto spelled = spelled_links.find(last); spelled != spelled_links.end()) {
    target.path = spelled->second;
  }
  return dos::kOk;
}

// A missing entry is no error here: the call succeeds and the look says that nothing exists.
int MemoryFiles::Look(const Where& where, bool follow, dos::IoOp /*op*/, EntryLook& look,
                      Why& why) {
  if (int error = CallFails("Look", Key(where.path), why)) return error;
  look = EntryAt(Key(where.path), follow);
  return dos::kOk;
}

// Goes through Look, so it counts as a "Look" call and meets the faults set for that. A file is
// the run user's unless its key is in others_files.
int MemoryFiles::OwnerOf(const Where& where, Owner& owner, FileId& id, Why& why) {
  EntryLook look;
  if (int error = Look(where, false, dos::IoOp::kOpen, look, why)) return error;
  if (!look.exists()) {
    return Missing(where.path, why);
  }
  owner = others_files.contains(Key(where.path)) ? Owner::kOther : Owner::kRunUser;
  id = look.id;
  return dos::kOk;
}

// A link hides a node of the same key unless followed. A followed link whose target is missing
// gives a look that does not exist.
EntryLook MemoryFiles::EntryAt(const std::string& key, bool follow) {
  if (!follow && links.contains(key)) {
    EntryLook look;
    look.kind = EntryKind::kLink;
    look.id = {2, NodeAt(key).serial, 0};
    look.what = "is a symbolic link";
    return look;
  }
  return LookAtKey(Target(key));
}

bool MemoryFiles::EntryOf(const Where& where, EntryId& entry) {
  // The name as the caller spelled it, its separators the double's.
  std::string path = where.path;
  std::ranges::replace(path, '/', '\\');
  const std::string dir = DirectoryOf(path);
  entry = {{3, NodeAt(Key(dir) + "\\").serial, 0}, path.substr(dir.empty() ? 0 : dir.size() + 1)};
  return true;
}

// Opens nothing and tells only by the code. The low three bits hold the access, and an open fault
// strikes before the file is looked for, so it shows even on a missing name.
int MemoryFiles::Probe(const Where& where, std::uint8_t open_byte) {
  open_bytes.push_back(open_byte);
  if ((open_byte & 0x07) > kAccessReadWrite) return dos::kInvalidAccessCode;
  Node& node = NodeAt(Key(where.name));
  if (Strikes(node.faults.open_failures)) return node.faults.open_error;
  return Find(where.name) != nullptr ? dos::kOk : dos::kFileNotFound;
}

int MemoryFiles::Open(const Where& where, std::string_view name, std::uint8_t open_byte,
                      std::unique_ptr<File>& file, EntryLook& look, Why& why) {
  // Recorded ahead of the checks, so that failed attempts are counted too.
  open_bytes.push_back(open_byte);
  ++open_calls;
  if (int error = CallFails("Open", Key(where.path), why)) return error;
  const int access = open_byte & 0x07;
  if (access > kAccessReadWrite) return dos::kInvalidAccessCode;
  // Faults belong to the name asked for, so a fault on a link strikes even though the contents
  // come from its target.
  Node& node = NodeAt(Key(where.path));
  if (Strikes(node.faults.open_failures)) return node.faults.open_error;
  look = LookAtKey(Target(Key(where.path)));
  if (!look.exists()) return dos::kFileNotFound;
  Node& target = NodeAt(Target(Key(where.path)));
  // Reading is denied only to write access and writing only to read access, so read-write gets
  // both.
  auto opened = std::make_unique<MemoryFile>(*this, name, node, target.data,
                                             access != kAccessWrite, access != kAccessRead);
  opened->directory_ = target.directory;
  file = std::move(opened);
  return dos::kOk;
}

int MemoryFiles::OpenToCreate(const Where& where, std::string_view name,
                              std::unique_ptr<File>& file, EntryLook& look, Why& why) {
  if (int error = CallFails("OpenToCreate", Key(where.path), why)) return error;
  Node& node = NodeAt(Key(where.path));
  if (Strikes(node.faults.create_failures)) return node.faults.create_error;
  const std::string key = Target(Key(where.path));
  if (key.empty()) return dos::kPathNotFound;
  Node& target = NodeAt(key);
  // Marked before the look, which therefore shows an existing file even when this call made it.
  // The old contents stay until Empty is called; through a link it is the target that is made.
  target.exists = true;
  look = LookAtKey(key);
  file = std::make_unique<MemoryFile>(*this, name, node, target.data, false, true);
  return dos::kOk;
}

// The file must be one this class opened, as the cast is not checked.
int MemoryFiles::Empty(File& file, const Where& /*where*/, Why& /*why*/) {
  static_cast<MemoryFile&>(file).Clear();
  return dos::kOk;
}

// Goes by the look the caller passes for whether something is there and whether it is a link, and
// does not look again.
int MemoryFiles::Remove(const Where& where, const EntryLook& look, dos::IoOp /*op*/, Why& why) {
  if (int error = CallFails("Remove", Key(where.path), why)) return error;
  if (!look.exists()) {
    return Missing(Key(where.path), why);
  }
  // Only the link goes; its target and the target's contents stay.
  if (look.kind == EntryKind::kLink) {
    links.erase(Key(where.path));
    return dos::kOk;
  }
  // Files still open keep the old contents, as after an unlink.
  Node& node = NodeAt(Target(Key(where.path)));
  node.data = std::make_shared<std::string>();
  node.exists = false;
  // A file made under the name later is another file.
  node.serial = next_serial_++;
  return dos::kOk;
}

// Leaves `pin` unset and answers with the identity alone, false when nothing is there.
bool MemoryFiles::Pin(const Where& where, std::unique_ptr<Hold>& /*pin*/, FileId& id) {
  const EntryLook look = LookAtKey(Target(Key(where.path)));
  id = look.id;
  return look.exists();
}

// Makes the file if it is missing, without following links. The hold comes back unlocked and gains
// its lock in LockAgainstOtherRuns.
int MemoryFiles::OpenToHold(const Where& where, std::unique_ptr<Hold>& holder, EntryLook& look,
                            Why& why) {
  if (int error = CallFails("OpenToHold", Key(where.path), why)) return error;
  Node& node = NodeAt(Key(where.path));
  if (Strikes(node.faults.create_failures)) return node.faults.create_error;
  node.exists = true;
  look = LookAtKey(Key(where.path));
  holder = std::make_unique<MemoryFileHold>(Key(where.path), file_locks_);
  return dos::kOk;
}

int MemoryFiles::TestLock(const Where& where, EntryLook& opened, bool& refused, Why& why) {
  refused = false;
  if (int error = CallFails("TestLock", Key(where.path), why)) return error;
  opened = EntryAt(Key(where.path), false);
  if (!opened.exists()) {
    return Missing(Key(where.path), why);
  }
  // Takes no lock. Refused either because the test lists the file as held by others or because a
  // hold made here has it locked; neither is an error.
  refused = held_by_others.contains(Key(where.path)) || file_locks_.contains(Key(where.path));
  return dos::kOk;
}

// Opens the node's contents for writing only, as they stand, and leaves the holder and its lock
// alone.
int MemoryFiles::TakeHold(const Where& where, std::string_view name, Hold& /*holder*/,
                          std::unique_ptr<File>& file, EntryLook& opened, Why& why) {
  if (int error = CallFails("TakeHold", Key(where.path), why)) return error;
  Node& node = NodeAt(Key(where.path));
  opened = LookAtKey(Key(where.path));
  file = std::make_unique<MemoryFile>(*this, name, node, node.data, false, true);
  return dos::kOk;
}

// Counts new files still held whose serial no existing node carries under an ordinary name. One
// never given a name counts as pending, and so does one named only in the temporary form.
int MemoryFiles::PendingReplacements() const {
  int pending = 0;
  for (const std::uint64_t serial : new_files_) {
    // In place once a name not of the temporary form holds it.
    const bool placed = std::ranges::any_of(nodes_, [serial](const auto& entry) {
      const auto& [key, node] = entry;
      const std::size_t slash = key.rfind('\\');
      return node.exists && node.serial == serial &&
             !key.substr(slash == std::string::npos ? 0 : slash + 1).starts_with(".KELBRY-");
    });
    if (!placed) ++pending;
  }
  return pending;
}

namespace {

// An entry made to hold the file `serial` with `data`.
void SetEntry(MemoryFiles::Node& node, std::shared_ptr<std::string> data, std::uint64_t serial,
              std::string_view spelled) {
  // Data and serial go together, which is what makes a moved file the same file. The node's faults
  // are left alone, since they belong to the name.
  node.data = std::move(data);
  node.serial = serial;
  node.exists = true;
  node.spelling = std::string(spelled);
}

}  // namespace

int MemoryFiles::OpenDirectoryOf(const Where& target, std::unique_ptr<DirHandle>& dir,
                                 EntryId& entry, Why& why) {
  if (int error = CallFails("OpenDirectoryOf", Key(target.path), why)) return error;
  EntryOf(target, entry);
  // A path ending in a separator has no last name; `dir` is then left as it was and the call still
  // succeeds.
  if (!entry.name.empty()) dir = std::make_unique<MemoryDir>(DirectoryOf(Key(target.path)));
  return dos::kOk;
}

// Unlike the overload taking a Hold, this one is counted, can be made to fail, and finds an entry
// whatever its spelling.
int MemoryFiles::LookIn(DirHandle& dir, std::string_view name, EntryLook& look, Why& why) {
  const std::string key = static_cast<MemoryDir&>(dir).KeyOf(name);
  if (int error = CallFails("LookIn", key, why)) return error;
  look = EntryAt(key, false);
  return dos::kOk;
}

int MemoryFiles::CreateIn(DirHandle& dir, std::string_view name, const Where& told,
                          std::unique_ptr<NewFile>& made, std::unique_ptr<File>& file, FileId& id,
                          Why& why) {
  const auto& in = static_cast<MemoryDir&>(dir);
  if (int error = CallFails("CreateIn", in.path, why)) return error;
  // Faults are taken from the name the file is told under, so a test sets them on the final name
  // without knowing the temporary one.
  Node& named = NodeAt(Key(told.name));
  if (Strikes(named.faults.create_failures)) return named.faults.create_error;
  // An empty name asks for a file in no directory, to be named later by NameIn; the double allows
  // it only while `unnamed` is set.
  if (name.empty() && !unnamed) return Unsupported(in.path, why);
  const std::string key = in.KeyOf(name);
  if (!name.empty() && (NodeAt(key).exists || links.contains(key))) return Taken(in.path, why);
  auto made_file = std::make_unique<MemoryNewFile>(new_files_, next_serial_++, Key(told.name));
  if (!name.empty()) {
    SetEntry(NodeAt(key), made_file->data, made_file->serial, name);
  }
  file = std::make_unique<MemoryFile>(*this, told.name, named, made_file->data, false, true);
  id = {1, made_file->serial, 0};
  made = std::move(made_file);
  return dos::kOk;
}

// Like ChangeMode and SyncFile, keeps nothing of the request: it is counted and can fail, under
// the name the file is told by.
int MemoryFiles::ChangeOwner(NewFile& file, std::uint64_t /*user*/, std::uint64_t /*group*/,
                             Why& why) {
  return CallFails("ChangeOwner", static_cast<MemoryNewFile&>(file).told, why);
}

int MemoryFiles::ChangeMode(NewFile& file, std::uint32_t /*bits*/, Why& why) {
  return CallFails("ChangeMode", static_cast<MemoryNewFile&>(file).told, why);
}

int MemoryFiles::SyncFile(NewFile& file, Why& why) {
  return CallFails("SyncFile", static_cast<MemoryNewFile&>(file).told, why);
}

// Never replaces: a node or link already there makes it fail. The new entry shares the file's
// data, so a handle still open goes on writing into what the name shows.
int MemoryFiles::NameIn(DirHandle& dir, NewFile& file, std::string_view name, Why& why) {
  const std::string key = static_cast<MemoryDir&>(dir).KeyOf(name);
  if (int error = CallFails("NameIn", key, why)) return error;
  if (NodeAt(key).exists || links.contains(key)) return Taken(key, why);
  const auto& made = static_cast<MemoryNewFile&>(file);
  SetEntry(NodeAt(key), made.data, made.serial, name);
  return dos::kOk;
}

int MemoryFiles::RenameIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) {
  const auto& in = static_cast<MemoryDir&>(dir);
  const std::string source = in.KeyOf(from);
  const std::string dest = in.KeyOf(to);
  if (int error = CallFails("RenameIn", source, why)) return error;
  Faults& faults = NodeAt(dest).faults;
  // Struck before the source is even looked at, so a refused rename has moved nothing.
  if (Strikes(faults.replace_failures)) {
    why = {dest, {}, Refusal::kNone, Cause::kInUse};
    return faults.replace_error;
  }
  if (!NodeAt(source).exists) return Missing(source, why);
  // A file already under the new name is replaced.
  MoveEntry(source, dest, to);
  return dos::kOk;
}

void MemoryFiles::MoveEntry(const std::string& source, const std::string& dest,
                            std::string_view spelled) {
  // A link at the destination is itself replaced and not followed.
  links.erase(dest);
  Node& moved = NodeAt(source);
  SetEntry(NodeAt(dest), moved.data, moved.serial, spelled);
  moved.exists = false;
  // The old name gets a string and a serial of its own, or it would go on sharing those now at the
  // destination.
  moved.data = std::make_shared<std::string>();
  moved.serial = next_serial_++;
}

int MemoryFiles::SwapIn(DirHandle& dir, std::string_view a, std::string_view b, Why& why) {
  const auto& in = static_cast<MemoryDir&>(dir);
  const std::string first = in.KeyOf(a);
  const std::string second = in.KeyOf(b);
  if (int error = CallFails("SwapIn", first, why)) return error;
  if (!swaps) return Unsupported(first, why);
  Faults& faults = NodeAt(second).faults;
  if (Strikes(faults.replace_failures)) {
    why = {second, {}, Refusal::kNone, Cause::kInUse};
    return faults.replace_error;
  }
  Node& one = NodeAt(first);
  Node& other = NodeAt(second);
  if (!one.exists || !other.exists) return Missing(one.exists ? second : first, why);
  // Contents and identity change places while spelling and faults stay with the names. Handles
  // already open keep the contents they were opened on.
  std::swap(one.data, other.data);
  std::swap(one.serial, other.serial);
  return dos::kOk;
}

// Moves `to` to `aside`, then `from` to `to`. A taken `aside`, a missing file or a replace fault
// is found before the first move, so those failures leave the three names as they were.
int MemoryFiles::ReplaceKeepingIn(DirHandle& dir, std::string_view from, std::string_view to,
                                  std::string_view aside, Why& why) {
  const auto& in = static_cast<MemoryDir&>(dir);
  const std::string source = in.KeyOf(from);
  if (int error = CallFails("ReplaceKeepingIn", source, why)) return error;
  if (!replaces_keeping) return Unsupported(source, why);
  const std::string kept = in.KeyOf(aside);
  if (NodeAt(kept).exists) return Taken(kept, why);
  if (!NodeAt(in.KeyOf(to)).exists) return Missing(in.KeyOf(to), why);
  Faults& faults = NodeAt(in.KeyOf(to)).faults;
  if (Strikes(faults.replace_failures)) {
    why = {in.KeyOf(to), {}, Refusal::kNone, Cause::kInUse};
    return faults.replace_error;
  }
  if (!NodeAt(source).exists) return Missing(source, why);
  // As two renames, which the call is.
  MoveEntry(in.KeyOf(to), kept, aside);
  // Stops between the two moves: the old file is now under `aside`, the new one still under
  // `from`, and nothing is left under `to`.
  if (Strikes(half_replaces)) {
    why = {in.KeyOf(to), "unable to move the replacement", Refusal::kNone, Cause::kOther};
    return dos::kAccessDenied;
  }
  MoveEntry(source, in.KeyOf(to), to);
  return dos::kOk;
}

int MemoryFiles::LinkIn(DirHandle& dir, std::string_view from, std::string_view to, Why& why) {
  const auto& in = static_cast<MemoryDir&>(dir);
  const std::string source = in.KeyOf(from);
  const std::string dest = in.KeyOf(to);
  if (int error = CallFails("LinkIn", source, why)) return error;
  if (!hard_links) return Unsupported(source, why);
  if (!NodeAt(source).exists) return Missing(source, why);
  if (NodeAt(dest).exists || links.contains(dest)) return Taken(dest, why);
  const Node& file = NodeAt(source);
  // Both names now share data and serial, so LookAtKey counts them as names of one file.
  SetEntry(NodeAt(dest), file.data, file.serial, to);
  return dos::kOk;
}

int MemoryFiles::RemoveIn(DirHandle& dir, std::string_view name, const FileId& id, Why& why) {
  const std::string key = static_cast<MemoryDir&>(dir).KeyOf(name);
  if (int error = CallFails("RemoveIn", key, why)) return error;
  if (Strikes(drop_failures)) {
    why = {key, "cannot remove"};
    return dos::kAccessDenied;
  }
  Node& node = NodeAt(key);
  if (!node.exists) return Missing(key, why);
  // Removes the entry only while it is still the file the caller means, compared in the form
  // CreateIn gave out. Another file that has since come under the name is kept.
  if (!(FileId{1, node.serial, 0} == id)) {
    why = {key, {}, Refusal::kNone, Cause::kOtherFile};
    return dos::kAccessDenied;
  }
  node.exists = false;
  node.data = std::make_shared<std::string>();
  node.serial = next_serial_++;
  return dos::kOk;
}

int MemoryFiles::SyncDirectory(DirHandle& dir, Why& why) {
  return CallFails("SyncDirectory", static_cast<MemoryDir&>(dir).path, why);
}

int MemoryFiles::OpenDirectoryToLock(const Where& target, std::unique_ptr<Hold>& lock,
                                     FileId& dir, Why& why) {
  if (int error = CallFails("OpenDirectoryToLock", Key(target.path), why)) return error;
  EntryId entry;
  EntryOf(target, entry);
  dir = entry.dir;
  // Only prepares the lock, which is taken in LockAgainstOtherRuns.
  lock = std::make_unique<MemoryLock>(DirectoryOf(Key(target.path)) + "\\", locks_held);
  return dos::kOk;
}

int MemoryFiles::LockAgainstOtherRuns(const Where& where, Hold& holder, bool /*wait*/,
                                      Why& why) {
  if (int error = CallFails("LockAgainstOtherRuns", Key(where.path), why)) return error;
  // The hold's type decides which lock is meant: a directory's from OpenDirectoryToLock, or else a
  // file's from OpenToHold.
  auto* lock = dynamic_cast<MemoryLock*>(&holder);
  if (lock == nullptr) {
    // A file's lock: another hold's of the same file keeps it out.
    auto& file = static_cast<MemoryFileHold&>(holder);
    // The hold that already has the lock may ask again; without this its own key in the set would
    // refuse it.
    if (file.locked) return dos::kOk;
    if (!file_locks_.insert(file.key).second) {
      why = {Key(where.path), {}, Refusal::kHeldByAnotherRun};
      return dos::kSharingViolation;
    }
    file.locked = true;
    return dos::kOk;
  }
  ++lock_tries;
  const auto other = locked_by_others.find(lock->dir);
  // The number is how many tries are still refused. With 2, the first and second tries fail and
  // lower it to 0, and the third gets the lock. `wait` plays no part, so a refusal comes back at
  // once.
  if (other == locked_by_others.end() || other->second == 0) {
    lock->Lock();
    return dos::kOk;
  }
  --other->second;
  why = {Key(where.path), {}, Refusal::kHeldByAnotherRun};
  return dos::kSharingViolation;
}

void MemoryFiles::EntriesBeside(const Where& target, std::vector<Where>& entries) {
  const std::string dir = DirectoryOf(Key(target.path));
  for (const auto& [key, node] : nodes_) {
    // Keys ending in a backslash carry a directory's serial and are no entries of their own.
    if (!node.exists || DirectoryOf(key) != dir || key.ends_with("\\")) continue;
    const std::string name = key.substr(dir.empty() ? 0 : dir.size() + 1);
    // The path is the key and the name the spelling when one is known. Entries are added to what
    // the vector already holds.
    entries.push_back({key, node.spelling.empty() ? name : node.spelling});
  }
  for (const auto& [key, target_key] : links) {
    if (DirectoryOf(key) == dir) entries.push_back({key, key.substr(dir.empty() ? 0 : dir.size() + 1)});
  }
}

void MemoryFileSystem::SetFile(std::string_view name, std::string contents) {
  const std::string key = adapter.Target(MemoryFiles::Key(name));
  // Writes through a link to its target; when the links loop, the name's own node takes the
  // contents. They are assigned in place, so open files and second names see them too.
  MemoryFiles::Node& node = adapter.NodeAt(key.empty() ? MemoryFiles::Key(name) : key);
  *node.data = std::move(contents);
  node.exists = true;
  const std::size_t slash = name.find_last_of("\\/");
  node.spelling = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

// The target need not exist and may itself be a link.
void MemoryFileSystem::SetLink(std::string_view name, std::string_view target) {
  adapter.links[MemoryFiles::Key(name)] = MemoryFiles::Key(target);
}

void MemoryFileSystem::SetSecondName(std::string_view name, std::string_view of) {
  const MemoryFiles::Node& file = adapter.NodeAt(MemoryFiles::Key(of));
  MemoryFiles::Node& entry = adapter.NodeAt(MemoryFiles::Key(name));
  // Sharing the pointer and the serial makes the two names one file: contents set under either
  // show under both, and removing one leaves the other.
  entry.data = file.data;
  entry.serial = file.serial;
  entry.exists = file.exists;
}

void MemoryFileSystem::SetLinkKeepingCase(std::string_view name, std::string_view target) {
  SetLink(name, target);
  std::string spelled(target);
  std::ranges::replace(spelled, '/', '\\');
  // Only Follow reads this, for the last link of a chain; lookups still go by the key stored in
  // SetLink.
  adapter.spelled_links[MemoryFiles::Key(name)] = spelled;
}

void MemoryFileSystem::SetLinkOwner(std::string_view name, std::uint64_t owner,
                                    std::uint64_t dir_owner, bool dir_sticky,
                                    bool dir_writable_by_all) {
  const std::string key = MemoryFiles::Key(name);
  adapter.link_hops[key] = {key, owner, dir_owner, dir_sticky, dir_writable_by_all};
}

void MemoryFileSystem::SetDevice(std::string_view name) {
  MemoryFiles::Node& node = adapter.NodeAt(MemoryFiles::Key(name));
  node.exists = true;
  node.device = true;
}

// Needed for an empty directory; one with files below it is seen as a directory without this.
void MemoryFileSystem::SetDirectory(std::string_view name) {
  MemoryFiles::Node& node = adapter.NodeAt(MemoryFiles::Key(name));
  node.exists = true;
  node.directory = true;
  const std::size_t slash = name.find_last_of("\\/");
  node.spelling = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

bool MemoryFileSystem::HasFile(std::string_view name) const { return adapter.Find(name) != nullptr; }

// A missing file gives the same empty string as an empty one; HasFile tells them apart.
std::string MemoryFileSystem::Contents(std::string_view name) const {
  const MemoryFiles::Node* node = adapter.Find(name);
  return node != nullptr ? *node->data : std::string();
}

std::vector<std::string> MemoryFileSystem::FilesIn(std::string_view dir) const {
  std::vector<std::string> names;
  const std::string prefix = MemoryFiles::Key(dir) + "\\";
  for (const std::string& key : adapter.Keys()) {
    // Takes direct children only and returns their full upper-case keys, not bare names. Find
    // drops nodes that no longer exist.
    if (key.starts_with(prefix) && key.find('\\', prefix.size()) == std::string::npos &&
        adapter.Find(key) != nullptr) {
      names.push_back(key);
    }
  }
  return names;
}

// Makes the node if need be, so faults can be set on a name before its file exists, and they stay
// with the name when files move.
MemoryFileSystem::Faults& MemoryFileSystem::FaultsFor(std::string_view name) {
  return adapter.NodeAt(MemoryFiles::Key(name)).faults;
}

bool MemoryFileSystem::IsHostFile(std::string_view name) {
  const MemoryFiles::Node* node = adapter.Find(name);
  // Built in the same form as LookAtKey's id, so the two compare equal for the same file.
  return node != nullptr && IsHostFileId({1, node->serial, 0});
}

bool MemoryFileSystem::IsHeld(std::string_view name) {
  const MemoryFiles::Node* node = adapter.Find(name);
  return node != nullptr && IsHeldId({1, node->serial, 0});
}

}  // namespace kelbry
