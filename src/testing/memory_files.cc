#include "testing/memory_files.h"

#include <algorithm>

#include "platform/dos/dos_error.h"
#include "platform/stop_signal.h"

namespace kelbry {
namespace {

// Whether a fault with `count` strikes now; a positive count is used up.
bool Strikes(int& count) {
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

}  // namespace

class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string_view name, MemoryFileSystem::Node& node,
             bool readable, bool writable)
      : MemoryFile(fs, name, node, node.data, readable, writable) {}
  // Writes into `data` under the faults of `node`.
  MemoryFile(MemoryFileSystem& fs, std::string_view name, MemoryFileSystem::Node& node,
             std::shared_ptr<std::string> data, bool readable, bool writable)
      : fs_(&fs),
        record_(fs.failure_record()),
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

 private:
  // A memory file has no other path than its name.
  int Fail(int error) const {
    *record_ = FileFailure{name_, name_, dos::Reason(error)};
    return error;
  }

  MemoryFileSystem* fs_;
  std::shared_ptr<FailureRecord> record_;
  std::string name_;
  MemoryFileSystem::Node* node_;  // map nodes are never erased
  std::shared_ptr<std::string> data_;
  bool readable_;
  bool writable_;
  bool open_ = true;
  std::size_t position_ = 0;
};

class MemoryReplacement final : public Replacement {
 public:
  MemoryReplacement(MemoryFileSystem& fs, std::string name_key) : fs_(fs), key(std::move(name_key)) {
    ++fs_.pending_replacements;
  }
  MemoryReplacement(const MemoryReplacement&) = delete;
  MemoryReplacement& operator=(const MemoryReplacement&) = delete;
  ~MemoryReplacement() override {
    if (!placed) --fs_.pending_replacements;
  }
  void Place() {
    MemoryFileSystem::Node& node = fs_.nodes_[key];
    node.data = data;  // files open on the old contents keep them
    node.exists = true;
    placed = true;
    --fs_.pending_replacements;
  }

  MemoryFileSystem& fs_;
  const std::string key;
  std::shared_ptr<std::string> data = std::make_shared<std::string>();
  bool placed = false;
};

std::string MemoryFileSystem::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

int MemoryFileSystem::HostFile(std::string_view name) {
  NoteFailure(std::string(name), reason::kHostFile);
  return dos::kAccessDenied;
}

void MemoryFileSystem::SetFile(std::string_view name, std::string contents) {
  Node& node = nodes_[Key(name)];
  *node.data = std::move(contents);
  node.exists = true;
}

bool MemoryFileSystem::HasFile(std::string_view name) const {
  const auto it = nodes_.find(Key(name));
  return it != nodes_.end() && it->second.exists;
}

std::string MemoryFileSystem::Contents(std::string_view name) const {
  const auto it = nodes_.find(Key(name));
  return it != nodes_.end() && it->second.exists ? *it->second.data : std::string();
}

MemoryFileSystem::Faults& MemoryFileSystem::FaultsFor(std::string_view name) {
  return nodes_[Key(name)].faults;
}

int MemoryFileSystem::DoOpen(std::string_view name, std::uint8_t open_byte,
                             std::unique_ptr<File>& file) {
  open_bytes.push_back(open_byte);
  ++open_calls;
  const int access = open_byte & 0x07;
  if (access > kAccessReadWrite) return dos::kInvalidAccessCode;
  Node& node = nodes_[Key(name)];
  if (Strikes(node.faults.open_failures)) return node.faults.open_error;
  if (!node.exists) return dos::kFileNotFound;
  if (access != kAccessRead && IsHostFile(name)) return HostFile(name);
  file = std::make_unique<MemoryFile>(*this, name, node, access != kAccessWrite,
                                      access != kAccessRead);
  return dos::kOk;
}

int MemoryFileSystem::DoCreate(std::string_view name, std::unique_ptr<File>& file) {
  Node& node = nodes_[Key(name)];
  if (Strikes(node.faults.create_failures)) return node.faults.create_error;
  if (IsHostFile(name)) return HostFile(name);
  node.data->clear();  // in place: files already open see it emptied
  node.exists = true;
  file = std::make_unique<MemoryFile>(*this, name, node, false, true);
  return dos::kOk;
}

int MemoryFileSystem::DoProbe(std::string_view name, std::uint8_t open_byte) {
  open_bytes.push_back(open_byte);
  if ((open_byte & 0x07) > kAccessReadWrite) return dos::kInvalidAccessCode;
  Node& node = nodes_[Key(name)];
  if (Strikes(node.faults.open_failures)) return node.faults.open_error;
  return node.exists ? dos::kOk : dos::kFileNotFound;
}

int MemoryFileSystem::DoRemove(std::string_view name) {
  const auto it = nodes_.find(Key(name));
  if (it == nodes_.end() || !it->second.exists) return dos::kFileNotFound;
  // Files still open keep the old contents, as after an unlink.
  it->second.data = std::make_shared<std::string>();
  it->second.exists = false;
  held_.erase(Key(name));
  return dos::kOk;
}

void MemoryFileSystem::DoMarkHostFile(std::string_view name) {
  if (HasFile(name)) host_files_.insert(Key(name));
}

int MemoryFileSystem::DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) {
  if (int error = DoCreate(name, file)) return error;
  held_.insert(Key(name));
  return dos::kOk;
}

int MemoryFileSystem::DoCreateReplacement(std::string_view name,
                                          std::unique_ptr<Replacement>& replacement,
                                          std::unique_ptr<File>& file) {
  Node& node = nodes_[Key(name)];
  if (Strikes(node.faults.create_failures)) return node.faults.create_error;
  if (IsHostFile(name)) return HostFile(name);
  if (IsHeld(name)) {
    NoteFailure(std::string(name), reason::kOwnScratchFile);
    return dos::kAccessDenied;
  }
  auto pending = std::make_unique<MemoryReplacement>(*this, Key(name));
  file = std::make_unique<MemoryFile>(*this, name, node, pending->data, false, true);
  replacement = std::move(pending);
  return dos::kOk;
}

int MemoryFileSystem::DoCommitReplacements(std::span<Replacement* const> replacements,
                                           std::size_t& failed) {
  for (Replacement* replacement : replacements) {
    auto* memory = dynamic_cast<MemoryReplacement*>(replacement);
    if (memory == nullptr || memory->placed || &memory->fs_ != this) return dos::kInvalidHandle;
  }
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    Faults& faults = nodes_[static_cast<MemoryReplacement*>(replacements[i])->key].faults;
    if (Strikes(faults.replace_failures)) {
      failed = i;
      return faults.replace_error;
    }
  }
  PassPointOfNoReturn();
  for (Replacement* replacement : replacements) static_cast<MemoryReplacement*>(replacement)->Place();
  return dos::kOk;
}

}  // namespace kelbry
