// Which USER.LST a run reads: the existence test that lets the fallback
// replace the user directory's file, and why a file was passed over.
#ifndef KELBRY_HOST_USER_FILE_CHOICE_H_
#define KELBRY_HOST_USER_FILE_CHOICE_H_

#include <optional>
#include <string>

#include "host/share.h"
#include "host/status_record.h"
#include "platform/files.h"

namespace kelbry {

struct UserFileChoice {
  std::string name;  // the file to open
  // Why UserDir's file failed the test, when the fallback was chosen.
  std::optional<FileFailure> passed_over;
  // Whether that file is there at all (not a missing file or directory).
  bool passed_over_exists = false;
};

// UserDir + "USER.LST", or FallbackUserDir + "USER.LST" when the fallback
// is allowed and the first cannot be opened under the share mode in force.
// The test asks for read and write access (the share mode in force), so
// a file the account may only read fails it, though the scan only reads.
// A failed test is followed by a read-only, deny-none open, as the scan's
// own, to learn why; no failure stays recorded.
UserFileChoice ChooseUserFile(ShareState& share, FileSystem& fs, const StatusRecord& status);

}  // namespace kelbry

#endif  // KELBRY_HOST_USER_FILE_CHOICE_H_
