/*
 * Tests TextFile, mostly against files held in memory: texts are read or written through buffers
 * of several sizes, and the outcome is compared with expected lines, contents or error codes.
 * ReadLines drives the plain reading path, and the prefix tests hold ReadLineWithPrefix to the
 * lines a full read would keep. Small buffers make lines, CR LF pairs and prefixes cross from one
 * block to the next, where the reader must carry state between fills. Later tests cover reopening,
 * calls in the wrong state, injected faults and the moment buffered output reaches the file.
 * RecordingFile stands in where the sizes of single transfers matter.
 */
#include "platform/dos/text_file.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "platform/dos/dos_error.h"
#include "testing/memory_files.h"
#include "testing/open_output.h"

namespace kelbry {
namespace {

// Reads every line the way callers do: test for the end, then read a line,
// as a string or, with `views`, as a view kept only until the next read.
std::vector<std::string> ReadLines(MemoryFileSystem& fs, std::string_view name,
                                   std::size_t buffer_size, bool views = false) {
  TextFile text(buffer_size);
  std::vector<std::string> lines;
  EXPECT_EQ(text.OpenInput(fs, name), dos::kOk);
  bool eof = false;
  // The bound turns a reader that never reports the end into a failed comparison instead of a
  // hang.
  for (int guard = 0; guard < 100000; ++guard) {
    EXPECT_EQ(text.AtEnd(eof), dos::kOk);
    if (eof) break;
    std::string line;
    if (views) {
      std::string_view view;
      EXPECT_EQ(text.ReadLineView(view), dos::kOk);
      // Copied before the loop comes round, because the next AtEnd may refill the buffer that the
      // view points into.
      line = view;
    } else {
      EXPECT_EQ(text.ReadLine(line), dos::kOk);
    }
    lines.push_back(line);
  }
  EXPECT_EQ(text.Close(), dos::kOk);
  return lines;
}

struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// 300 is past the default `max` of 255, so a read drops the last 45 characters and must still find
// the line end behind them.
const std::string kLongLine(300, 'x');
const std::string kBom = "\xEF\xBB\xBF";

// Each text is paired with the lines it must split into at the default cut. A text that stops
// right after a line end has no further empty line, so "\n" gives one line and "" gives none. The
// literal in "ab\x1a" "cd" is split because c and d are hex digits and would otherwise be taken
// into the escape.
const LinesCase kLinesCases[] = {
    {"", {}},
    {"one\r\ntwo\r\n", {"one", "two"}},
    {"one\rtwo\r", {"one", "two"}},
    {"one\ntwo\n", {"one", "two"}},
    {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
    {"\n", {""}},
    {"\r\n", {""}},
    {"\n\r", {"", ""}},  // an LF before a CR is a line end of its own
    {"\r\r\n\n", {"", "", ""}},
    {"abc\r\n\r\nx", {"abc", "", "x"}},
    {"abc\r\r\n", {"abc", ""}},
    {"abc\r\n\n", {"abc", ""}},  // only one LF belongs to the CR
    {"last", {"last"}},
    {"ab\x1a" "cd\r\n", {"ab"}},
    {"ab\r\n\x1a" "junk\r\n", {"ab"}},
    {"ab\n\x1a" "junk\n", {"ab"}},
    {"\x1a", {}},
    {"abc\r\x1a\n", {"abc"}},
    {kLongLine + "\r\nnext", {kLongLine.substr(0, 255), "next"}},
    {kLongLine + "\nnext", {kLongLine.substr(0, 255), "next"}},
    {kLongLine + "\x1a", {kLongLine.substr(0, 255)}},
    {"abc\r" "\nd", {"abc", "d"}},  // with 4-byte blocks the LF comes next fill
    // A byte-order mark is skipped at the very start only.
    {kBom + "one\r\ntwo", {"one", "two"}},
    {kBom, {}},
    {kBom + "\x1a", {}},
    {kBom + "\r\n", {""}},
    {kBom + kBom + "x", {kBom + "x"}},
    {"x\n" + kBom + "y", {"x", kBom + "y"}},
    {"\xEF\xBB" "x\n", {"\xEF\xBB" "x"}},
    {"\xEF\xBB", {"\xEF\xBB"}},
    {"\xEF", {"\xEF"}},
    {kBom + kLongLine, {kLongLine.substr(0, 255)}},
};

// With size 1 every byte is a block of its own, so each CR LF pair and byte-order mark is split; 2
// to 4 move the place of the split, and the last size holds each case whole.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 4, 64 * 1024};

TEST(TextFileTest, SplitsLinesAtCrLfAndCrLfPairs) {
  for (const LinesCase& c : kLinesCases) {
    for (std::size_t buffer_size : kBufferSizes) {
      for (bool views : {false, true}) {
        MemoryFileSystem fs;
        fs.SetFile("in.txt", c.bytes);
        EXPECT_EQ(ReadLines(fs, "in.txt", buffer_size, views), c.lines)
            << "input " << ::testing::PrintToString(c.bytes) << ", buffer " << buffer_size
            << (views ? ", as views" : "");
        EXPECT_EQ(fs.open_files, 0);
      }
    }
  }
}

// Picking lines by their start gives what reading every line and keeping
// those that start so gives, wherever the blocks end.
TEST(TextFileTest, LinesWithAPrefixAreThoseAFullReadKeeps) {
  // Only `bytes` is used in this test. The expected lines come from a full read, so the cases
  // added below leave `lines` empty.
  std::vector<LinesCase> cases(std::begin(kLinesCases), std::end(kLinesCases));
  // Near misses for the prefix 12/21/26: another day, a line one character short, a line that is
  // exactly the prefix, one that runs past 255, and one with the prefix at its second character.
  // Four of the seven lines must be found, the long one cut to 255.
  cases.push_back({"12/21/26 a\r\n12/20/26 b\r\n12/21/2\r\n12/21/26\r\n12/21/26" + kLongLine +
                       "\r\n" + "x12/21/26\n12/21/26 z",
                   {}});
  // The first line must match although a byte-order mark stands before it in the file, and the
  // second although the end mark cuts it to the bare prefix. The date after the 0x1A must not be
  // found.
  cases.push_back({kBom + "12/21/26 a\r12/21/26\x1a" "12/21/26 b\r\n", {}});
  // The empty prefix matches every line, empty ones included. kBom as a prefix finds only marks
  // that are part of a line, such as the second of two at the start, since the first is skipped.
  for (const std::string& prefix : std::vector<std::string>{"", "a", "x", "xx", "12/21/26", kBom}) {
    for (const LinesCase& c : cases) {
      // The eight-byte prefix is longer than the four small buffers, so there it has to be matched
      // across several blocks.
      for (std::size_t buffer_size : kBufferSizes) {
        MemoryFileSystem fs;
        fs.SetFile("in.txt", c.bytes);
        std::vector<std::string> expected;
        for (const std::string& line : ReadLines(fs, "in.txt", 64 * 1024)) {
          if (line.starts_with(prefix)) expected.push_back(line);
        }
        TextFile text(buffer_size);
        ASSERT_EQ(text.OpenInput(fs, "in.txt"), dos::kOk);
        std::vector<std::string> found_lines;
        for (int guard = 0; guard < 100; ++guard) {
          std::string_view line;
          bool found = false;
          ASSERT_EQ(text.ReadLineWithPrefix(prefix, line, found), dos::kOk);
          if (!found) break;
          found_lines.emplace_back(line);
        }
        // A search that finds nothing has used up the rest of the text, so the end must be
        // reported straight after it.
        bool eof = false;
        EXPECT_EQ(text.AtEnd(eof), dos::kOk);
        EXPECT_TRUE(eof);
        EXPECT_EQ(found_lines, expected)
            << "prefix " << ::testing::PrintToString(prefix) << ", input "
            << ::testing::PrintToString(c.bytes) << ", buffer " << buffer_size;
      }
    }
  }
}

// Long random texts of dates, line ends in all three forms, byte-order
// marks and an end mark, read by prefix in blocks of every awkward size:
// lines found by their starts must be those a full read keeps.
TEST(TextFileTest, LinesWithAPrefixInLongRandomTexts) {
  // The dates differ from 12/21/26 at the first, second or fifth character, or stop short of it,
  // so comparing only part of the prefix would pick wrong lines. Single pieces such as "1", "2"
  // and "/" can also join into new near matches.
  const std::string pieces[] = {"12/21/26", "12/20/26", "11/21/26", "02/21/26", "12/21/2",
                                "\r\n",     "\n",        "\r",        "\r\r\n",  "x",
                                "\x10" "ALAN\x10", "1",    "2",        kBom,       "/"};
  // A block of 7 bytes can never hold the whole of 12/21/26, while the largest buffer takes each
  // text in one block.
  const std::size_t buffer_sizes[] = {1, 7, 64, 71, 72, 73, 137, 1000, 64 * 1024};
  // The seed is fixed and the standard defines this generator's output, so a failing round can be
  // repeated.
  std::mt19937 random(20261222);
  // The length follows round % 2 and the end mark round % 3, so both lengths occur with and
  // without a mark: round 2 is short with one, round 5 long with one.
  for (int round = 0; round < 90; ++round) {
    std::string bytes;
    const std::size_t size = round % 2 == 0 ? 300 : 5000;
    while (bytes.size() < size) bytes += pieces[random() % std::size(pieces)];
    // An end mark anywhere, in a third of the texts.
    if (round % 3 == 2) bytes.insert(random() % bytes.size(), "\x1a");
    MemoryFileSystem fs;
    fs.SetFile("in.txt", bytes);
    for (const std::string prefix : {"12/21/26", "1", "2/", "12/21/2"}) {
      std::vector<std::string> expected;
      // The default buffer holds the whole text, so no block end can influence the lines the
      // smaller buffers are measured against.
      TextFile whole;
      ASSERT_EQ(whole.OpenInput(fs, "in.txt"), dos::kOk);
      for (bool eof = false; whole.AtEnd(eof) == dos::kOk && !eof;) {
        std::string line;
        ASSERT_EQ(whole.ReadLine(line), dos::kOk);
        if (line.starts_with(prefix)) expected.push_back(line);
      }
      for (std::size_t buffer_size : buffer_sizes) {
        TextFile text(buffer_size);
        ASSERT_EQ(text.OpenInput(fs, "in.txt"), dos::kOk);
        std::vector<std::string> found_lines;
        for (;;) {
          std::string_view line;
          bool found = false;
          ASSERT_EQ(text.ReadLineWithPrefix(prefix, line, found), dos::kOk);
          if (!found) break;
          found_lines.emplace_back(line);
        }
        EXPECT_EQ(found_lines, expected)
            << "prefix " << prefix << ", round " << round << ", buffer " << buffer_size;
      }
    }
  }
}

// The lines of a text by the rule itself, a byte at a time.
std::vector<std::string> SplitByHand(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  // Tells an unfinished last line from a text that stopped right after a line end: "a\nb" yields a
  // and b, but "a\n" yields only a.
  bool open = false;
  for (std::size_t i = 0; i < text.size() && text[i] != '\x1a'; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Only an LF directly after a CR is swallowed, so "\n\r" counts as two line ends.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // The same cut as the default `max` of ReadLine and ReadLineWithPrefix, which the tests
      // leave unchanged.
      lines.push_back(line.substr(0, 255));
      line.clear();
      open = false;
    } else {
      line += text[i];
      open = true;
    }
  }
  if (open) lines.push_back(line.substr(0, 255));
  return lines;
}

TEST(TextFileTest, LongTextOfEveryLineLengthAndEndReadsAsSplitByHand) {
  // Lines of 0 to 300 bytes with every kind of end, so that line ends fall
  // on every place in the reader's blocks and buffers.
  std::minstd_rand random(7);
  std::string text;
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
  for (int i = 0; i < 3000; ++i) {
    // About a quarter of the lengths go up to 299, so some lines pass the 255 cut; the others stay
    // below 90.
    const std::size_t length = random() % 4 == 0 ? random() % 300 : random() % 90;
    for (std::size_t j = 0; j < length; ++j) {
      // The first two characters are a or b, so each prefix tried below matches some lines and
      // misses others. The rest lie between 0x20 and 0x7E, which keeps line ends, end marks and
      // byte-order marks out of the lines.
      text += j < 2 ? "ab"[random() % 2] : static_cast<char>(0x20 + random() % 0x5f);
    }
    // Neighbouring ends can merge or add lines: a lone CR, then an empty line ended by LF, reads
    // as one CR LF. The expected lines therefore come from splitting the finished text, not from
    // this loop.
    text += ends[random() % 4];
  }
  text += "last";
  std::vector<std::string> expected = SplitByHand(text);
  for (std::size_t buffer_size : {std::size_t{63}, std::size_t{64}, std::size_t{65},
                                  std::size_t{1000}, std::size_t{4097}, std::size_t{65536}}) {
    MemoryFileSystem fs;
    fs.SetFile("in", text);
    // Compared inside EXPECT_TRUE, so a failure prints the buffer size and not thousands of lines.
    EXPECT_TRUE(ReadLines(fs, "in", buffer_size, true) == expected) << buffer_size;
    for (const std::string_view prefix : {"a", "ab", "ba"}) {
      TextFile reader(buffer_size);
      ASSERT_EQ(reader.OpenInput(fs, "in"), dos::kOk);
      std::vector<std::string> found_lines;
      for (;;) {
        std::string_view line;
        bool found = false;
        ASSERT_EQ(reader.ReadLineWithPrefix(prefix, line, found), dos::kOk);
        if (!found) break;
        found_lines.emplace_back(line);
      }
      std::vector<std::string> kept;
      for (const std::string& line : expected) {
        if (line.starts_with(prefix)) kept.push_back(line);
      }
      EXPECT_TRUE(found_lines == kept) << prefix << ", buffer " << buffer_size;
    }
  }
}

TEST(TextFileTest, ReadingAgainAfterReopeningStartsAfresh) {
  // The buffer stays; what it held of the file before does not.
  MemoryFileSystem fs;
  // The mark and "first" fill the 8-byte buffer exactly, so the CR arrives alone in the second
  // block and the reader is left waiting for a possible LF.
  fs.SetFile("in", kBom + "first\r");
  fs.SetFile("other", "\nsecond\r\n");
  TextFile text(8);
  std::string line;
  ASSERT_EQ(text.OpenInput(fs, "in"), dos::kOk);
  ASSERT_EQ(text.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "first");
  // Opened without a Close between: OpenInput has to let go of the earlier file and reset the
  // reading state itself.
  ASSERT_EQ(text.OpenInput(fs, "other"), dos::kOk);
  ASSERT_EQ(text.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "");  // the pending CR of the other file does not swallow this LF
  ASSERT_EQ(text.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "second");
  ASSERT_EQ(text.OpenInput(fs, "in"), dos::kOk);
  ASSERT_EQ(text.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "first");  // the mark is skipped again
}

TEST(TextFileTest, OpenInputAsksForReadWithCompatibilitySharing) {
  MemoryFileSystem fs;
  fs.SetFile("kelbry.cfg", "x");
  TextFile text;
  EXPECT_EQ(text.OpenInput(fs, "KELBRY.CFG"), dos::kOk);
  EXPECT_TRUE(text.IsOpen());
  EXPECT_EQ(text.Write("x"), dos::kAccessDenied);  // opened for reading only
  // The failed Write opened nothing; the single recorded open used mode byte 0.
  EXPECT_EQ(fs.open_bytes, std::vector<std::uint8_t>{0x00});

  EXPECT_EQ(text.OpenInput(fs, "missing.cfg"), dos::kFileNotFound);
  EXPECT_FALSE(text.IsOpen());
  EXPECT_EQ(fs.open_files, 0);  // the first file was closed before
}

TEST(TextFileTest, ReadFailuresAreReportedNotTakenForTheEnd) {
  MemoryFileSystem fs;
  fs.SetFile("in", "abcdefgh\r\n");
  TextFile text(4);
  ASSERT_EQ(text.OpenInput(fs, "in"), dos::kOk);
  bool eof = false;
  ASSERT_EQ(text.AtEnd(eof), dos::kOk);  // the first block is in
  ASSERT_FALSE(eof);
  fs.FaultsFor("in").read_failures = 1;
  std::string line;
  // The buffer holds "abcd" with no line end, so the line needs a second block, and that read
  // fails. The part already taken is not given back, which is why the next call returns "efgh" and
  // not the whole line.
  EXPECT_EQ(text.ReadLine(line), 30);
  // The fault is used up: reading goes on where the data left off.
  EXPECT_EQ(text.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "efgh");

  MemoryFileSystem failing;
  failing.SetFile("in", "data\r\n");
  // With -1 both calls below fail, where the count of 1 above was used up by a single read.
  failing.FaultsFor("in").read_failures = -1;
  TextFile other;
  ASSERT_EQ(other.OpenInput(failing, "in"), dos::kOk);
  EXPECT_EQ(other.AtEnd(eof), 30);
  EXPECT_EQ(other.ReadLine(line), 30);
}

TEST(TextFileTest, WrongStateIsRefused) {
  MemoryFileSystem fs;
  fs.SetFile("in", "x\r\n");
  TextFile text;
  std::string line;
  bool eof = false;
  // Without a file each call reports kFileNotOpen; with a file open in the other direction, as
  // further down, it is kAccessDenied.
  EXPECT_EQ(text.ReadLine(line), dos::kFileNotOpen);
  EXPECT_EQ(text.AtEnd(eof), dos::kFileNotOpen);
  EXPECT_EQ(text.Write("x"), dos::kFileNotOpen);
  EXPECT_EQ(text.Close(), dos::kFileNotOpen);

  ASSERT_EQ(text.OpenInput(fs, "in"), dos::kOk);
  EXPECT_EQ(text.Write("x"), dos::kAccessDenied);
  EXPECT_EQ(text.WriteLine("x"), dos::kAccessDenied);
  ASSERT_EQ(testing::OpenOutput(text, fs, "out"), dos::kOk);
  EXPECT_EQ(text.ReadLine(line), dos::kAccessDenied);
  EXPECT_EQ(text.Close(), dos::kOk);
  EXPECT_EQ(fs.Contents("in"), "x\r\n");
}

TEST(TextFileTest, WrittenLinesReadBack) {
  MemoryFileSystem fs;
  TextFile out(4);
  ASSERT_EQ(testing::OpenOutput(out, fs, "out.msg"), dos::kOk);
  EXPECT_EQ(out.WriteLine("alpha"), dos::kOk);
  EXPECT_EQ(out.WriteLine(""), dos::kOk);
  EXPECT_EQ(out.Write("be"), dos::kOk);
  EXPECT_EQ(out.Write("ta \xc9\xcd"), dos::kOk);
  // Continues the line begun by the two Write calls. Read back, its 7 leading bytes and 248 of the
  // 300 z make up the 255 characters kept.
  EXPECT_EQ(out.WriteLine(std::string(300, 'z')), dos::kOk);
  EXPECT_EQ(out.Close(), dos::kOk);
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(fs.Contents("out.msg"),
            "alpha\r\n\r\nbeta \xc9\xcd" + std::string(300, 'z') + "\r\n");
  EXPECT_EQ(ReadLines(fs, "out.msg", 64),
            (std::vector<std::string>{"alpha", "", "beta \xc9\xcd" + std::string(248, 'z')}));
}

// Room taken in the buffer and filled writes what Write writes, and is
// refused exactly where Write would transfer, whatever the buffer size.
TEST(TextFileTest, RoomInTheBufferWritesAsWriteDoes) {
  // One round is 21 bytes, and the 13-byte piece exceeds every buffer but the last, so it has to
  // go through Write there. The empty piece checks that a request for no bytes changes nothing.
  const std::string pieces[] = {"ab", "", "cdefg", std::string(13, 'x'), "h"};
  for (std::size_t buffer_size : {1u, 2u, 5u, 8u, 64u}) {
    MemoryFileSystem fs;
    TextFile by_write(buffer_size);
    TextFile by_room(buffer_size);
    ASSERT_EQ(testing::OpenOutput(by_write, fs, "write"), dos::kOk);
    ASSERT_EQ(testing::OpenOutput(by_room, fs, "room"), dos::kOk);
    for (int round = 0; round < 5; ++round) {
      for (const std::string& piece : pieces) {
        ASSERT_EQ(by_write.Write(piece), dos::kOk);
        // WriteRoom also refuses a piece that would fill the buffer exactly: with size 2, "ab"
        // gives 2 >= 2 - 0, and Write then makes the transfer. When room is granted the position
        // has already moved past it, so it must be filled at once.
        if (char* room = by_room.WriteRoom(piece.size())) {
          piece.copy(room, piece.size());
        } else {
          ASSERT_EQ(by_room.Write(piece), dos::kOk);
        }
        // Nothing more reaches the file one way than the other.
        EXPECT_EQ(fs.Contents("room"), fs.Contents("write")) << buffer_size;
      }
    }
    EXPECT_EQ(by_write.Close(), dos::kOk);
    EXPECT_EQ(by_room.Close(), dos::kOk);
    EXPECT_EQ(fs.Contents("room"), fs.Contents("write")) << buffer_size;
  }
  TextFile reading;
  EXPECT_EQ(reading.WriteRoom(1), nullptr);  // not open for writing
}

// Records the size of every transfer, to show that text moves in blocks.
class RecordingFile final : public File {
 public:
  RecordingFile(std::string input, std::vector<std::size_t>& sizes)
      : input_(std::move(input)), sizes_(sizes) {}
  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    // Records the size asked for, not the size delivered, so a short read or one at the end still
    // counts as a full block.
    sizes_.push_back(count);
    // At the end of the input, copy returns 0, and no bytes with status 0 is how the reader learns
    // of the end.
    got = input_.copy(buffer, count, position_);
    position_ += got;
    return 0;
  }
  int Write(std::string_view data) override {
    sizes_.push_back(data.size());
    return 0;
  }
  int Seek(std::int64_t, SeekFrom, std::int64_t&) override { return 0; }
  int Close() override { return 0; }

 private:
  std::string input_;
  std::size_t position_ = 0;
  // Refers to the test's own vector, which must outlive the file; the tests declare it before the
  // TextFile that owns this object.
  std::vector<std::size_t>& sizes_;
};

TEST(TextFileTest, TransfersGoThroughTheBufferInWholeBlocks) {
  std::vector<std::size_t> writes;
  TextFile out(8);
  out.AttachOutput(std::make_unique<RecordingFile>("", writes));
  for (char c : std::string("abcdefghijklmnopqrst")) {
    EXPECT_EQ(out.Write(std::string_view(&c, 1)), dos::kOk);
  }
  // Of 20 bytes, two full blocks went out as they filled; the last 4 wait for Close.
  EXPECT_EQ(writes, (std::vector<std::size_t>{8, 8}));
  EXPECT_EQ(out.Close(), dos::kOk);
  EXPECT_EQ(writes, (std::vector<std::size_t>{8, 8, 4}));

  std::vector<std::size_t> reads;
  TextFile in(16);
  // 18 bytes: the first block of 16 ends after "h\r", and the second brings only "i\r". The ninth
  // line ends on that CR, and no third read is made to see whether an LF follows.
  in.AttachInput(std::make_unique<RecordingFile>("a\rb\rc\rd\re\rf\rg\rh\ri\r", reads));
  std::string line;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(in.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "i");
  // The end is looked for only when asked about.
  EXPECT_EQ(reads, (std::vector<std::size_t>{16, 16}));
  bool eof = false;
  EXPECT_EQ(in.AtEnd(eof), dos::kOk);
  EXPECT_TRUE(eof);
  EXPECT_EQ(reads, (std::vector<std::size_t>{16, 16, 16}));
}

TEST(TextFileTest, WriteFailureSurfacesFromTheFlushingCall) {
  MemoryFileSystem fs;
  fs.FaultsFor("full").size_limit = 10;
  TextFile small(4);
  ASSERT_EQ(testing::OpenOutput(small, fs, "full"), dos::kOk);
  EXPECT_EQ(small.WriteLine("abcdef"), dos::kOk);        // 8 bytes out
  // The block would bring the file to 12 bytes, so only "gh" fits under the limit. The failed
  // block is not kept for another try, hence the clean Close below.
  EXPECT_EQ(small.Write("ghij"), dos::kDiskWriteError);  // the block passing 10
  EXPECT_EQ(fs.Contents("full"), "abcdef\r\ngh");
  EXPECT_EQ(small.Close(), dos::kOk);  // nothing left to write

  MemoryFileSystem other;
  other.FaultsFor("full").size_limit = 10;
  TextFile big;
  ASSERT_EQ(testing::OpenOutput(big, other, "full"), dos::kOk);
  EXPECT_EQ(big.WriteLine(std::string(20, 'x')), dos::kOk);  // still buffered
  EXPECT_EQ(other.Contents("full"), "");
  // All 22 bytes go out here for the first time, so the error of an earlier WriteLine shows up
  // only in the result of Close.
  EXPECT_EQ(big.Close(), dos::kDiskWriteError);
  EXPECT_FALSE(big.IsOpen());
  EXPECT_EQ(other.open_files, 0);
  EXPECT_EQ(other.Contents("full"), std::string(10, 'x'));
}

TEST(TextFileTest, CloseFailureIsReported) {
  MemoryFileSystem fs;
  fs.FaultsFor("out").close_failures = 1;
  TextFile out;
  ASSERT_EQ(testing::OpenOutput(out, fs, "out"), dos::kOk);
  EXPECT_EQ(out.WriteLine("kept"), dos::kOk);
  EXPECT_EQ(out.Close(), 6);
  EXPECT_FALSE(out.IsOpen());
  // The buffer was written before the close was tried, so its failure loses no text.
  EXPECT_EQ(fs.Contents("out"), "kept\r\n");
}

TEST(TextFileTest, AbandonDropsTheBuffer) {
  MemoryFileSystem fs;
  TextFile out;
  ASSERT_EQ(testing::OpenOutput(out, fs, "out"), dos::kOk);
  EXPECT_EQ(out.WriteLine("lost"), dos::kOk);
  out.Abandon();
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(fs.open_files, 0);
  // Opening for output had already created the file; Abandon leaves it there, empty.
  EXPECT_TRUE(fs.HasFile("out"));
  EXPECT_EQ(fs.Contents("out"), "");
}

}  // namespace
}  // namespace kelbry
