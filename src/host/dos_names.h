// DOS names resolved as DOS finds them, for a system that keeps the case
// of names (FileAdapter::MatchesCaseItself false); one that matches case
// itself is asked.
// - "\" and "/" both separate components; empty components are skipped.
// - A component missing with its exact spelling is matched as DOS folds
//   names (dos_entry.h) among its directory's entries; for a file an exact
//   match wins, else the first match in byte order. A directory's
//   component that more than one entry matches, exact match or not, is
//   refused, unless they all lead to one directory; only the spelling the
//   user typed (SpellAsTyped) wins over its twins.
// - A drive prefix "X:" resolves through an entry "X:" or "x:" of the
//   current directory (a directory or a link to one); the one typed wins,
//   else both must lead to one directory. Without one the name is not
//   found (error 3).
// - Each directory on the way is held open and its entry chosen opened
//   through it, a link never followed unseen: an entry that is no longer
//   the one looked at is "changed during the run".
// - A directory's component once found stands for the run while it is a
//   directory there: every name goes the same way, and it is listed once.
#ifndef KELBRY_HOST_DOS_NAMES_H_
#define KELBRY_HOST_DOS_NAMES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_adapter.h"

namespace kelbry {

class DosNames {
 public:
  // The adapter must outlive this object.
  explicit DosNames(FileAdapter& adapter) : adapter_(adapter) {}

  // `name` as the user typed it, for that name alone.
  void SpellAsTyped(std::string_view name, std::string_view typed);
  // Where `name` leads; with `creating` a missing last component is no
  // failure.
  int Resolve(std::string_view name, bool creating, Where& where, Why& why);

 private:
  struct Seen {
    std::string key;  // the path to the component, folded
    std::string entry;
    FileId id;  // of the entry
    std::shared_ptr<Hold> dir;  // the directory it leads to, held
  };
  struct Found;
  struct Walk;
  int FindDrive(char letter, char typed, Walk& walk, Why& failure);
  int FindEntry(Walk& walk, std::string_view component, std::string_view typed, bool directory,
                Found& found, Why& why);
  int Enter(Walk& walk, Why& why);
  int Start(bool root, Walk& walk, Why& why);
  struct Listed;
  bool OneDirectory(Walk& walk, const std::vector<Listed>& matches);

  FileAdapter& adapter_;
  std::string typed_name_;
  std::string typed_spelling_;
  std::vector<Seen> seen_;
  // Directories entered, by the path to them, while their entry is the
  // one entered: opened once for every name that goes through them.
  struct Entered {
    std::string at;
    FileId id;
    std::shared_ptr<Hold> dir;
  };
  std::vector<Entered> entered_;
  std::shared_ptr<Hold> root_;
};

}  // namespace kelbry

#endif  // KELBRY_HOST_DOS_NAMES_H_
