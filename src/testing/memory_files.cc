#include "testing/memory_files.h"

#include <algorithm>

#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

// Whether a fault with `count` strikes now; a positive count is used up.
bool Strikes(int& count) {
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

std::string DirectoryOf(const std::string& key) {
  const std::size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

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
    const std::int64_t limit = node_->faults.size_limit;
    if (limit >= 0) {
      const auto max = static_cast<std::size_t>(limit);
      room = position_ >= max ? 0 : std::min(room, max - position_);
    }
    if (room > 0) {
      std::string& data = *data_;
      if (data.size() < position_ + room) data.resize(position_ + room);
      data.replace(position_, room, text.substr(0, room));
      position_ += room;
    }
    return room < text.size() ? Fail(dos::kDiskWriteError) : dos::kOk;
  }

  int Seek(std::int64_t offset, SeekFrom from, std::int64_t& position) override {
    if (!open_) return Fail(dos::kInvalidHandle);
    const std::int64_t base =
        from == SeekFrom::kStart ? 0 : static_cast<std::int64_t>(data_->size());
    if (base + offset < 0) return Fail(dos::kGeneralFailure);
    position_ = static_cast<std::size_t>(base + offset);
    position = base + offset;
    return dos::kOk;
  }

  int Close() override {
    if (!open_) return Fail(dos::kInvalidHandle);
    // Like a real close, a failing one still gives up the handle.
    open_ = false;
    --fs_->open_files;
    if (Strikes(node_->faults.close_failures)) return Fail(node_->faults.close_error);
    return dos::kOk;
  }

  bool IsDirectory() const override { return directory_; }
  void Clear() { data_->clear(); }  // in place: files already open see it emptied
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
  MemoryFiles::Node* node_;
  std::shared_ptr<std::string> data_;
  bool readable_;
  bool writable_;
  bool open_ = true;
  std::size_t position_ = 0;
};

namespace {

// A replacement's contents until they take the place of the old ones,
// which Undo puts back.
class MemoryStaged final : public Staged {
 public:
  MemoryStaged(MemoryFiles& fs, std::string target_key, std::string name_key)
      : fs_(fs), target(std::move(target_key)), name(std::move(name_key)) {
    ++fs_.pending_replacements;
  }
  MemoryStaged(const MemoryStaged&) = delete;
  MemoryStaged& operator=(const MemoryStaged&) = delete;
  ~MemoryStaged() override {
    if (!placed) --fs_.pending_replacements;
  }

  MemoryFiles& fs_;
  const std::string target;  // where the contents go
  const std::string name;    // whose faults strike
  std::shared_ptr<std::string> data = std::make_shared<std::string>();
  std::shared_ptr<std::string> old;
  bool old_existed = false;
  bool kept = false;  // the old contents, kept for Undo until DropOld
  bool stranded = false;  // kept, and not put back by Undo
  std::uint64_t serial = 0;      // the new file's identity
  std::uint64_t old_serial = 0;  // the old one's, while it is kept
  std::string kept_key;  // where they are kept, on a file system without swaps
};

// A file held open to be locked against other runs.
class MemoryFileHold final : public Hold {
 public:
  MemoryFileHold(std::string file, std::set<std::string>& locks) : key(std::move(file)), locks_(locks) {}
  MemoryFileHold(const MemoryFileHold&) = delete;
  MemoryFileHold& operator=(const MemoryFileHold&) = delete;
  ~MemoryFileHold() override {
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

std::string MemoryFiles::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

MemoryFiles::Node& MemoryFiles::NodeAt(const std::string& key) {
  Node& node = nodes_[key];
  if (node.serial == 0) node.serial = next_serial_++;
  return node;
}

std::string MemoryFiles::Target(std::string key) const {
  for (int hops = 0; hops < kLinkHops; ++hops) {
    const auto link = links.find(key);
    if (link == links.end()) return key;
    key = link->second;
  }
  return {};
}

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
    if (std::ranges::any_of(nodes_, [&below](const auto& other) {
          return other.second.exists && other.first.starts_with(below);
        })) {
      look.kind = EntryKind::kDirectory;
      look.id = {3, NodeAt(below).serial, 0};
      look.what = "is a directory";
    }
    return look;
  }
  look.kind = node.device      ? EntryKind::kOther
              : node.directory ? EntryKind::kDirectory
                               : EntryKind::kFile;
  if (node.device) look.what = "is a device";
  look.id = {1, node.serial, 0};
  if (!node.directory) {
    look.names = static_cast<std::uint32_t>(std::ranges::count_if(nodes_, [&node](const auto& other) {
      return other.second.exists && other.second.serial == node.serial;
    }));
  }
  if (node.directory) look.what = "is a directory";
  return look;
}

int MemoryFiles::CallFails(std::string_view op, const std::string& path, Why& why) {
  const int n = ++calls[std::string(op)];
  const auto fault = call_faults.find(op);
  if (fault == call_faults.end()) return dos::kOk;
  const CallFault& f = fault->second;
  if (n < f.nth || (f.more >= 0 && n > f.nth + f.more)) return dos::kOk;
  why = {path, dos::Reason(f.error), Refusal::kNone, f.cause};
  return f.error;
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

int MemoryFiles::OpenDirectory(Hold& in, std::string_view name, std::unique_ptr<Hold>& dir,
                               EntryLook& entry, FileId& reached, Why& why) {
  const std::string key = Child(static_cast<MemoryDirectory&>(in).key, name);
  entry = LookAtEntry(key);
  if (changed_on_open.contains(key)) entry.id = {4, next_serial_++, 0};
  const std::string led = entry.kind == EntryKind::kLink ? Target(key) : key;
  const EntryLook there = LookAtEntry(led);
  if (there.kind != EntryKind::kDirectory) {
    why = {std::string(name), dos::Reason(dos::kPathNotFound), Refusal::kNone,
           there.exists() ? Cause::kOther : Cause::kMissing};
    return dos::kPathNotFound;
  }
  reached = there.id;
  dir = std::make_unique<MemoryDirectory>(led);
  return dos::kOk;
}

int MemoryFiles::ListDirectory(Hold& dir, const std::function<void(std::string_view)>& each,
                               Why& /*why*/) {
  const std::string& key = static_cast<MemoryDirectory&>(dir).key;
  const std::string prefix = key.empty() ? "" : key + "\\";
  std::map<std::string, std::string> listed;  // by key, each as spelled
  for (const auto& [other, node] : nodes_) {
    if (!node.exists || !other.starts_with(prefix) || other.size() == prefix.size()) continue;
    const std::string rest = other.substr(prefix.size());
    const std::size_t slash = rest.find('\\');
    std::string& name = listed[rest.substr(0, slash)];
    if (slash == std::string::npos && !node.spelling.empty()) name = node.spelling;
    if (name.empty()) name = rest.substr(0, slash);
  }
  for (const auto& [link, target] : links) {
    if (link.starts_with(prefix) && link.find('\\', prefix.size()) == std::string::npos) {
      listed.try_emplace(link.substr(prefix.size()), link.substr(prefix.size()));
    }
  }
  for (const auto& [key_name, name] : listed) each(name);
  return dos::kOk;
}

int MemoryFiles::LookIn(Hold& dir, std::string_view name, EntryLook& look, Why& /*why*/) {
  const std::string key = Child(static_cast<MemoryDirectory&>(dir).key, name);
  look = LookAtEntry(key);
  // A file is found by its name as spelled, as a system that keeps case
  // finds it.
  const auto node = nodes_.find(key);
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
  if (target.path.empty()) {
    why = {where.name, "loop of symbolic links"};
    return dos::kPathNotFound;
  }
  std::string last;
  for (std::string key = at; links.contains(key); key = links.at(key)) {
    const auto facts = link_hops.find(key);
    hops.push_back(facts != link_hops.end() ? facts->second
                                             : LinkHop{key, run_user, run_user, false, false});
    last = key;
  }
  look = LookAtKey(target.path);
  if (const auto spelled = spelled_links.find(last); spelled != spelled_links.end()) {
    target.path = spelled->second;
  }
  return dos::kOk;
}

int MemoryFiles::Look(const Where& where, bool follow, dos::IoOp /*op*/, EntryLook& look,
                      Why& why) {
  if (int error = CallFails("Look", Key(where.path), why)) return error;
  look = follow ? LookAtKey(Target(Key(where.path))) : LookAtEntry(Key(where.path));
  return dos::kOk;
}

EntryLook MemoryFiles::LookAtEntry(const std::string& key) {
  if (!links.contains(key)) return LookAtKey(Target(key));
  EntryLook look;
  look.kind = EntryKind::kLink;
  look.id = {2, NodeAt(key).serial, 0};
  look.what = "is a symbolic link";
  return look;
}

int MemoryFiles::OwnerOf(const Where& where, Owner& owner, FileId& id, Why& why) {
  EntryLook look;
  if (int error = Look(where, false, dos::IoOp::kOpen, look, why)) return error;
  if (!look.exists()) {
    why = {where.path, dos::Reason(dos::kFileNotFound), Refusal::kNone, Cause::kMissing};
    return dos::kFileNotFound;
  }
  owner = others_files.contains(Key(where.path)) ? Owner::kOther : Owner::kRunUser;
  id = look.id;
  return dos::kOk;
}

bool MemoryFiles::EntryOf(const Where& where, EntryId& entry) {
  // The name as the caller spelled it, its separators the double's.
  std::string path = where.path;
  std::ranges::replace(path, '/', '\\');
  const std::string dir = DirectoryOf(path);
  entry = {{3, NodeAt(Key(dir) + "\\").serial, 0}, path.substr(dir.empty() ? 0 : dir.size() + 1)};
  return true;
}

int MemoryFiles::Probe(const Where& where, std::uint8_t open_byte) {
  open_bytes.push_back(open_byte);
  if ((open_byte & 0x07) > kAccessReadWrite) return dos::kInvalidAccessCode;
  Node& node = NodeAt(Key(where.name));
  if (Strikes(node.faults.open_failures)) return node.faults.open_error;
  return Find(where.name) != nullptr ? dos::kOk : dos::kFileNotFound;
}

int MemoryFiles::Open(const Where& where, std::string_view name, std::uint8_t open_byte,
                      std::unique_ptr<File>& file, EntryLook& look, Why& why) {
  open_bytes.push_back(open_byte);
  ++open_calls;
  if (int error = CallFails("Open", Key(where.path), why)) return error;
  const int access = open_byte & 0x07;
  if (access > kAccessReadWrite) return dos::kInvalidAccessCode;
  Node& node = NodeAt(Key(where.path));
  if (Strikes(node.faults.open_failures)) return node.faults.open_error;
  look = LookAtKey(Target(Key(where.path)));
  if (!look.exists()) return dos::kFileNotFound;
  Node& target = NodeAt(Target(Key(where.path)));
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
  target.exists = true;
  look = LookAtKey(key);
  file = std::make_unique<MemoryFile>(*this, name, node, target.data, false, true);
  return dos::kOk;
}

int MemoryFiles::Empty(File& file, const Where& /*where*/, Why& /*why*/) {
  static_cast<MemoryFile&>(file).Clear();
  return dos::kOk;
}

int MemoryFiles::Remove(const Where& where, const EntryLook& look, dos::IoOp /*op*/, Why& why) {
  if (int error = CallFails("Remove", Key(where.path), why)) return error;
  if (!look.exists()) {
    why = {Key(where.path), dos::Reason(dos::kFileNotFound), Refusal::kNone, Cause::kMissing};
    return dos::kFileNotFound;
  }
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

bool MemoryFiles::Pin(const Where& where, std::unique_ptr<Hold>& /*pin*/, FileId& id) {
  const EntryLook look = LookAtKey(Target(Key(where.path)));
  id = look.id;
  return look.exists();
}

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
  opened = LookAtEntry(Key(where.path));
  if (!opened.exists()) {
    why = {Key(where.path), dos::Reason(dos::kFileNotFound), Refusal::kNone, Cause::kMissing};
    return dos::kFileNotFound;
  }
  refused = held_by_others.contains(Key(where.path)) || file_locks_.contains(Key(where.path));
  return dos::kOk;
}

int MemoryFiles::TakeHold(const Where& where, std::string_view name, Hold& /*holder*/,
                          std::unique_ptr<File>& file, EntryLook& opened, Why& why) {
  if (int error = CallFails("TakeHold", Key(where.path), why)) return error;
  Node& node = NodeAt(Key(where.path));
  opened = LookAtKey(Key(where.path));
  file = std::make_unique<MemoryFile>(*this, name, node, node.data, false, true);
  return dos::kOk;
}

int MemoryFiles::Stage(const Where& target, std::string_view name, const EntryLook& /*old*/,
                       std::unique_ptr<Staged>& staged, EntryId& entry, Why& why) {
  if (int error = CallFails("Stage", Key(target.path), why)) return error;
  Node& node = NodeAt(Key(name));
  if (Strikes(node.faults.create_failures)) return node.faults.create_error;
  EntryOf(target, entry);
  auto made = std::make_unique<MemoryStaged>(*this, Key(target.path), Key(name));
  made->serial = next_serial_++;
  staged = std::move(made);
  return dos::kOk;
}

int MemoryFiles::MakeStagedFile(Staged& staged, const EntryLook& /*old*/,
                                std::unique_ptr<File>& file, Why& why) {
  auto& pending = static_cast<MemoryStaged&>(staged);
  if (int error = CallFails("MakeStagedFile", pending.target, why)) return error;
  file = std::make_unique<MemoryFile>(*this, pending.name, NodeAt(pending.name), pending.data,
                                      false, true);
  return dos::kOk;
}

bool MemoryFiles::Owns(const Staged& staged) const {
  const auto* memory = dynamic_cast<const MemoryStaged*>(&staged);
  return memory != nullptr && &memory->fs_ == this;
}

int MemoryFiles::Sync(Staged& staged, Why& why) {
  return CallFails("Sync", static_cast<MemoryStaged&>(staged).target, why);
}

int MemoryFiles::SyncDirectory(Staged& staged, Why& why) {
  return CallFails("SyncDirectory", static_cast<MemoryStaged&>(staged).target, why);
}

int MemoryFiles::Place(Staged& staged, Why& why) {
  auto& pending = static_cast<MemoryStaged&>(staged);
  if (int error = CallFails("Place", pending.target, why)) return error;
  Faults& faults = NodeAt(pending.name).faults;
  if (Strikes(faults.replace_failures)) {
    why = {pending.target, {}, Refusal::kNone, Cause::kInUse};
    return faults.replace_error;
  }
  Node& node = NodeAt(pending.target);
  pending.old = node.data;  // files open on the old contents keep them
  pending.old_existed = node.exists;
  pending.kept = node.exists;
  pending.old_serial = node.serial;
  if (pending.kept && !swaps) {
    // Kept under a name of its own beside the target, as a file system
    // that cannot swap two entries keeps it.
    const std::string dir = DirectoryOf(pending.target);
    const std::string spelled = ".kelbry-0-" + std::to_string(++kept_names_) + "-0";
    pending.kept_key = (dir.empty() ? "" : dir + "\\") + Key(spelled);
    Node& aside = NodeAt(pending.kept_key);
    aside.data = node.data;
    aside.serial = node.serial;
    aside.exists = true;
    aside.spelling = spelled;
  }
  node.data = pending.data;
  node.serial = pending.serial;
  node.exists = true;
  pending.placed = true;
  --pending_replacements;
  return dos::kOk;
}

int MemoryFiles::Undo(Staged& staged, Why& why) {
  auto& pending = static_cast<MemoryStaged&>(staged);
  const std::string kept_at = pending.kept_key.empty() ? pending.target + ".OLD" : pending.kept_key;
  if (int error = CallFails("Undo", kept_at, why)) {
    pending.stranded = true;
    return error;
  }
  Node& node = NodeAt(pending.target);
  // Only what is still kept can be put back.
  if (pending.old_existed && !pending.kept) return dos::kOk;
  if (!pending.kept_key.empty() && !NodeAt(pending.kept_key).exists) {
    pending.stranded = true;
    why = {pending.kept_key, dos::Reason(dos::kFileNotFound)};
    return dos::kFileNotFound;
  }
  node.data = pending.old;
  node.serial = pending.old_serial;
  node.exists = pending.old_existed;
  if (!pending.kept_key.empty()) NodeAt(pending.kept_key).exists = false;
  pending.kept_key.clear();
  pending.placed = false;
  pending.kept = false;
  pending.stranded = false;
  ++pending_replacements;
  return dos::kOk;
}

int MemoryFiles::DropOld(Staged& staged, Why& why) {
  auto& pending = static_cast<MemoryStaged&>(staged);
  if (!pending.kept || pending.stranded) return dos::kOk;
  if (int error = CallFails("DropOld", pending.kept_key.empty() ? pending.target + ".OLD" : pending.kept_key, why)) return error;
  if (Strikes(drop_failures)) {
    why = {pending.kept_key.empty() ? pending.target + ".OLD" : pending.kept_key,
           "cannot remove"};
    return dos::kAccessDenied;
  }
  if (!pending.kept_key.empty()) NodeAt(pending.kept_key).exists = false;
  pending.kept_key.clear();
  pending.old.reset();
  pending.kept = false;
  return dos::kOk;
}

int MemoryFiles::OpenDirectoryToLock(const Where& target, std::unique_ptr<Hold>& lock,
                                     FileId& dir, Why& why) {
  if (int error = CallFails("OpenDirectoryToLock", Key(target.path), why)) return error;
  EntryId entry;
  EntryOf(target, entry);
  dir = entry.dir;
  lock = std::make_unique<MemoryLock>(DirectoryOf(Key(target.path)) + "\\", locks_held);
  return dos::kOk;
}

int MemoryFiles::LockAgainstOtherRuns(const Where& where, Hold& holder, bool /*wait*/,
                                      Why& why) {
  if (int error = CallFails("LockAgainstOtherRuns", Key(where.path), why)) return error;
  auto* lock = dynamic_cast<MemoryLock*>(&holder);
  if (lock == nullptr) {
    // A file's lock: another hold's of the same file keeps it out.
    auto& file = static_cast<MemoryFileHold&>(holder);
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
    if (!node.exists || DirectoryOf(key) != dir || key.ends_with("\\")) continue;
    const std::string name = key.substr(dir.empty() ? 0 : dir.size() + 1);
    entries.push_back({key, node.spelling.empty() ? name : node.spelling});
  }
  for (const auto& [key, target_key] : links) {
    if (DirectoryOf(key) == dir) entries.push_back({key, key.substr(dir.empty() ? 0 : dir.size() + 1)});
  }
}

void MemoryFileSystem::SetFile(std::string_view name, std::string contents) {
  const std::string key = adapter.Target(MemoryFiles::Key(name));
  MemoryFiles::Node& node = adapter.NodeAt(key.empty() ? MemoryFiles::Key(name) : key);
  *node.data = std::move(contents);
  node.exists = true;
  const std::size_t slash = name.find_last_of("\\/");
  node.spelling = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

void MemoryFileSystem::SetLink(std::string_view name, std::string_view target) {
  adapter.links[MemoryFiles::Key(name)] = MemoryFiles::Key(target);
}

void MemoryFileSystem::SetSecondName(std::string_view name, std::string_view of) {
  const MemoryFiles::Node& file = adapter.NodeAt(MemoryFiles::Key(of));
  MemoryFiles::Node& entry = adapter.NodeAt(MemoryFiles::Key(name));
  entry.data = file.data;
  entry.serial = file.serial;
  entry.exists = file.exists;
}

void MemoryFileSystem::SetLinkKeepingCase(std::string_view name, std::string_view target) {
  SetLink(name, target);
  std::string spelled(target);
  std::ranges::replace(spelled, '/', '\\');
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

void MemoryFileSystem::SetDirectory(std::string_view name) {
  MemoryFiles::Node& node = adapter.NodeAt(MemoryFiles::Key(name));
  node.exists = true;
  node.directory = true;
  const std::size_t slash = name.find_last_of("\\/");
  node.spelling = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

bool MemoryFileSystem::HasFile(std::string_view name) const { return adapter.Find(name) != nullptr; }

std::string MemoryFileSystem::Contents(std::string_view name) const {
  const MemoryFiles::Node* node = adapter.Find(name);
  return node != nullptr ? *node->data : std::string();
}

std::vector<std::string> MemoryFileSystem::FilesIn(std::string_view dir) const {
  std::vector<std::string> names;
  const std::string prefix = MemoryFiles::Key(dir) + "\\";
  for (const std::string& key : adapter.Keys()) {
    if (key.starts_with(prefix) && key.find('\\', prefix.size()) == std::string::npos &&
        adapter.Find(key) != nullptr) {
      names.push_back(key);
    }
  }
  return names;
}

MemoryFileSystem::Faults& MemoryFileSystem::FaultsFor(std::string_view name) {
  return adapter.NodeAt(MemoryFiles::Key(name)).faults;
}

bool MemoryFileSystem::IsHostFile(std::string_view name) {
  const MemoryFiles::Node* node = adapter.Find(name);
  return node != nullptr && IsHostFileId({1, node->serial, 0});
}

bool MemoryFileSystem::IsHeld(std::string_view name) {
  const MemoryFiles::Node* node = adapter.Find(name);
  return node != nullptr && IsHeldId({1, node->serial, 0});
}

}  // namespace kelbry
