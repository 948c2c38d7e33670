/*
 * Wraps the host's scratch line routines, which work on buffers and views, so that tests get
 * strings of their own.
 */
#include "testing/scratch_fields.h"

#include "host/scratch_line.h"

namespace kelbry::testing {

std::string StoredScratchLine(std::string_view date, const UserRecord& user) {
  ScratchLineBuffer buffer;
  return std::string(
      BuildScratchLine(buffer, date, user.Name, user.Number, user.Baud, user.CityState));
}

std::string UnescapeScratchLine(std::string_view stored) {
  // Unescaping never lengthens a text.
  std::string line(stored.size(), '\0');
  // The call returns the length it wrote, and the string is cut to that.
  line.resize(UnescapeScratchField(stored, line.data(), line.size()));
  return line;
}

std::string_view ScratchLineDate(std::string_view stored) {
  return stored.size() < 8 ? std::string_view() : stored.substr(0, 8);
}

ScratchFields ParseScratchLine(std::string_view stored) {
  // Splitting comes before unescaping, so a character restored in a name cannot be taken for part
  // of the line's structure.
  const StoredFields fields = SplitScratchLine(stored);
  return {UnescapeScratchLine(fields.Name), std::string(fields.Number),
          std::string(fields.Baud), UnescapeScratchLine(fields.CityState)};
}

}  // namespace kelbry::testing
