// An in-memory file system for tests, with faults to order. Names compare
// case-blind with "/" and "\" alike; directories, links and other runs
// are not modelled. Host files are known by name only. A replacement's
// writes meet the faults of the name it replaces; a commit that fails puts
// none of its replacements in place.
#ifndef KELBRY_TESTING_MEMORY_FILES_H_
#define KELBRY_TESTING_MEMORY_FILES_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kelbry {

class MemoryFileSystem final : public FileSystem {
 public:
  // Faults for one file; each count is how many more times it strikes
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

  void SetFile(std::string_view name, std::string contents);
  bool HasFile(std::string_view name) const;
  // The contents of a file; empty when it does not exist.
  std::string Contents(std::string_view name) const;
  Faults& FaultsFor(std::string_view name);
  void SetDosMajorVersion(int major) { dos_major_ = major; }
  int DosMajorVersion() const override { return dos_major_; }

  // Every open byte passed to Open and Probe, in order.
  std::vector<std::uint8_t> open_bytes;
  // Calls of Open only; probes are not counted.
  int open_calls = 0;
  // Files currently open.
  int open_files = 0;
  // Replacements made and neither committed nor destroyed yet.
  int pending_replacements = 0;

  bool IsHostFile(std::string_view name) const { return host_files_.count(Key(name)) != 0; }
  bool IsHeld(std::string_view name) const { return held_.count(Key(name)) != 0; }

 protected:
  int DoOpen(std::string_view name, std::uint8_t open_byte,
             std::unique_ptr<File>& file) override;
  int DoCreate(std::string_view name, std::unique_ptr<File>& file) override;
  int DoProbe(std::string_view name, std::uint8_t open_byte) override;
  int DoRemove(std::string_view name) override;
  void DoMarkHostFile(std::string_view name) override;
  int DoCreateHeld(std::string_view name, std::unique_ptr<File>& file) override;
  int DoCreateReplacement(std::string_view name, std::unique_ptr<Replacement>& replacement,
                          std::unique_ptr<File>& file) override;
  int DoCommitReplacements(std::span<Replacement* const> replacements,
                           std::size_t& failed) override;

 private:
  struct Node {
    std::shared_ptr<std::string> data = std::make_shared<std::string>();
    Faults faults;
    bool exists = false;
  };
  static std::string Key(std::string_view name);
  // Refuses to write a host file, saying so.
  int HostFile(std::string_view name);
  friend class MemoryFile;
  friend class MemoryReplacement;

  std::map<std::string, Node> nodes_;
  std::set<std::string> host_files_;
  std::set<std::string> held_;
  int dos_major_ = 5;
};

}  // namespace kelbry

#endif  // KELBRY_TESTING_MEMORY_FILES_H_
