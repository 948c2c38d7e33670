#include "listing/write_listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "driver/fatal_exit.h"
#include "driver/program_name.h"
#include "host/scratch_line.h"
#include "listing/page_writer.h"
#include "platform/run_end.h"
#include "platform/text_file.h"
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

std::string DayPhrase(int count) { return CountNoun(count, "New User") + " on this Day"; }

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

std::string UserLine1(const NewUserEntry& entry) {
  std::string line;
  BuildUserLine1(entry, line);
  return line;
}

std::string UserLine2(const NewUserEntry& entry, bool include_city_state) {
  std::string line;
  BuildUserLine2(entry, include_city_state, line);
  return line;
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
    // Straight from the line into the entry's own fields.
    const StoredFields fields = SplitScratchLine(line);
    NewUserEntry entry;
    entry.Name.SetSize(UnescapeScratchField(fields.Name, entry.Name.Room(), kMaxEntryName));
    entry.Number.Assign(fields.Number);
    entry.Baud.Assign(fields.Baud);
    entry.CityState.SetSize(
        UnescapeScratchField(fields.CityState, entry.CityState.Room(), kMaxEntryCityState));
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
  FileSystem& fs = env.files;

  TextFile scratch;
  if (scratch.OpenInput(fs, kScratchFileName) != 0) {
    FailWith(console, "Unable to access DELETE.ME!");
  }
  auto drop_scratch = [&] {
    Check(console, scratch.Close(), "WriteListing");
    Check(console, fs.Remove(kScratchFileName), "WriteListing");
  };
  const std::string base = status.OutputDir + config.OutputName;
  TextFile plain;
  if (plain.OpenOutput(fs, base + ".MSG") != 0) {
    drop_scratch();
    FailWith(console, "Unable to create " + config.OutputName + ".MSG!");
  }
  TextFile colour;
  if (colour.OpenOutput(fs, base + ".CLR") != 0) {
    Check(console, plain.Close(), "WriteListing");
    drop_scratch();
    FailWith(console, "Unable to create " + config.OutputName + ".CLR!");
  }

  Listings out{plain, colour, console, config.ForeColor, config.BackColor, config.PageLength};
  const std::string title1 = ProperCase(status.HeaderTitle);
  const std::string title2 =
      "Listing Of New Users Within The Past " + CountNoun(config.LogDays, "Day");
  const std::string title3 = "Created By " + std::string(ProgramName) + " Version " +
                             std::string(ProgramVersion) + " From Morvek Software";
  for (bool in_colour : {false, true}) {
    Check(console,
          WriteHeader(in_colour ? colour : plain, in_colour, out.fore, out.back, title1, title2,
                      title3),
          "WriteHeader");
  }
  out.line_count = 6;

  std::string day = config.Today;
  bool any_found = false;
  DayList list;
  std::string line1;  // a user's two lines, their memory kept from user to user
  std::string line2;
  for (int pass = 0; pass < config.LogDays; ++pass) {
    day = PrevDay(day);
    list.Clear();
    const int day_count = CollectDay(console, scratch, day, config.SortName, list);

    console.SetWindow(1, 11, 80, 24);
    console.ClearWindow();
    console.WriteLine("Searching For New Users for " + LongDate(day));
    console.SetWindow(1, 13, 80, 24);
    console.ClearWindow();

    const bool shown = !list.Empty() || config.IncludeNoNewUserDays;
    if (shown) {
      out.Block(WriteDayHeading, "WriteDayHeading", "  " + PadText(LongDate(day), 60, false));
    }
    if (!list.Empty()) any_found = true;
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
    list.Clear();

    console.Pause(200);
    Check(console, scratch.Close(), "WriteListing");
    Check(console, scratch.OpenInput(fs, kScratchFileName), "WriteListing");
  }

  if (!any_found && !config.IncludeNoNewUserDays) {
    out.Block(WriteNoNewUsers, "WriteNoNewUsers",
              "No New Users In The Past " + CountNoun(config.LogDays, "Day"));
  }
  out.Block(WriteFooter, "WriteFooter");

  Check(console, colour.Close(), "WriteListing");
  Check(console, plain.Close(), "WriteListing");
  drop_scratch();
}

}  // namespace kelbry
