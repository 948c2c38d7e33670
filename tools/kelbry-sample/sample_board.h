// A complete sample host directory to try KELBRY on: the host's status
// record and user file, an all-defaults KELBRY.CFG with every keyword
// explained, and the empty output and fallback user directories.
//
// The board is the same for the same seed and today on every platform: the
// draws use std::mt19937 and a draw of our own, never the standard
// library's distributions, whose output differs between libraries.
#ifndef KELBRY_SAMPLE_SAMPLE_BOARD_H_
#define KELBRY_SAMPLE_SAMPLE_BOARD_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelbry {

struct SampleOptions {
  std::string directory;         // made absolute when the board is laid out
  std::uint32_t records = 200;   // user records after record 0
  int days = 14;                 // first calls are spread over these days before today
  std::uint32_t seed = 1;
  std::chrono::year_month_day today{};
  std::string title = "THE SAMPLE BOARD";
  // The board's directory as KELBRY is given it, a DOS path such as "K:\"
  // for a drive that maps onto `directory`; the status record then names
  // its directories from there ("K:\OUT\"). Empty: from `directory` itself.
  std::string dos_dir;
  // Writes over STATUS.DAT, KELBRY.CFG and users/USER.LST where the
  // directory holds them already; without it such a directory is refused.
  bool force = false;
};

inline constexpr std::uint32_t kMaxSampleRecords = 10'000'000;
inline constexpr int kMaxSampleDays = 365;
// The host's date word holds the year less 1900 in 7 bits, so 2027 is the
// last year; DOS dates start in 1980.
inline constexpr int kFirstSampleYear = 1980;
inline constexpr int kLastSampleYear = 2027;
// The listing window KELBRY uses unless KELBRY.CFG sets LOG_DAYS.
inline constexpr int kDefaultLogDays = 7;

// Where a board at `directory` keeps its files: absolute paths with the
// system's one separator ("/", or "\" on Windows), the three host
// directories ending in it since KELBRY appends file names.
struct SampleLayout {
  std::string root;  // no trailing "/" (unless it is "/" itself)
  std::string output_dir;
  std::string user_dir;
  std::string fallback_user_dir;
};
SampleLayout SampleLayoutOf(std::string_view directory);
// The same from a DOS directory: "K:\" gives "K:\OUT\", "K:\USERS\" and
// "K:\USERS-FALLBACK\", which name the board's folders on a case-blind
// system.
SampleLayout DosLayoutOf(std::string_view dos_dir);

// What is wrong with the options, as a message for the user; empty when
// the board can be written. Covers the paths KELBRY could not use.
std::string CheckSampleOptions(const SampleOptions& options);

// The 6,253-byte status record pointing into the board.
std::string SampleStatusRecord(const SampleOptions& options);
// KELBRY.CFG: comments only, CR LF line ends.
std::string SampleConfigText();

// Whether KELBRY's scan takes record `place` holding `number` for a live
// user. Its running count has 16 bits and wraps, so record 65,536 holding
// number 0 would count.
bool ScannedAsLive(std::uint64_t place, std::int16_t number);

struct SampleSummary {
  SampleLayout layout;
  std::uint32_t live_users = 0;
  // Live users whose first call lies 1 to 7 days before today, the ones
  // KELBRY lists with the default LOG_DAYS.
  std::uint32_t recent_users = 0;
  // Whether the output and fallback user directories held nothing once the
  // board was written (a board written again keeps earlier listings).
  bool output_empty = true;
  bool fallback_empty = true;
};

// Writes the board (options must pass CheckSampleOptions). USER.LST is
// streamed in blocks, so memory stays small for any record count. Returns
// "PATH: reason" on an I/O failure, else an empty text. Unless forced, a
// directory that holds any of the three files, its name in any case (as
// KELBRY matches it), is refused before anything is written: "PATH:
// reason" for the first found.
std::string WriteSampleBoard(const SampleOptions& options, SampleSummary& summary);

// How the summary's command line names kelbry: the one in `tool_dir` (where
// this tool was installed or built) by its path, or "kelbry" when that is
// the one `path_list` (a PATH value) finds. `found` is false when there is
// neither, and `text` is then "kelbry".
struct KelbryCommand {
  std::string text = "kelbry";
  bool found = false;
};
KelbryCommand FindKelbry(const std::string& tool_dir, std::string_view path_list);

// A word as the shell of this system takes it back when pasted: as it is
// when it holds nothing the shell reads specially, else quoted.
std::string ShellWord(std::string_view word);

// The command, run once in the board's directory, that gives KELBRY the
// drive letter of `options.dos_dir`: on Linux a link of that name there,
// which KELBRY resolves the letter through, on Windows `subst`. Empty
// without a drive letter or when the DOS path's directories are not the
// last of the board's, so that no drive could lead to it.
std::string DriveLinkCommand(const SampleOptions& options, const SampleLayout& layout);

// The lines printed after a successful run.
std::string SummaryText(const SampleOptions& options, const SampleSummary& summary,
                        const KelbryCommand& kelbry);

// A date written YYYY-MM-DD, if it is a real date.
std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view text);
std::string IsoDateText(std::chrono::year_month_day date);
// Today by the local clock.
std::chrono::year_month_day LocalToday();

}  // namespace kelbry

#endif  // KELBRY_SAMPLE_SAMPLE_BOARD_H_
