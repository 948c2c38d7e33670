// Entries as DOS compares their names: ASCII letters folded, whatever the
// system folds or keeps.
#ifndef KELBRY_HOST_DOS_ENTRY_H_
#define KELBRY_HOST_DOS_ENTRY_H_

#include "platform/dos/dos_name.h"
#include "platform/file_adapter.h"

namespace kelbry {

inline bool SameDosEntry(const EntryId& a, const EntryId& b) {
  return a.dir == b.dir && SameIgnoringAsciiCase(a.name, b.name);
}

}  // namespace kelbry

#endif  // KELBRY_HOST_DOS_ENTRY_H_
