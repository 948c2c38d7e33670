#include "listing/write_listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include "driver/fatal_exit.h"
#include "driver/program_name.h"
#include "host/scratch_line.h"
#include "listing/page_writer.h"
#include "platform/run_end.h"
#include "platform/dos/text_file.h"
#include "text/dates.h"
#include "text/text.h"

namespace kelbry {

namespace {

void Check(Console& console, int error, std::string_view where) {
  if (error != 0) RunTimeError(console, error, where);
}

// Both listings with their common settings: every block goes to the plain
// listing first, then to the colour listing, which alone counts lines.
struct Listings {
  TextFile& plain;
  TextFile& colour;
  Console& console;
  std::uint8_t fore;
  std::uint8_t back;
  std::uint8_t page_length;
  std::uint16_t line_count = 0;

  template <typename Writer, typename... Texts>
  void Block(Writer writer, std::string_view where, const Texts&... texts) {
    std::uint16_t plain_count = line_count;
    Check(console, writer(plain, false, fore, back, page_length, plain_count, texts...), where);
    Check(console, writer(colour, true, fore, back, page_length, line_count, texts...), where);
  }
};

// Shown while another run writes the same listings.
constexpr std::string_view kWaitingForOtherRun = "Waiting For Another Run To Finish The Listings";

std::string DayPhrase(int count) { return CountNoun(count, "New User") + " on this Day"; }

// The name comes from the configuration: its bytes are shown, not obeyed.
[[noreturn]] void FailToCreate(Console& console, std::string_view name, std::string_view ext) {
  console.WriteText("\a\a\aUnable to create ");
  console.WriteGlyphs(name);
  console.WriteLine(std::string(ext) + "!");
  FatalExit(console);
}

// A listing is written beside the one it replaces, which stays as it was
// until both are complete.
int CreateListing(FileSystem& fs, const std::string& name, std::unique_ptr<Replacement>& pending,
                  TextFile& text) {
  std::unique_ptr<File> file;
  if (int error = fs.CreateReplacement(name, pending, file)) return error;
  text.AttachOutput(std::move(file));
  return 0;
}

// The step's three files. The replacements are declared before the texts
// that write them, so they outlive them.
struct ListingFiles {
  TextFile scratch;
  std::unique_ptr<Replacement> plain_pending;
  std::unique_ptr<Replacement> colour_pending;
  TextFile plain;
  TextFile colour;
};

void DropScratch(Console& console, FileSystem& fs, TextFile& scratch) {
  Check(console, scratch.Close(), "WriteListing");
  Check(console, fs.Remove(kScratchFileName), "WriteListing");
}

// The scratch file, then the two listings; a failure is reported with the
// scratch file removed and the old listings untouched.
void OpenListingFiles(Env& env, const StatusRecord& status, const ListConfig& config,
                      ListingFiles& files) {
  Console& console = env.console;
  FileSystem& fs = env.files;
  if (files.scratch.OpenInput(fs, kScratchFileName) != 0) {
    FailWith(console, "Unable to access DELETE.ME!");
  }
  const std::string base = status.OutputDir + config.OutputName;
  // Another run may be writing this directory's listings: waited for.
  struct WaitNotice {
    FileSystem& fs;
    explicit WaitNotice(FileSystem& files, Console& console) : fs(files) {
      // Shown at once, not with the next pause: the wait may last minutes.
      fs.SetWaitNotice([&console] {
        console.WriteLine(kWaitingForOtherRun);
        console.Finish();
      });
    }
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;
    ~WaitNotice() { fs.SetWaitNotice({}); }
  } notice(fs, console);
  if (CreateListing(fs, base + ".MSG", files.plain_pending, files.plain) != 0) {
    DropScratch(console, fs, files.scratch);
    FailToCreate(console, config.OutputName, ".MSG");
  }
  if (CreateListing(fs, base + ".CLR", files.colour_pending, files.colour) != 0) {
    files.plain.Abandon();
    files.plain_pending.reset();
    DropScratch(console, fs, files.scratch);
    FailToCreate(console, config.OutputName, ".CLR");
  }
}

void WriteHeaders(Listings& out, const StatusRecord& status, const ListConfig& config) {
  const std::string title1 = ProperCase(status.HeaderTitle);
  const std::string title2 =
      "Listing Of New Users Within The Past " + CountNoun(config.LogDays, "Day");
  const std::string title3 = "Created By " + std::string(ProgramName) + " Version " +
                             std::string(ProgramVersion) + " From Morvek Software";
  for (bool in_colour : {false, true}) {
    Check(out.console,
          WriteHeader(in_colour ? out.colour : out.plain, in_colour, out.fore, out.back, title1,
                      title2, title3),
          "WriteHeader");
  }
  out.line_count = 6;
}

// The day's heading on the console, above an emptied window for its users.
void ShowDay(Console& console, std::string_view day) {
  console.SetWindow(1, 11, 80, 24);
  console.ClearWindow();
  console.WriteLine("Searching For New Users for " + LongDate(day));
  console.SetWindow(1, 13, 80, 24);
  console.ClearWindow();
}

// One day in both listings, each user also shown as it is written, then the
// day's total. A day without users is listed only when asked for. A user's
// two lines are built in `line1` and `line2`, whose memory serves every
// user.
void WriteDay(Listings& out, std::string_view day, const DayList& list, int day_count,
              const ListConfig& config, std::string& line1, std::string& line2) {
  Console& console = out.console;
  const bool shown = !list.Empty() || config.IncludeNoNewUserDays;
  if (shown) {
    out.Block(WriteDayHeading, "WriteDayHeading", "  " + PadText(LongDate(day), 60, false));
  }
  for (const NewUserEntry& entry : list) {
    BuildUserLine1(entry, line1);
    BuildUserLine2(entry, config.IncludeCityState, line2);
    out.Block(WriteUserLines, "WriteUserLines", line1, line2);
    // Names and cities are the callers' own bytes: shown, never obeyed.
    console.WriteGlyphs(line1);
    console.WriteLine("");
    if (config.IncludeCityState) {
      console.WriteGlyphs(line2);
      console.WriteLine("");
    }
  }
  console.WriteLine("");
  console.WriteLine(DayPhrase(day_count));
  if (shown) {
    out.Block(WriteDayTotal, "WriteDayTotal", "  " + PadText(DayPhrase(day_count), 60, false));
  }
}

// The closing lines, then both listings take the old ones' places together
// and the scratch file goes.
void FinishListings(Env& env, Listings& out, ListingFiles& files, bool any_found,
                    const ListConfig& config) {
  Console& console = env.console;
  if (!any_found && !config.IncludeNoNewUserDays) {
    out.Block(WriteNoNewUsers, "WriteNoNewUsers",
              "No New Users In The Past " + CountNoun(config.LogDays, "Day"));
  }
  out.Block(WriteFooter, "WriteFooter");
  Check(console, files.colour.Close(), "WriteListing");
  Check(console, files.plain.Close(), "WriteListing");
  Replacement* const listings[] = {files.plain_pending.get(), files.colour_pending.get()};
  std::size_t failed = 0;
  if (int error = env.files.CommitReplacements(listings, failed)) {
    // One that could not take its place (another program holds the old
    // one) is named; a failed sync before is a write error.
    if (failed < std::size(listings)) {
      files.plain_pending.reset();
      files.colour_pending.reset();
      DropScratch(console, env.files, files.scratch);
      FailToCreate(console, config.OutputName, failed == 0 ? ".MSG" : ".CLR");
    }
    RunTimeError(console, error, "WriteListing");
  }
  DropScratch(console, env.files, files.scratch);
}

}  // namespace

// Both lines are 62 characters, put together in place: the entry's fields
// are short enough (36 + 2 + 5 for the name field of 43, 5 + 5 for the
// speed's 10) that no field needs cutting.
void BuildUserLine1(const NewUserEntry& entry, std::string& line) {
  static_assert(kMaxEntryName + 2 + kMaxEntryNumber <= 43 && kMaxEntryBaud + 5 <= 10);
  std::array<char, 62> text;
  text.fill(' ');
  char* out = ProperCaseInto(text.data() + 4, entry.Name);
  *out++ = ' ';
  *out++ = '#';
  std::copy(entry.Number.begin(), entry.Number.end(), out);
  // The speed and " Baud", right-aligned in columns 51-60.
  out = text.data() + 60 - (entry.Baud.size() + 5);
  out = std::copy(entry.Baud.begin(), entry.Baud.end(), out);
  std::copy_n(" Baud", 5, out);
  line.assign(text.data(), text.size());
}

void BuildUserLine2(const NewUserEntry& entry, bool include_city_state, std::string& line) {
  static_assert(7 + kMaxEntryCityState <= 62);
  if (!include_city_state) {
    line.clear();
    return;
  }
  std::array<char, 62> text;
  text.fill(' ');
  ProperCaseInto(text.data() + 7, entry.CityState);
  line.assign(text.data(), text.size());
}

NewUserEntry EntryOfScratchLine(std::string_view stored) {
  const StoredFields fields = SplitScratchLine(stored);
  NewUserEntry entry;
  entry.Name.SetSize(UnescapeScratchField(fields.Name, entry.Name.Room(), kMaxEntryName));
  entry.Number.Assign(fields.Number);
  entry.Baud.Assign(fields.Baud);
  entry.CityState.SetSize(
      UnescapeScratchField(fields.CityState, entry.CityState.Room(), kMaxEntryCityState));
  return entry;
}

int CollectDay(Console& console, TextFile& scratch, std::string_view day, bool sort_name,
               DayList& list) {
  int day_count = 0;
  std::string_view line;
  for (;;) {
    // Most lines belong to other days: they are passed over in the read
    // buffer, by their date alone.
    bool found = false;
    Check(console, scratch.ReadLineWithPrefix(day, line, found, kMaxStoredScratchLine),
          "WriteListing");
    if (!found) break;
    NewUserEntry entry = EntryOfScratchLine(line);
    if (sort_name) {
      InsertByName(std::move(entry), list);
    } else {
      InsertByNumber(std::move(entry), list);
    }
    ++day_count;
  }
  return day_count;
}

void WriteListing(Env& env, const StatusRecord& status, const ListConfig& config) {
  Console& console = env.console;
  ListingFiles files;
  OpenListingFiles(env, status, config, files);
  Listings out{files.plain, files.colour, console, config.ForeColor, config.BackColor,
               config.PageLength};
  WriteHeaders(out, status, config);

  std::string day = config.Today;
  bool any_found = false;
  DayList list;
  std::string line1;  // a user's two lines, their memory kept from user to user
  std::string line2;
  for (int pass = 0; pass < config.LogDays; ++pass) {
    day = PrevDay(day);
    list.Clear();
    const int day_count = CollectDay(console, files.scratch, day, config.SortName, list);
    ShowDay(console, day);
    WriteDay(out, day, list, day_count, config, line1, line2);
    if (!list.Empty()) any_found = true;
    list.Clear();
    console.Pause(200);
    // Each day's pass reads the scratch file from its start.
    Check(console, files.scratch.Close(), "WriteListing");
    Check(console, files.scratch.OpenInput(env.files, kScratchFileName), "WriteListing");
  }
  FinishListings(env, out, files, any_found, config);
}

}  // namespace kelbry
