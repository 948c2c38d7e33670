/*
 * Runs the shared file adapter contract against the in-memory double, once with its optional verbs
 * switched on and once with them off. The helpers plant entries by writing straight into the
 * adapter's nodes, so setting up a tree does not go through the verbs themselves. Their names pass
 * through MemoryFiles::Key first, which keeps lookups and link targets in one form.
 */
#include <set>
#include <string>
#include <string_view>

#include "testing/file_adapter_contract.h"
#include "testing/memory_files.h"

namespace kelbry::testing {
namespace {

// The double's entries, made as the contract's trees make them: with every
// verb a file system may have, or with none of those it may lack (swaps,
// hard links, unnamed files).
template <bool kEveryVerb>
class MemoryTree {
 public:
  static constexpr bool kLinks = true;
  static constexpr bool kHoldsIdentity = true;

  // Its names resolved by the rules over its listings, as on a system
  // that keeps case.
  MemoryTree() {
    adapter_.lists_directories = true;
    adapter_.swaps = kEveryVerb;
    adapter_.hard_links = kEveryVerb;
    adapter_.unnamed = kEveryVerb;
    adapter_.replaces_keeping = kEveryVerb;
  }
  MemoryFiles& adapter() { return adapter_; }
  void File(std::string_view name, const std::string& contents) {
    MemoryFiles::Node& node = adapter_.NodeAt(MemoryFiles::Key(name));
    *node.data = contents;
    node.exists = true;
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole name becomes the
    // spelling.
    node.spelling = std::string(name.substr(name.rfind('\\') + 1));
  }
  void SecondName(std::string_view name, std::string_view of) {
    // A copy, so nothing here depends on the first node staying put while the next NodeAt runs.
    const MemoryFiles::Node file = adapter_.NodeAt(MemoryFiles::Key(of));
    MemoryFiles::Node& entry = adapter_.NodeAt(MemoryFiles::Key(name));
    entry.data = file.data;
    entry.serial = file.serial;
    entry.exists = true;
  }
  void Directory(std::string_view name) {
    MemoryFiles::Node& node = adapter_.NodeAt(MemoryFiles::Key(name));
    node.exists = true;
    node.directory = true;
    node.spelling = std::string(name.substr(name.rfind('\\') + 1));
  }
  void Link(std::string_view name, std::string_view target) {
    adapter_.links[MemoryFiles::Key(name)] = MemoryFiles::Key(target);
  }
  std::string Contents(std::string_view name) const {
    const MemoryFiles::Node* node = adapter_.Find(name);
    return node != nullptr ? *node->data : std::string();
  }
  // Only the flag is cleared; the node stays among the keys, which is why Names has to test
  // exists.
  void RemoveEntry(std::string_view name) {
    adapter_.NodeAt(MemoryFiles::Key(name)).exists = false;
  }
  std::set<std::string> Names(std::string_view dir) {
    const std::string prefix = MemoryFiles::Key(dir) + "\\";
    std::set<std::string> names;
    for (const std::string& key : adapter_.Keys()) {
      const MemoryFiles::Node& node = adapter_.NodeAt(key);
      if (!key.starts_with(prefix) || key.size() == prefix.size() || !node.exists ||
          key.find('\\', prefix.size()) != std::string::npos) {
        continue;
      }
      // An entry made by SecondName has no spelling set, so the tail of its key stands in.
      names.insert(node.spelling.empty() ? key.substr(prefix.size()) : node.spelling);
    }
    return names;
  }

 private:
  MemoryFiles adapter_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, FileAdapterContract, MemoryTree<true>);
INSTANTIATE_TYPED_TEST_SUITE_P(MemoryWithout, FileAdapterContract, MemoryTree<false>);

}  // namespace
}  // namespace kelbry::testing
