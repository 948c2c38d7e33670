#include "kelbry-sample/sample_board.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/status_record.h"
#include "host/user_record.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kelbry {

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool IsSeparator(char c) { return c == '/' || c == kSeparator; }

// The board's directory with one separator after it.
std::string Prefix(const std::string& root) {
  return !root.empty() && IsSeparator(root.back()) ? root : root + kSeparator;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// KELBRY's status file name: the parameter, a backslash, the name.
constexpr std::string_view kStatusName = "\\STATUS.DAT";
constexpr std::string_view kUserFileName = "USER.LST";
// OUTPUT_NAME may be up to 8 characters, so the output directory must
// leave room for the longest.
constexpr std::string_view kLongestListing = "XXXXXXXX.MSG";
// Numbers above this cannot be stored in the signed Number field.
constexpr std::uint32_t kLastLivePlace = 32767;
// Records generated and written at a time.
constexpr std::size_t kWriteBlockRecords = 1024;
constexpr std::size_t kMaxNameLength = 36;

// A uniform draw from 0 to n-1: rejection keeps it unbiased, and it uses
// nothing but the engine's 32-bit outputs, which the standard fixes.
std::uint32_t Draw(std::mt19937& rng, std::uint32_t n) {
  // Holds 2^32, one more than the engine's largest output, hence the 64 bits. n must not be 0.
  const std::uint64_t range = std::uint64_t{1} << 32;
  // The largest multiple of n in the range: for n = 100 it is 4294967200, and the 96 outputs from
  // there up are drawn again, since they would favour the remainders 0 to 95.
  const std::uint64_t limit = range - range % n;
  for (;;) {
    const std::uint64_t x = rng();
    if (x < limit) return static_cast<std::uint32_t>(x % n);
  }
}

template <typename Table>
auto Pick(std::mt19937& rng, const Table& table) {
  // A table must not be empty, as Draw divides by its size; an entry listed twice comes up twice
  // as often.
  return table[Draw(rng, static_cast<std::uint32_t>(table.size()))];
}

// Names and places in code page 437; an escape is closed before the next
// letter so it cannot swallow a hex digit.
constexpr auto kFirstNames = std::to_array<std::string_view>({
    "Anna",       "Bob",      "Carol",     "Dave",       "Eve",         "Frank",
    "Gwen",       "Hank",     "Irene",     "Jim",        "Kathy",       "Larry",
    "Maria",      "Ned",      "Olga",      "Pete",       "Quinn",       "Rosa",
    "Sam",        "Tina",     "Ulf",       "Vera",       "Walt",        "Yuri",
    "Zoe",        "Al",       "J\x81" "rgen", "Ren\x82", "Bj\x94" "rn", "Jos\x82",
    "\x8E" "nne", "I\xA4" "igo", "Andr\x82", "J\x94" "rg", "Beatriz", "Christopher",
    "Elizabeth",  "Maximilian", "Bartholomew", "Mo"});

constexpr auto kLastNames = std::to_array<std::string_view>({
    "Smith",   "Jones",          "Baker",        "O'Brien",       "McDonald",
    "Ng",      "van der Berg",   "M\x81" "ller", "Sch\x94" "n",   "Pe\xA4" "a",
    "Mu\xA4" "oz", "B\x82" "rub\x82", "\x8E" "lund", "L\x94" "wenstein", "D\x81" "rr",
    "Kr\x81" "ger", "Str\x94" "m",   "Lef\x82" "vre", "Nakamura",     "Kowalski",
    "Hoffmann", "Castro",        "Abernathy-Whitcombe", "Li",     "Okonkwo",
    "Fitzgerald", "Svensson",    "Garc\xA1" "a", "Dubois",        "Rossi",
    "Papadopoulos", "Ueda"});

// The longest names the host's name field holds.
constexpr auto kLongNames = std::to_array<std::string_view>({
    "Bartholomew Maximilian Abernathy III",
    "Anna-Katharina von Sch\x94" "nberg-Mueller",
    "I\xA4" "igo Pe\xA4" "a de la Fuente y Castellano",
    "CHRISTOPHER ALEXANDER WHITTINGHAM JR"});
// DrawName returns these names without its final cut, so their length is checked when compiling.
// An escape counts as the one byte it stands for.
static_assert(std::all_of(kLongNames.begin(), kLongNames.end(),
                          [](std::string_view name) { return name.size() == kMaxNameLength; }));

constexpr auto kCities = std::to_array<std::string_view>({
    "Springfield, IL", "M\x81" "nchen, BY",  "Malm\x94, SE",     "Ca\xA4" "on City, CO",
    "Qu\x82" "bec, QC", "Z\x81" "rich, ZH",  "San Jos\x82, CA",  "\x8E" "ngelholm, SE",
    "K\x94" "ln, NW",  "Espa\xA4" "ola, NM", "NEW YORK, NY",     "los angeles, ca",
    "Truth or Consequences, NM", "St. Louis, MO", "Fort Worth, TX", "Portland, OR",
    "Ann Arbor, MI",   "Boise, ID",          "",                 "Rancho Santa Margarita, CA",
    "TULSA, OK",       "Duluth, MN",         "Bangor, ME",       "D\x81" "sseldorf, NW"});

// Modem speeds, the common ones more often.
constexpr auto kBauds = std::to_array<std::uint16_t>({
    300,   1200,  1200,  2400,  2400,  2400,  2400,  9600,  9600,  9600,  9600,  14400,
    14400, 14400, 14400, 14400, 28800, 28800, 28800, 28800, 28800, 33600, 33600, 33600});

// Bytes from 0x80 up match neither range and stay as they are, so an accented letter keeps its
// case inside a raised or lowered name.
std::string AsciiCase(std::string_view s, bool upper) {
  std::string out(s);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// One name in 25 comes from the long table. Of the rest, styles 0 to 5 are plain, 6 gets a middle
// initial, 7 and 8 are upper case and 9 is lower case. Each draw is its own statement because the
// order of draws decides what a seed produces.
std::string DrawName(std::mt19937& rng) {
  if (Draw(rng, 25) == 0) return std::string(Pick(rng, kLongNames));
  std::string name(Pick(rng, kFirstNames));
  const std::uint32_t style = Draw(rng, 10);
  if (style == 6) {
    name += ' ';
    name += static_cast<char>('A' + Draw(rng, 26));
    name += '.';
  }
  name += ' ';
  name += Pick(rng, kLastNames);
  if (style == 7 || style == 8) name = AsciiCase(name, true);
  if (style == 9) name = AsciiCase(name, false);
  // The present tables reach 34 bytes at most, 11 + 3 + 1 + 19 for "Christopher X.
  // Abernathy-Whitcombe"; the cut is for longer entries, and the loop after it drops a space the
  // cut may leave at the end.
  name.resize(std::min(name.size(), kMaxNameLength));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The record number of a record that must not count as live at `place`:
// 0, a negative number, or a number that belongs to another place.
std::int16_t DeadNumber(std::mt19937& rng, std::uint64_t place) {
  // Places a live number can reach draw evenly among 0, a negative number and a number from the
  // live range. Past them 18 draws in 20 give 0, as kinds 3 to 19 leave the number alone too.
  std::uint32_t kind = Draw(rng, place <= kLastLivePlace ? 3 : 20);
  std::int32_t number = 0;
  if (kind == 1) {
    number = -1 - static_cast<std::int32_t>(Draw(rng, 32768));
  } else if (kind == 2) {
    number = 1 + static_cast<std::int32_t>(Draw(rng, kLastLivePlace));
  }
  auto value = static_cast<std::int16_t>(number);
  // The drawn number may be the record's own, such as 5 at place 5, and a 0 matches place 65536,
  // whose low 16 bits are 0. -1 matches no place, as the masked place is never negative.
  if (ScannedAsLive(place, value)) value = -1;
  return value;
}

// Records whose date is chosen, not drawn, so that the board always shows
// what it is for: a user on each listed day, and users on either side of
// the window that must stay out of the listing.
struct FixedRecord {
  std::uint32_t place;
  int days_back;
};

// Lists the wanted days first and then gives each a place. The listed days lead, so a board with
// few records loses the days outside the window first when the list is cut to the places there
// are.
std::vector<FixedRecord> FixedRecords(const SampleOptions& options) {
  std::vector<int> wanted;
  for (int day = 1; day <= std::min(options.days, kDefaultLogDays); ++day) wanted.push_back(day);
  for (int back : {0, options.days + 1, 0, options.days + 30}) wanted.push_back(back);
  const std::uint32_t places = std::min(options.records, kLastLivePlace);
  wanted.resize(std::min<std::size_t>(wanted.size(), places));
  std::vector<FixedRecord> fixed;
  const auto count = static_cast<std::uint64_t>(wanted.size());
  for (std::uint64_t i = 0; i < count; ++i) {
    // Spread evenly over the live places; distinct since count <= places.
    const auto place = static_cast<std::uint32_t>(1 + i * places / count);
    fixed.push_back({place, wanted[i]});
  }
  return fixed;
}

std::uint16_t PackedDaysBack(year_month_day today, int days_back) {
  // Goes through a count of days so that month and year ends come out right: 5 days back from 2
  // January 2026 is 28 December 2025, packed with the year 125.
  const year_month_day date{sys_days(today) - days(days_back)};
  return PackDate(static_cast<int>(date.year()) - 1900, static_cast<int>(unsigned(date.month())),
                  static_cast<int>(unsigned(date.day())));
}

// Mostly inside the spread, a few today and a few before it.
int DrawDaysBack(std::mt19937& rng, int spread) {
  // 5 rolls in 100 give today and 5 give a day 1 to 60 days before the spread: with a spread of
  // 14, that is 15 to 74 days back. The other 90 fall on days 1 to 14.
  const std::uint32_t roll = Draw(rng, 100);
  if (roll < 5) return 0;
  if (roll < 10) return spread + 1 + static_cast<int>(Draw(rng, 60));
  return 1 + static_cast<int>(Draw(rng, static_cast<std::uint32_t>(spread)));
}

std::string IoError(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

struct FileCloser {
  // Closes the file on the error paths, where a message is already on its way and the result of
  // fclose would add nothing. Success goes through CloseFile, which looks at that result.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A new name beside `path` for the file that will take its place.
std::string NameBeside(const std::string& path) {
  static std::mt19937_64 draw{std::random_device{}()};
  return path + ".kelbry-sample-" + std::to_string(draw() % 1000000000) + ".tmp";
}

// Opens a new file under a name of its own beside `path`; a name already
// taken, by a file or a link, is never opened.
std::string OpenForWriting(const std::string& path, FilePtr& file, std::string& beside) {
#ifdef _WIN32
  constexpr const char* kNewFile = "wb";  // Windows never follows a name it creates
#else
  constexpr const char* kNewFile = "wbx";
#endif
  for (int tries = 0; tries < 100; ++tries) {
    beside = NameBeside(path);
    file.reset(std::fopen(beside.c_str(), kNewFile));
    if (file || errno != EEXIST) break;
  }
  return file ? std::string() : IoError(path, errno);
}

// Puts the file written beside `path` in its place: whatever stood there,
// a link or another file's second name included, is replaced, never
// written through.
std::string PutInPlace(const std::string& beside, const std::string& path) {
  std::error_code failed;
  fs::rename(beside, path, failed);
  if (!failed) return {};
  std::string error = path + ": " + failed.message();
  fs::remove(beside, failed);
  return error;
}

std::string WriteData(const std::string& path, std::FILE* file, std::string_view data) {
  // The C standard does not require fwrite to set errno, so it is cleared first and EIO reported
  // when it is still 0.
  errno = 0;
  if (std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
    return IoError(path, errno != 0 ? errno : EIO);
  }
  return {};
}

std::string CloseFile(const std::string& path, FilePtr& file) {
  errno = 0;
  // release comes first so that the FilePtr does not close the file again. Buffered bytes are
  // written out here, so a full disk may show up only now.
  const int result = std::fclose(file.release());
  return result == 0 ? std::string() : IoError(path, errno != 0 ? errno : EIO);
}

// A file written beside `path` that failed: taken away, `beside` left empty.
std::string DropBeside(std::string& beside, std::string error) {
  std::error_code ignored;
  fs::remove(beside, ignored);
  beside.clear();
  return error;
}

// Writes `data` beside `path`, to be put in its place later; `beside`
// names the file, empty on failure.
std::string WriteBeside(const std::string& path, std::string_view data, std::string& beside) {
  FilePtr file;
  if (std::string error = OpenForWriting(path, file, beside); !error.empty()) {
    beside.clear();
    return error;
  }
  std::string error = WriteData(path, file.get(), data);
  if (error.empty()) error = CloseFile(path, file);
  file.reset();  // closed before it goes, as Windows needs
  return error.empty() ? error : DropBeside(beside, error);
}

// `inside` false for the board's own directory, which may be reached
// through a link; the ones inside it must be directories of their own, so
// that nothing is written outside the board.
std::string MakeDirectory(const std::string& path, bool inside) {
  std::error_code error;
  fs::path dir(path);
  if (!dir.has_filename()) dir = dir.parent_path();
  if (inside && fs::is_symlink(fs::symlink_status(dir, error))) {
    return dir.string() + ": a link; kelbry-sample writes only into directories of the board's own";
  }
  fs::create_directories(dir, error);
  return error ? path + ": " + error.message() : std::string();
}

std::string WriteUserRecords(const SampleOptions& options, const std::string& path, FilePtr& file,
                             SampleSummary& summary);

std::string WriteUserFileBeside(const SampleOptions& options, const std::string& path,
                                SampleSummary& summary, std::string& beside) {
  FilePtr file;
  if (std::string error = OpenForWriting(path, file, beside); !error.empty()) {
    beside.clear();
    return error;
  }
  std::string error = WriteUserRecords(options, path, file, summary);
  file.reset();
  return error.empty() ? error : DropBeside(beside, error);
}

std::string WriteUserRecords(const SampleOptions& options, const std::string& path, FilePtr& file,
                             SampleSummary& summary) {
  // Record 0 is the host's own and never read; it is dated yesterday so
  // that a scan reading it by mistake would list it.
  UserRecord system;
  system.Name = "*** SYSTEM RECORD ***";
  system.CityState = "NOT A USER";
  system.Baud = 33600;
  system.FirstCallDate = PackedDaysBack(options.today, 1);
  std::string block = EncodeUserRecord(system);
  block.reserve(kWriteBlockRecords * kUserRecordSize);

  std::mt19937 rng(options.seed);
  const std::vector<FixedRecord> fixed = FixedRecords(options);
  auto next_fixed = fixed.begin();
  for (std::uint64_t place = 1; place <= options.records; ++place) {
    UserRecord user;
    user.Name = DrawName(rng);
    user.CityState = std::string(Pick(rng, kCities));
    user.Baud = Pick(rng, kBauds);
    int days_back = DrawDaysBack(rng, options.days);
    bool live = place <= kLastLivePlace && Draw(rng, 20) != 0;
    if (next_fixed != fixed.end() && next_fixed->place == place) {
      days_back = next_fixed->days_back;
      live = true;
      ++next_fixed;
    }
    user.Number = live ? static_cast<std::int16_t>(place) : DeadNumber(rng, place);
    user.FirstCallDate = PackedDaysBack(options.today, days_back);
    if (live) {
      ++summary.live_users;
      if (days_back >= 1 && days_back <= kDefaultLogDays) ++summary.recent_users;
    }
    block += EncodeUserRecord(user);
    if (block.size() >= kWriteBlockRecords * kUserRecordSize) {
      if (std::string error = WriteData(path, file.get(), block); !error.empty()) return error;
      block.clear();
    }
  }
  if (std::string error = WriteData(path, file.get(), block); !error.empty()) return error;
  return CloseFile(path, file);
}

// A path KELBRY would cut short, as a message; empty when it fits.
std::string TooLong(std::string_view what, const std::string& path) {
  if (path.size() <= kMaxFileName) return {};
  return "the directory is too long for KELBRY: " + std::string(what) + " " + path + " has " +
         std::to_string(path.size()) + " characters, and KELBRY cuts file names after " +
         std::to_string(kMaxFileName) + "; pick a shorter directory";
}

}  // namespace

SampleLayout SampleLayoutOf(std::string_view directory) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(directory), error);
  if (error) path = fs::path(directory);
  path = path.make_preferred().lexically_normal();
  SampleLayout layout;
  layout.root = path.string();
  // A system's root ("/", "C:\") keeps its separator.
  const std::size_t root_length = path.root_path().string().size();
  while (layout.root.size() > root_length && IsSeparator(layout.root.back())) {
    layout.root.pop_back();
  }
  const std::string prefix = Prefix(layout.root);
  layout.output_dir = prefix + "out" + kSeparator;
  layout.user_dir = prefix + "users" + kSeparator;
  layout.fallback_user_dir = prefix + "users-fallback" + kSeparator;
  return layout;
}

SampleLayout DosLayoutOf(std::string_view dos_dir) {
  SampleLayout layout;
  layout.root = std::string(dos_dir);
  // "K:\" and "K:" both become "K:", and "K:\BBS\" becomes "K:\BBS". The path is handled as text
  // and not made absolute, since the drive may mean nothing on this machine.
  while (!layout.root.empty() && (layout.root.back() == '\\' || layout.root.back() == '/')) {
    layout.root.pop_back();
  }
  const std::string prefix = layout.root + "\\";
  layout.output_dir = prefix + "OUT\\";
  layout.user_dir = prefix + "USERS\\";
  layout.fallback_user_dir = prefix + "USERS-FALLBACK\\";
  return layout;
}

namespace {

#ifdef _WIN32
constexpr bool kDirectoryIsDos = true;
#else
constexpr bool kDirectoryIsDos = false;
#endif

// What the status record names: the DOS layout when there is one.
SampleLayout RecordLayout(const SampleOptions& options) {
  if (!options.dos_dir.empty()) return DosLayoutOf(options.dos_dir);
  // On Windows the directory's own absolute form is a DOS path already.
  if (kDirectoryIsDos) return DosLayoutOf(SampleLayoutOf(options.directory).root);
  return SampleLayoutOf(options.directory);
}

}  // namespace

std::string CheckSampleOptions(const SampleOptions& options) {
  if (options.directory.empty()) return "no directory given";
  // KELBRY's command line splits at blanks and control bytes, and its
  // file names take a backslash as a separator, which only a DOS form may
  // hold.
  const bool dos_form = !options.dos_dir.empty() || kDirectoryIsDos;
  // Tests the form KELBRY is given on its command line; with --dos-dir set, the local directory
  // may hold blanks.
  const std::string& given = options.dos_dir.empty() ? options.directory : options.dos_dir;
  for (char c : given) {
    // Without the cast a CP437 byte from 0x80 up could be negative and pass for a control
    // character.
    if (static_cast<unsigned char>(c) <= 0x20 || (c == '\\' && !dos_form)) {
      return "the directory must not hold blanks, control characters or \"\\\": KELBRY "
             "could not be given it";
    }
  }
  if (options.records > kMaxSampleRecords) {
    return "--records must be at most " + std::to_string(kMaxSampleRecords);
  }
  if (options.days < 1 || options.days > kMaxSampleDays) {
    return "--days must be in the range 1-" + std::to_string(kMaxSampleDays);
  }
  if (!options.today.ok()) return "today is not a valid date";
  const int year = static_cast<int>(options.today.year());
  if (year > kLastSampleYear) {
    return "today is " + IsoDateText(options.today) +
           ", but the host's date word holds years up to " + std::to_string(kLastSampleYear) +
           " only; give an earlier --today";
  }
  if (year < kFirstSampleYear) {
    return "today must be in " + std::to_string(kFirstSampleYear) + " or later";
  }
  if (options.title.size() > 255) return "--title must be at most 255 characters";

  const SampleLayout layout = RecordLayout(options);
  // A field longer than its room runs into the next one, as in the host's
  // own record, and the board would name other directories.
  const std::pair<const std::string&, std::size_t> fields[] = {
      {layout.output_dir, kFallbackUserDirOffset - kOutputDirOffset - 1},
      {layout.fallback_user_dir, kUserDirOffset - kFallbackUserDirOffset - 1},
      {layout.user_dir, kHeaderTitleOffset - kUserDirOffset - 1},
  };
  // Each room is the gap to the next field's offset less 1, and counts as no more than 255. The
  // pairs above follow the fields' order in the record, output, fallback, user, title, and must
  // change with it.
  for (const auto& [dir, room] : fields) {
    if (dir.size() > std::min<std::size_t>(room, 255)) {
      return "the directory is too long for the status record: " + dir + " has " +
             std::to_string(dir.size()) + " characters, and its field holds " +
             std::to_string(std::min<std::size_t>(room, 255)) + "; pick a shorter directory";
    }
  }
  const std::string names[][2] = {
      {"the status file", layout.root + std::string(kStatusName)},
      {"the listing with an 8-character OUTPUT_NAME,",
       layout.output_dir + std::string(kLongestListing)},
      {"the user file", layout.user_dir + std::string(kUserFileName)},
      {"the fallback user file", layout.fallback_user_dir + std::string(kUserFileName)},
  };
  for (const auto& [what, name] : names) {
    std::string message = TooLong(what, name);
    if (!message.empty()) return message;
  }
  return {};
}

std::string SampleStatusRecord(const SampleOptions& options) {
  const SampleLayout layout = RecordLayout(options);
  // The directories go in as output, fallback, user. They share one type, so a swap would compile
  // and misname them.
  return EncodeStatusRecord(layout.output_dir, layout.fallback_user_dir, layout.user_dir,
                            options.title, true);
}

std::string SampleConfigText() {
  // Each line starts with "%", so the file as written changes no setting. The values are plain
  // text and do not follow kDefaultLogDays when that changes.
  constexpr auto kLines = std::to_array<std::string_view>({
      "% KELBRY.CFG: the settings of the new-user listing.",
      "%",
      "% A line that starts with \"%\" is a comment. Every setting below is shown",
      "% with its default and left switched off; take away its \"%\" to use it.",
      "% Keywords and values may be written in any case. KELBRY reads this file",
      "% from the directory it is started in.",
      "%",
      "% Base name of the two listings, up to 8 characters, no extension.",
      "% OUTPUT_NAME LOGON",
      "%",
      "% Days before today that are listed, 1-365; today itself never is.",
      "% LOG_DAYS 7",
      "%",
      "% Off by default: give every listed user a line with the city and state.",
      "% INCLUDE_CITY_STATE",
      "%",
      "% Off by default: order each day's users by name, not by user number.",
      "% SORT_NAME",
      "%",
      "% Off by default: list the days on which nobody new called as well.",
      "% INCLUDE_NO_NEW_USER_DAYS",
      "%",
      "% Text colour of the colour listing, 0-15 (15 is white).",
      "% FORE_COLOR 15",
      "%",
      "% Background colour of the colour listing, 0-7 (1 is blue).",
      "% BACK_COLOR 1",
      "%",
      "% Lines of the colour listing between two page pauses, 1-24.",
      "% PAGE_LENGTH 23",
  });
  std::string text;
  for (std::string_view line : kLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool ScannedAsLive(std::uint64_t place, std::int16_t number) {
  // The place is cut to 16 unsigned bits and the number compared as signed: place 5 matches 5,
  // place 65541 also matches 5, and places 32768 to 65535 match nothing.
  return number == static_cast<std::int32_t>(place & 0xFFFF);
}

namespace {

// The first of the board's files that `layout` holds already, its name in
// any case, as "PATH: reason"; empty when there is none.
std::string ExistingBoardFile(const SampleLayout& layout) {
  std::string users = layout.user_dir;
  users.pop_back();
  const std::pair<std::string, std::string_view> files[] = {
      {layout.root, "STATUS.DAT"}, {layout.root, "KELBRY.CFG"}, {users, kUserFileName}};
  for (const auto& [dir, name] : files) {
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      if (SameIgnoringCase(it->path().filename().string(), name)) {
        return it->path().string() +
               ": already there; kelbry-sample writes over a board's files only with --force";
      }
    }
  }
  return {};
}

}  // namespace

std::string WriteSampleBoard(const SampleOptions& options, SampleSummary& summary) {
  summary = SampleSummary{};
  summary.layout = SampleLayoutOf(options.directory);
  const SampleLayout& layout = summary.layout;
  if (!options.force) {
    if (std::string error = ExistingBoardFile(layout); !error.empty()) return error;
  }
  const std::string prefix = Prefix(layout.root);
  const std::string paths[] = {prefix + "STATUS.DAT", prefix + "KELBRY.CFG",
                               layout.user_dir + std::string(kUserFileName)};
  // Every file checked before anything is made, and written beside its
  // place before any takes it: a failure leaves the board as it was.
  for (const std::string& path : paths) {
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(path, ignored))) return IoError(path, EISDIR);
  }
  if (std::string error = MakeDirectory(layout.root, false); !error.empty()) return error;
  for (const std::string& dir : {layout.output_dir, layout.user_dir, layout.fallback_user_dir}) {
    if (std::string error = MakeDirectory(dir, true); !error.empty()) return error;
  }
  std::vector<std::string> besides(std::size(paths));
  const auto drop = [&besides] {
    for (std::string& beside : besides) {
      if (!beside.empty()) DropBeside(beside, {});
    }
  };
  std::string error = WriteBeside(paths[0], SampleStatusRecord(options), besides[0]);
  if (error.empty()) error = WriteBeside(paths[1], SampleConfigText(), besides[1]);
  if (error.empty()) error = WriteUserFileBeside(options, paths[2], summary, besides[2]);
  if (!error.empty()) {
    drop();
    return error;
  }
  for (std::size_t i = 0; i < besides.size(); ++i) {
    if (error = PutInPlace(besides[i], paths[i]); !error.empty()) {
      besides[i].clear();
      drop();
      return error;
    }
    besides[i].clear();
  }
  std::error_code ignored;
  summary.output_empty = fs::is_empty(layout.output_dir, ignored);
  summary.fallback_empty = fs::is_empty(layout.fallback_user_dir, ignored);
  return {};
}

namespace {

#ifdef _WIN32
constexpr char kPathListSeparator = ';';
constexpr const char* kKelbryFile = "kelbry.exe";
// cmd's cd changes drives only when told to.
constexpr const char* kChangeDirectory = "cd /d ";
constexpr const char* kDriveLinkIntro =
    "Give Windows the drive letter as the board has it, in each session that runs KELBRY:\n  ";

bool IsProgram(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}
#else
constexpr char kPathListSeparator = ':';
constexpr const char* kKelbryFile = "kelbry";
constexpr const char* kChangeDirectory = "cd ";
constexpr const char* kDriveLinkIntro =
    "KELBRY finds the drive letter through a link of that name in the directory it starts\n"
    "in; make it once with:\n  ";

bool IsProgram(const fs::path& path) {
  std::error_code error;
  // A directory can carry the execute permission too, so the kind of file is tested as well.
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}
#endif

// The first kelbry a shell would run from `path_list`; empty when none.
fs::path OnPath(std::string_view path_list) {
  // The <= lets an empty entry at the end count: "/a:" gives "/a" and then the current directory.
  // An empty list is one empty entry.
  for (std::size_t start = 0; start <= path_list.size();) {
    std::size_t end = path_list.find(kPathListSeparator, start);
    if (end == std::string_view::npos) end = path_list.size();
    // An empty entry is the current directory, as for the shell.
    const std::string_view entry = path_list.substr(start, end - start);
    const fs::path candidate = fs::path(entry.empty() ? "." : entry) / kKelbryFile;
    if (IsProgram(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

KelbryCommand FindKelbry(const std::string& tool_dir, std::string_view path_list) {
  const fs::path beside = fs::path(tool_dir) / kKelbryFile;
  const fs::path on_path = OnPath(path_list);
  std::error_code error;
  if (IsProgram(beside)) {
    // The short name will do when PATH leads to the same file; if equivalent cannot tell, it gives
    // false and the full path is used.
    if (!on_path.empty() && fs::equivalent(beside, on_path, error)) return {"kelbry", true};
    // Absolute because the printed command changes directory before it runs the program.
    return {fs::absolute(beside, error).lexically_normal().string(), true};
  }
  return {"kelbry", !on_path.empty()};
}

std::string ShellWord(std::string_view word) {
#ifdef _WIN32
  // cmd reads these outside double quotes, which no file name holds.
  constexpr std::string_view kSpecial = " &|<>^()";
  if (!word.empty() && word.find_first_of(kSpecial) == std::string_view::npos) {
    return std::string(word);
  }
  return "\"" + std::string(word) + "\"";
#else
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

std::string DriveLinkCommand(const SampleOptions& options, const SampleLayout& layout) {
  const std::string& dos = options.dos_dir;
  const bool letter = dos.size() >= 2 && dos[1] == ':' &&
                      ((dos[0] >= 'A' && dos[0] <= 'Z') || (dos[0] >= 'a' && dos[0] <= 'z'));
  if (!letter) return {};
  auto split = [](std::string_view path, auto is_separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
      if (!is_separator(c)) {
        part += c;
      } else if (!part.empty()) {
        parts.push_back(std::exchange(part, {}));
      }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
  };
  const std::vector<std::string> below =
      split(std::string_view(dos).substr(2), [](char c) { return c == '\\' || c == '/'; });
  // The drive leads to the directory as many levels up as the DOS path
  // goes down, which must be the board's own last directories.
  fs::path target = fs::path(layout.root);
  for (auto part = below.rbegin(); part != below.rend(); ++part) {
    if (target == target.root_path() || !SameIgnoringCase(target.filename().string(), *part)) {
      return {};
    }
    target = target.parent_path();
  }
  const std::string drive = dos.substr(0, 2);
#ifdef _WIN32
  return "subst " + drive + " " + ShellWord(target.string());
#else
  return std::string(kChangeDirectory) + ShellWord(layout.root) + " && ln -s " +
         ShellWord(target.string()) + " " + drive;
#endif
}

std::string SummaryText(const SampleOptions& options, const SampleSummary& summary,
                        const KelbryCommand& kelbry) {
  const SampleLayout& layout = summary.layout;
  const std::string prefix = Prefix(layout.root);
  std::string text = "Wrote the sample board \"" + options.title + "\":\n";
  text += "  " + prefix + "STATUS.DAT\n";
  text += "  " + prefix + "KELBRY.CFG (all defaults)\n";
  text += "  " + layout.user_dir + "USER.LST (" + std::to_string(options.records) +
          " records after record 0, " + std::to_string(summary.live_users) + " live users)\n";
  auto directory = [](const std::string& dir, bool empty) {
    return "  " + dir + (empty ? " (empty)\n" : " (holds files from before)\n");
  };
  text += directory(layout.output_dir, summary.output_empty);
  text += directory(layout.fallback_user_dir, summary.fallback_empty);
  text += std::to_string(summary.recent_users) + " live users first called in the " +
          std::to_string(kDefaultLogDays) + " days before " + IsoDateText(options.today) +
          ".\n";
  if (!options.dos_dir.empty()) {
    const std::string link = DriveLinkCommand(options, layout);
    if (!link.empty()) {
      text += kDriveLinkIntro + link + "\n";
    } else if (options.dos_dir.size() >= 2 && options.dos_dir[1] == ':') {
      text += "(" + options.dos_dir + " must lead to " + layout.root +
              ", which does not end in its directories: no drive letter alone leads there.)\n";
    }
  }
  text += "KELBRY lists by the system date; run it on " + IsoDateText(options.today) +
          " (or under faketime) with:\n";
  text += "  " + std::string(kChangeDirectory) + ShellWord(layout.root) + " && " +
          ShellWord(kelbry.text) + " " + ShellWord(RecordLayout(options).root) + "\n";
  if (!kelbry.found) text += "(kelbry is not on PATH: install it or name its path.)\n";
  return text;
}

std::optional<year_month_day> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    // The size test above keeps text[i] in range. Signs and blanks are refused, so "2026-1 -05"
    // fails.
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  const year_month_day date{std::chrono::year(*year),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // Digits in the right places may still name no day, such as 2026-02-30.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string IsoDateText(year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                unsigned(date.month()), unsigned(date.day()));
  return text;
}

year_month_day LocalToday() {
  const CalendarDate today = SystemClock().Today();
  return year_month_day{std::chrono::year(today.year),
                        std::chrono::month(static_cast<unsigned>(today.month)),
                        std::chrono::day(static_cast<unsigned>(today.day))};
}

}  // namespace kelbry
