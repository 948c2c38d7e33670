/*
 * Builds the --help text as one string, made afresh at each call. The upper limits for records,
 * days and year come from constants, so the text follows them when they change, while the defaults
 * are plain words that must be edited by hand. The layout matters as well, because usage_test.cc
 * picks the option names out of it and compares them with the manual page.
 */
#include "kelbry-sample/usage.h"

#include "kelbry-sample/sample_board.h"

namespace kelbry {

std::string SampleUsageText() {
  // The first blank line has to stay the end of the synopsis, as the test cuts there. An option's
  // line starts with two blanks and its dashes: "  --days D" is read as --days, and
  // deeper-indented lines are passed over.
  return "Usage: kelbry-sample DIR [--records N] [--days D] [--seed S]\n"
         "                     [--today YYYY-MM-DD] [--title TEXT] [--dos-dir X:\\]\n"
         "                     [--force]\n"
         "\n"
         "Writes a sample host directory for KELBRY into DIR (created if missing):\n"
         "STATUS.DAT, KELBRY.CFG, users/USER.LST and the empty out/ and\n"
         "users-fallback/ directories. A DIR that holds any of those three files\n"
         "(in any case) is left as it is, unless --force.\n"
         "\n"
         "  --records N  user records after the host's record 0 (default 200,\n"
         "               at most " +
         std::to_string(kMaxSampleRecords) +
         "); records past 32767 are never live\n"
         "  --days D     first calls are spread over the D days before today\n"
         "               (default 14, 1-" +
         std::to_string(kMaxSampleDays) +
         ")\n"
         "  --seed S     seed of the draws (default 1); the same seed and today\n"
         "               give the same files\n"
         "  --today DATE the day the board is made for (default: the local date,\n"
         "               " +
         std::to_string(kLastSampleYear) +
         " at the latest)\n"
         "  --title TEXT the board's title (default \"THE SAMPLE BOARD\")\n"
         "  --dos-dir D  DIR as KELBRY will be given it, a DOS path such as K:\\\n"
         "               for a drive that maps onto DIR: the status record then\n"
         "               names K:\\OUT\\, K:\\USERS\\ and K:\\USERS-FALLBACK\\, and the\n"
         "               summary tells how to give the drive letter to KELBRY\n"
         "  --force      write over the board's STATUS.DAT, KELBRY.CFG and\n"
         "               users/USER.LST when DIR holds them\n"
         "  --help       this text\n"
         "  --version    the version\n";
}

}  // namespace kelbry
