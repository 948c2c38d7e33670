// What a lock the system refused means: another run holds the regular file
// still at `where` as `look` saw it. Any lock counts, a shared one too, so
// that nothing another process holds is ever taken as unheld.
#ifndef KELBRY_HOST_HELD_BY_ANOTHER_RUN_H_
#define KELBRY_HOST_HELD_BY_ANOTHER_RUN_H_

#include "platform/dos/dos_error.h"
#include "platform/file_adapter.h"

namespace kelbry {

inline bool HeldByAnotherRun(FileAdapter& adapter, const Where& where, const EntryLook& look) {
  if (look.kind != EntryKind::kFile) return false;
  EntryLook opened;
  bool refused = false;
  Why ignored;
  return adapter.TestLock(where, opened, refused, ignored) == dos::kOk && opened.id == look.id &&
         refused;
}

}  // namespace kelbry

#endif  // KELBRY_HOST_HELD_BY_ANOTHER_RUN_H_
