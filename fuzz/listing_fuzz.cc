// Scratch text as any bytes: read line by line with the real text file,
// parsed into entries, ordered in a day list and written through the page
// writer into both listing forms. Input: a byte of switches (bits 0-1
// city/state and name order, bits 3-7 the buffer size), a byte of colours
// (text in the low four bits, background in the next three), a byte for
// the page length, then the scratch text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "host/scratch_line.h"
#include "listing/day_list.h"
#include "listing/page_writer.h"
#include "listing/write_listing.h"
#include "platform/dos/text_file.h"
#include "testing/make_entry.h"
#include "testing/memory_files.h"
#include "testing/open_output.h"
#include "testing/scratch_fields.h"
#include "text/dates.h"
#include "text/text.h"

namespace kelbry::fuzz {
namespace {

// Reads the whole scratch file through one TextFile, asking AtEnd before each ReadLine, so an
// empty file gives no lines. The target calls it twice with different buffer sizes and compares
// the results, so any non-zero code aborts here and a short list is never returned.
std::vector<std::string> ReadAllLines(MemoryFileSystem& files, std::size_t buffer_size) {
  TextFile file(buffer_size);
  Require(file.OpenInput(files, kScratchFileName) == 0, "scratch text does not open");
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    bool eof = false;
    Require(file.AtEnd(eof) == 0, "AtEnd failed on a memory file");
    if (eof) break;
    Require(file.ReadLine(line) == 0, "ReadLine failed on a memory file");
    lines.push_back(line);
  }
  Require(file.Close() == 0, "closing the scratch text failed");
  return lines;
}

bool SameEntry(const NewUserEntry& a, const NewUserEntry& b) {
  return a.Name == b.Name && a.Number == b.Number && a.Baud == b.Baud &&
         a.CityState == b.CityState;
}

// The order a day list must have: by name, equal names as inserted; by
// number, an equal number in front of the ones inserted before it.
std::vector<NewUserEntry> ExpectedOrder(std::vector<NewUserEntry> entries, bool by_name) {
  // The sort has to be stable: std::sort could swap equal names, and the expected list would then
  // no longer show insertion order.
  if (by_name) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const NewUserEntry& a, const NewUserEntry& b) { return a.Name < b.Name; });
  } else {
    // Reversing first makes the stable sort put later insertions ahead among equal numbers. With
    // a=5, b=3, c=5 inserted in that order, the reversal gives c, b, a and the sort gives b, c, a.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const NewUserEntry& a, const NewUserEntry& b) {
                       // The converted values are compared, not the text, since as text "10" would
                       // sort before "9".
                       return TextToLong(a.Number) < TextToLong(b.Number);
                     });
  }
  return entries;
}

bool IsDateText(std::string_view date) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The length test comes first because the indexes and iterator offsets after it need eight
  // characters. Only the shape is checked, so "99/99/99" passes.
  return date.size() == 8 && date[2] == '/' && date[5] == '/' &&
         std::all_of(date.begin(), date.begin() + 2, digit) &&
         std::all_of(date.begin() + 3, date.begin() + 5, digit) &&
         std::all_of(date.begin() + 6, date.end(), digit);
}

}  // namespace
}  // namespace kelbry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelbry;
  using kelbry::fuzz::Require;
  // An input of exactly three bytes goes on with an empty scratch file, which covers a listing
  // without any day.
  if (size < 3) return 0;
  const bool city_state = (data[0] & 1) != 0;
  const bool by_name = (data[0] & 2) != 0;
  // The five high bits give 0 to 31, so the buffer holds 1 to 32 bytes and even a CR LF pair can
  // be split between two fills.
  const std::size_t buffer_size = 1u + (data[0] >> 3);
  const auto fore = static_cast<std::uint8_t>(data[1] & 15);
  // The mask drops the top bit of the byte: 0x9F gives text colour 15 and background 9 & 7 = 1.
  const auto back = static_cast<std::uint8_t>((data[1] >> 4) & 7);
  // The remainder keeps the page length within 1 to 24, never 0: a byte of 23 gives 24, and 24
  // gives 1 again.
  const auto page_length = static_cast<std::uint8_t>(1 + data[2] % 24);

  MemoryFileSystem files;
  files.SetFile(kScratchFileName, fuzz::Bytes(data + 3, size - 3));
  // Line ends that straddle a refill must read as they do in one block.
  const std::vector<std::string> lines = fuzz::ReadAllLines(files, buffer_size);
  Require(lines == fuzz::ReadAllLines(files, 64 * 1024), "lines depend on the buffer size");
  for (const std::string& line : lines) {
    Require(line.size() <= 255, "a line read longer than 255 characters");
    Require(line.find_first_of("\r\x1a") == std::string::npos, "a line read holds CR or 0x1A");
  }
  // A day's pass picks the lines a full read keeps, by any start.
  if (!lines.empty()) {
    // A first line shorter than eight characters gives a shorter prefix. An empty one gives an
    // empty prefix, which every line starts with, so the pass must then return all lines.
    const std::string day = lines.front().substr(0, 8);
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
      if (line.starts_with(day)) kept.push_back(line.substr(0, 255));
    }
    TextFile scratch(buffer_size);
    Require(scratch.OpenInput(files, kScratchFileName) == 0, "scratch text does not open");
    std::vector<std::string> picked;
    for (;;) {
      std::string_view line;
      bool found = false;
      Require(scratch.ReadLineWithPrefix(day, line, found) == 0, "a prefix read failed");
      if (!found) break;
      // The view is copied into a string of its own at once, so the picked lines don't depend on
      // what the next read does with its storage.
      picked.emplace_back(line);
    }
    Require(picked == kept, "a day's pass picks other lines than a full read");
  }

  TextFile plain(buffer_size);
  TextFile colour(buffer_size);
  Require(testing::OpenOutput(plain, files, "LOGON.MSG") == 0, "LOGON.MSG not created");
  Require(testing::OpenOutput(colour, files, "LOGON.CLR") == 0, "LOGON.CLR not created");
  std::uint16_t plain_count = 0;
  std::uint16_t line_count = 0;
  // This title comes from a line of up to 255 characters, yet its frame line must still be 64
  // bytes wide. The line holds no CR, as checked above; a CR LF inside a title would split its
  // frame line in two.
  const std::string title1 = lines.empty() ? std::string() : ProperCase(lines.front());
  const std::string title2 =
      "Listing Of New Users Within The Past " + CountNoun(static_cast<std::int32_t>(size), "Day");
  const std::string title3 = "Created By KELBRY Version 3.0 From Morvek Software";
  Require(WriteHeader(plain, false, fore, back, title1, title2, title3) == 0, "header");
  Require(WriteHeader(colour, true, fore, back, title1, title2, title3) == 0, "header");
  // WriteHeader takes no counter, so the colour listing's count is set by hand before the first
  // counted write.
  line_count = 6;

  // Consecutive lines of one date make a day, as in the listing.
  auto write_total = [&](std::int32_t users) {
    // Two spaces and a field of 60 make 62 characters, the 64 of a frame line less its two edges.
    const std::string total =
        "  " + PadText(CountNoun(users, "New User") + " on this Day", 60, false);
    Require(WriteDayTotal(plain, false, fore, back, page_length, plain_count, total) == 0,
            "WriteDayTotal");
    Require(WriteDayTotal(colour, true, fore, back, page_length, line_count, total) == 0,
            "WriteDayTotal");
  };
  // The entries are kept in insertion order as the input for ExpectedOrder. Neither they nor the
  // day list are cleared at a new date, so the order check at the end spans the whole input.
  std::vector<NewUserEntry> entries;
  DayList list;
  std::string previous_day;
  std::int32_t day_users = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string day = line.substr(0, 8);
    // The test for the first line is needed because previous_day starts empty: an empty first line
    // would match it and get no heading.
    if (i == 0 || day != previous_day) {
      // A new date first closes the day before it. Dates A, A, B give heading A, a total of 2,
      // then heading B; the total of 1 for B is written after the loop.
      if (i != 0) write_total(day_users);
      const std::string long_date = LongDate(day);
      // The eight characters may be anything, so both date functions must keep the form of their
      // result even for text that is no date.
      Require(long_date.size() == 18, "LongDate not 18 characters");
      Require(fuzz::IsDateText(PrevDay(day)), "PrevDay gave no DateText");
      const std::string heading = "  " + PadText(long_date, 60, false);
      Require(WriteDayHeading(plain, false, fore, back, page_length, plain_count, heading) == 0,
              "WriteDayHeading");
      Require(WriteDayHeading(colour, true, fore, back, page_length, line_count, heading) == 0,
              "WriteDayHeading");
      previous_day = day;
      day_users = 0;
    }

    const testing::ScratchFields fields = testing::ParseScratchLine(line);
    const NewUserEntry entry =
        testing::MakeEntry(fields.Name, fields.Number, fields.Baud, fields.CityState);
    // The listing's own way, from the stored fields straight into an entry.
    Require(fuzz::SameEntry(EntryOfScratchLine(line), entry),
            "the listing's parse differs from ParseScratchLine");
    Require(entry.Name.size() <= kMaxEntryName && entry.Number.size() <= kMaxEntryNumber &&
                entry.Baud.size() <= kMaxEntryBaud &&
                entry.CityState.size() <= kMaxEntryCityState,
            "an entry field is longer than its maximum");
    std::string line1;
    std::string line2;
    BuildUserLine1(entry, line1);
    BuildUserLine2(entry, city_state, line2);
    Require(line1.size() == 62, "user line 1 not 62 characters");
    Require(city_state ? line2.size() == 62 : line2.empty(), "user line 2 not 62 or empty");
    Require(WriteUserLines(plain, false, fore, back, page_length, plain_count, line1, line2) == 0,
            "WriteUserLines");
    Require(WriteUserLines(colour, true, fore, back, page_length, line_count, line1, line2) == 0,
            "WriteUserLines");
    ++day_users;
    entries.push_back(entry);
    if (by_name) {
      InsertByName(entry, list);
    } else {
      InsertByNumber(entry, list);
    }
  }
  // The last day has no following date to close it. Without lines no day was opened, so there is
  // no total to write.
  if (!lines.empty()) write_total(day_users);
  const std::string none = "No New Users In The Past " + title1;
  for (bool in_colour : {false, true}) {
    TextFile& file = in_colour ? colour : plain;
    std::uint16_t& count = in_colour ? line_count : plain_count;
    Require(WriteNoNewUsers(file, in_colour, fore, back, page_length, count, none) == 0,
            "WriteNoNewUsers");
    // The footer goes last, as RequireColourListing wants a page pause as the final line.
    Require(WriteFooter(file, in_colour, fore, back, page_length, count) == 0, "WriteFooter");
  }
  // The plain listing has no pages, so its counter must come through every writer unchanged.
  Require(plain_count == 0, "the plain listing counted lines");
  // Both files are closed before their contents are checked, since text may sit in the buffers
  // until then.
  Require(plain.Close() == 0 && colour.Close() == 0, "closing a listing failed");
  fuzz::RequirePlainListing(files.Contents("LOGON.MSG"));
  // The page lengths are counted again from the written text, independently of line_count.
  fuzz::RequireColourListing(files.Contents("LOGON.CLR"), fore, back, page_length);

  Require(list.Size() == entries.size(), "the day list lost an entry");
  const std::vector<NewUserEntry> expected = fuzz::ExpectedOrder(entries, by_name);
  // With both end iterators given, std::equal also fails if walking the list yields more or fewer
  // entries than Size() reports.
  Require(std::equal(list.begin(), list.end(), expected.begin(), expected.end(), fuzz::SameEntry),
          "the day list is out of order");
  return 0;
}
