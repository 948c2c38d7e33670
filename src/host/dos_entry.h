// Names as DOS compares them: each letter of code page 437 folded as DOS's
// own table for it folds it (a-z to A-Z, the accented ones to their capital
// or their plain letter), whatever the system folds or keeps.
#ifndef KELBRY_HOST_DOS_ENTRY_H_
#define KELBRY_HOST_DOS_ENTRY_H_

#include <string>
#include <string_view>

#include "platform/file_adapter.h"

namespace kelbry {

// The capital DOS makes of one byte of code page 437.
char DosUpper(char c);

// `name` folded, one unit a character: a byte of code page 437, or past
// 0xFF a character the code page does not have (kept as it is). `form`
// says how the system spells names.
std::u32string DosFolded(std::string_view name, NameForm form);

bool SameDosName(std::string_view a, std::string_view b, NameForm form);

inline bool SameDosEntry(const EntryId& a, const EntryId& b, NameForm form) {
  return a.dir == b.dir && SameDosName(a.name, b.name, form);
}

}  // namespace kelbry

#endif  // KELBRY_HOST_DOS_ENTRY_H_
