#include "host/scratch_line.h"

#include "text/text.h"

namespace kelbry {

std::string BuildScratchLine(std::string_view date, const UserRecord& user) {
  std::string line;
  line.reserve(8 + 4 + user.Name.size() + 5 + 5 + user.CityState.size());
  line += date;
  line += kFieldSeparator;
  line += user.Name;
  line += kFieldSeparator;
  line += IntToText(user.Number);
  line += kFieldSeparator;
  line += IntToText(user.Baud);
  line += kFieldSeparator;
  line += user.CityState;
  if (line.size() > kMaxText) line.resize(kMaxText);
  return line;
}

}  // namespace kelbry
