/*
 * Chains close, create and attach, and returns at the first nonzero error, so AttachOutput is
 * reached only with a created file.
 */
#include "testing/open_output.h"

#include <memory>
#include <utility>

#include "platform/dos/dos_error.h"

namespace kelbry::testing {

int OpenOutput(TextFile& text, FileSystem& fs, std::string_view name) {
  if (text.IsOpen()) {
    if (int error = text.Close()) return error;
  }
  std::unique_ptr<File> file;
  if (int error = fs.Create(name, file)) return error;
  text.AttachOutput(std::move(file));
  return dos::kOk;
}

}  // namespace kelbry::testing
