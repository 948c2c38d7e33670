// A text file opened for writing on a new or emptied file, the way the
// program makes its own: FileSystem::Create, then TextFile::AttachOutput.
#ifndef KELBRY_TESTING_OPEN_OUTPUT_H_
#define KELBRY_TESTING_OPEN_OUTPUT_H_

#include <string_view>

#include "platform/dos/text_file.h"
#include "platform/files.h"

namespace kelbry::testing {

// A file `text` holds open is closed first; that close's failure, or the
// create's, is returned and leaves `text` closed.
int OpenOutput(TextFile& text, FileSystem& fs, std::string_view name);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_OPEN_OUTPUT_H_
