/*
 * Settles which USER.LST a run reads and, when the user directory's copy is passed over, keeps the
 * reason with the answer. ChooseUserFile first runs the existence test under the share mode in
 * force; if that fails it opens the same file again for reading, and the two results together give
 * the reason.
 */
#include "host/user_file_choice.h"

#include <memory>
#include <string_view>

#include "platform/dos/dos_error.h"

namespace kelbry {
namespace {

constexpr std::string_view kWriteTestReason =
    "the existence test needs write access, though KELBRY never writes USER.LST";

// What the test's error means for a file that opens for reading.
std::string WhyNotWritable(int error) {
  std::string what;
  if (error == dos::kAccessDenied) {
    what = "not writable by this account";
  } else if (error == dos::kSharingViolation || error == dos::kLockViolation) {
    what = "held by another program against writing";
  } else {
    what = dos::Reason(error);
  }
  return what + ": " + std::string(kWriteTestReason);
}

}  // namespace

UserFileChoice ChooseUserFile(ShareState& share, FileSystem& fs, const StatusRecord& status) {
  UserFileChoice choice;
  choice.name = status.UserDir + "USER.LST";
  if (!status.UseFallbackUserDir) return choice;
  int refused = dos::kOk;
  if (FileExists(share, fs, choice.name, &refused)) return choice;

  // SetShareMode overwrites share.OpenMode, so the caller's value is put back right after the one
  // open that needs the other.
  const std::uint8_t open_mode = share.OpenMode;
  SetShareMode(share, ReadDenyNone);
  std::unique_ptr<File> file;
  const int error = fs.Open(choice.name, share.OpenMode, file);
  share.OpenMode = open_mode;
  if (error == dos::kOk) {
    fs.NoteFileFailure(choice.name,
                       file->IsDirectory() ? "is a directory" : WhyNotWritable(refused));
    file.reset();
  }
  // Copied before ForgetFailure drops the record; when there is none, the reason comes from the
  // DOS error.
  const FileFailure* failure = fs.LastFailure();
  choice.passed_over = failure != nullptr
                           ? *failure
                           : FileFailure{choice.name, choice.name, dos::Reason(error)};
  choice.passed_over_exists = error != dos::kFileNotFound && error != dos::kPathNotFound;
  fs.ForgetFailure();
  choice.name = status.FallbackUserDir + "USER.LST";
  return choice;
}

}  // namespace kelbry
