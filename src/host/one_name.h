// The rule of a file's names: a regular file this entry alone names, shown
// as the entry itself. One with a second name is another file's as much as
// a link is, and is never written through or taken as the run's own.
#ifndef KELBRY_HOST_ONE_NAME_H_
#define KELBRY_HOST_ONE_NAME_H_

#include "platform/file_adapter.h"

namespace kelbry {

inline bool OneName(const EntryLook& look) {
  return look.kind == EntryKind::kFile && look.names == 1 && !look.leads_elsewhere;
}

}  // namespace kelbry

#endif  // KELBRY_HOST_ONE_NAME_H_
