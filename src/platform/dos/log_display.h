// Shows the console as a plain UTF-8 log, for a pipe, a file or cron: the
// text of a row, trailing blanks removed, each time the cursor leaves it by
// a line end or a wrap. A text that runs on past the last column stays on
// one log line, so a long message is not cut in two; a text that ends in
// the last column ends its line there. No escape sequences, no bell.
#ifndef KELBRY_PLATFORM_DOS_LOG_DISPLAY_H_
#define KELBRY_PLATFORM_DOS_LOG_DISPLAY_H_

#include <cstdio>

#include "platform/dos/console.h"

namespace kelbry {

class LogDisplay final : public Display {
 public:
  explicit LogDisplay(std::FILE* out);
  void RowLeft(const Console& console, int row) override;
  void RowRunsOn(const Console& console, int row) override;
  void Sync(const Console& console) override;

 private:
  void WriteRow(const Console& console, int row, bool line_end);

  std::FILE* out_;
};

}  // namespace kelbry

#endif  // KELBRY_PLATFORM_DOS_LOG_DISPLAY_H_
