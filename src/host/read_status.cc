#include "host/read_status.h"

#include <memory>
#include <string>

#include "driver/exit_codes.h"
#include "driver/fatal_exit.h"
#include "platform/dos/dos_error.h"
#include "platform/run_end.h"

namespace kelbry {

namespace {
[[noreturn]] void Fail(Env& env, std::string_view message) {
  WriteFailure(env.console, message);
  EndRun(kExitFailure);
}

// The usage screen's "path to the STATUS.DAT file" reads as the file's own
// path; a parameter that names a file gets its failure's line told that
// it must name the directory. Whether it is a file takes an open of its
// own, so the failure is then kept as a note.
void TellWhereStatusIs(Env& env, ShareState& share, std::string_view host_dir) {
  const FileFailure* failure = env.files.LastFailure();
  // A file in the way of a directory is what DOS called a missing path.
  if (failure == nullptr || share.ShareError != dos::kPathNotFound) return;
  FileFailure told = *failure;
  SetShareMode(share, ReadDenyNone);
  std::unique_ptr<File> parameter;
  if (ShareOpen(share, env.files, host_dir, share.OpenMode, parameter) &&
      !parameter->IsDirectory()) {
    told.reason +=
        "; the parameter names a file, but must name the directory that holds STATUS.DAT";
  }
  SetShareMode(share, DefaultMode);
  parameter.reset();
  env.files.ForgetFailure();
  env.notes.push_back(std::move(told));
}
}  // namespace

void ReadStatus(Env& env, ShareState& share, std::string_view host_dir,
                StatusRecord& status, std::string_view typed_dir) {
  std::string name = std::string(host_dir) + "\\STATUS.DAT";
  if (!typed_dir.empty()) env.files.SpellAsTyped(name, std::string(typed_dir) + "\\STATUS.DAT");
  SetShareMode(share, ReadDenyNone);
  std::unique_ptr<File> file;
  bool opened = false;
  for (int attempt = 0; attempt < kStatusOpenAttempts && !opened; ++attempt) {
    opened = ShareOpen(share, env.files, name, share.OpenMode, file);
  }
  SetShareMode(share, DefaultMode);
  if (!opened) {
    TellWhereStatusIs(env, share, host_dir);
    Fail(env, "Unable to access STATUS.DAT!");
  }
  // The tries that failed before one succeeded are no failure of the run.
  env.files.ForgetFailure();
  env.files.MarkHostFile(name);

  std::string raw(kStatusRecordSize, '\0');
  std::size_t got = 0;
  int error = file->Read(raw.data(), raw.size(), got);
  if (error != 0 || got != raw.size()) {
    if (error == 0) {
      env.files.NoteFileFailure(name, "shorter than a status record (" + std::to_string(got) +
                                          " of " + std::to_string(kStatusRecordSize) + " bytes)");
    }
    WriteFailure(env.console, "Unable to read STATUS.DAT!");
    if (file->Close() != 0) WriteFailure(env.console, "Unable to close STATUS.DAT!");
    EndRun(kExitFailure);
  }
  if (file->Close() != 0) Fail(env, "Unable to close STATUS.DAT!");
  status = DecodeStatusRecord(raw);
}

}  // namespace kelbry
