/*
 * Drives TextFile through reading, writing and failing, mostly over an in-memory file system and
 * with buffers from one byte up to 64 KiB, so that block borders fall at different places in the
 * text. A typical test plants contents or faults by file name, makes the calls, then compares
 * error codes, stored bytes and the number of open files. Faults have to be planted before the
 * call that is to meet them. Stored bytes are also looked at before Close, since text may still
 * sit in the buffer then.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "testing/memory_files.h"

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
  // hang; no input here has more than three lines.
  for (int guard = 0; guard < 100; ++guard) {
    EXPECT_EQ(text.AtEnd(eof), dos::kOk);
    if (eof) break;
    std::string line;
    if (views) {
      std::string_view view;
      EXPECT_EQ(text.ReadLineView(view), dos::kOk);
      // Copied at once: the view points into the buffer or into split_line_, and the next read may
      // overwrite either.
      line = view;
    } else {
      EXPECT_EQ(text.ReadLine(line), dos::kOk);
    }
    lines.push_back(line);
  }
  EXPECT_EQ(text.Close(), dos::kOk);
  return lines;
}

TEST(TextFileTest, SplitsLinesAtCrWithOptionalLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string long_line(300, 'x');
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"a\nb\r\nc", {"a\nb", "c"}},  // a lone LF is an ordinary character
      {"\n", {"\n"}},
      {"\r\n", {""}},
      {"abc\r\n\r\nx", {"abc", "", "x"}},
      {"abc\r\r\n", {"abc", ""}},
      {"abc\r\n\n", {"abc", "\n"}},  // only one LF belongs to the line end
      {"last", {"last"}},
      {"ab\x1a" "cd\r\n", {"ab"}},
      {"ab\r\n\x1a" "junk\r\n", {"ab"}},
      {"\x1a", {}},
      {"abc\r\x1a\n", {"abc"}},
      {long_line + "\r\nnext", {long_line.substr(0, 255), "next"}},
      {long_line + "\x1a", {long_line.substr(0, 255)}},
      {"abc\r" "\nd", {"abc", "d"}},  // with 4-byte blocks the LF comes next fill
  };
  for (const Case& c : cases) {
    // With one byte a CR is never followed by another character in the same block, so each line
    // takes the slow path of ReadLine; 64 KiB holds every input whole, and the fast path serves
    // each line whose CR has a character after it.
    for (std::size_t buffer_size : {std::size_t{1}, std::size_t{3}, std::size_t{4},
                                    std::size_t{64 * 1024}}) {
      for (bool views : {false, true}) {
        MemoryFileSystem fs;
        fs.SetFile("in.txt", c.bytes);
        EXPECT_EQ(ReadLines(fs, "in.txt", buffer_size, views), c.lines)
            << "input " << testing::PrintToString(c.bytes) << ", buffer " << buffer_size
            << (views ? ", as views" : "");
        EXPECT_EQ(fs.open_files, 0);
      }
    }
  }
}

TEST(TextFileTest, OpenInputAsksForReadWithCompatibilitySharing) {
  MemoryFileSystem fs;
  fs.SetFile("kelbry.cfg", "x");
  TextFile text;
  EXPECT_EQ(text.OpenInput(fs, "KELBRY.CFG"), dos::kOk);
  EXPECT_TRUE(text.IsOpen());
  EXPECT_FALSE(text.IsOutput());
  EXPECT_EQ(fs.open_bytes, std::vector<std::uint8_t>{0x00});

  // OpenInput closes the file it holds before it tries the new name, so a failed open leaves
  // nothing open, not the earlier file.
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
  // "abcd" is already taken when the second block fails. Fill leaves hit_end_ unset on an error,
  // so the next call reads again; it also clears the line first, which is why only "efgh" comes
  // back.
  EXPECT_EQ(text.ReadLine(line), 30);
  // The fault is used up: reading goes on where the data left off.
  EXPECT_EQ(text.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "efgh");

  MemoryFileSystem failing;
  failing.SetFile("in", "data\r\n");
  failing.FaultsFor("in").read_failures = -1;
  TextFile other;
  ASSERT_EQ(other.OpenInput(failing, "in"), dos::kOk);
  EXPECT_EQ(other.AtEnd(eof), 30);
  // The failed AtEnd left the buffer empty, so ReadLine has to fill it again and meets the same
  // error.
  EXPECT_EQ(other.ReadLine(line), 30);
}

TEST(TextFileTest, WrongStateIsRefused) {
  MemoryFileSystem fs;
  fs.SetFile("in", "x\r\n");
  TextFile text;
  std::string line;
  bool eof = false;
  EXPECT_EQ(text.ReadLine(line), dos::kFileNotOpen);
  EXPECT_EQ(text.AtEnd(eof), dos::kFileNotOpen);
  EXPECT_EQ(text.Write("x"), dos::kFileNotOpen);
  EXPECT_EQ(text.Close(), dos::kFileNotOpen);

  ASSERT_EQ(text.OpenInput(fs, "in"), dos::kOk);
  EXPECT_EQ(text.Write("x"), dos::kAccessDenied);
  EXPECT_EQ(text.WriteLine("x"), dos::kAccessDenied);
  ASSERT_EQ(text.OpenOutput(fs, "out"), dos::kOk);
  EXPECT_TRUE(text.IsOutput());
  // ReadLine has no state check of its own: TakeWholeLine declines an output file, and the error
  // comes from AtEnd.
  EXPECT_EQ(text.ReadLine(line), dos::kAccessDenied);
  EXPECT_EQ(text.Close(), dos::kOk);
  EXPECT_EQ(fs.Contents("in"), "x\r\n");
}

TEST(TextFileTest, WrittenLinesReadBack) {
  MemoryFileSystem fs;
  TextFile out(4);
  ASSERT_EQ(out.OpenOutput(fs, "out.msg"), dos::kOk);
  EXPECT_EQ(out.WriteLine("alpha"), dos::kOk);
  EXPECT_EQ(out.WriteLine(""), dos::kOk);
  EXPECT_EQ(out.Write("be"), dos::kOk);
  EXPECT_EQ(out.Write("ta \xc9\xcd"), dos::kOk);
  EXPECT_EQ(out.WriteLine(std::string(300, 'z')), dos::kOk);
  EXPECT_EQ(out.Close(), dos::kOk);
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(fs.Contents("out.msg"),
            "alpha\r\n\r\nbeta \xc9\xcd" + std::string(300, 'z') + "\r\n");
  // The third line is cut on reading, not on writing: "beta " and two high bytes make 7
  // characters, and 248 of the 300 z's fill it up to 255.
  EXPECT_EQ(ReadLines(fs, "out.msg", 64),
            (std::vector<std::string>{"alpha", "", "beta \xc9\xcd" + std::string(248, 'z')}));
}

TEST(TextFileTest, OpenOutputEmptiesAnExistingFile) {
  MemoryFileSystem fs;
  fs.SetFile("out", "old\r\n");
  TextFile out;
  ASSERT_EQ(out.OpenOutput(fs, "OUT"), dos::kOk);
  EXPECT_EQ(fs.Contents("out"), "");
  fs.FaultsFor("new").create_failures = 1;
  // The file still open as "out" is closed first, so the failed create leaves the object closed.
  EXPECT_EQ(out.OpenOutput(fs, "new"), 5);
  EXPECT_FALSE(out.IsOpen());
}

// Records the size of every transfer, to show that text moves in blocks.
class RecordingFile final : public File {
 public:
  RecordingFile(std::string input, std::vector<std::size_t>& sizes)
      : input_(std::move(input)), sizes_(sizes) {}
  int Read(char* buffer, std::size_t count, std::size_t& got) override {
    // Logs the size asked for, not the size delivered, so a read that finds the end counts as a
    // full block too.
    sizes_.push_back(count);
    // At the end copy returns 0, which TextFile takes for the end of the file. position_ grows
    // only by what was copied, so it never passes the size, where copy would throw.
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
  // A reference, because the TextFile owns this object and the test needs the log; the vector must
  // be declared before the TextFile so that it outlives it.
  std::vector<std::size_t>& sizes_;
};

TEST(TextFileTest, TransfersGoThroughTheBufferInWholeBlocks) {
  std::vector<std::size_t> writes;
  TextFile out(8);
  out.AttachOutput(std::make_unique<RecordingFile>("", writes));
  EXPECT_TRUE(out.IsOutput());
  for (char c : std::string("abcdefghijklmnopqrst")) {
    EXPECT_EQ(out.Write(std::string_view(&c, 1)), dos::kOk);
  }
  // A block goes out with the character that fills it, the 8th and the 16th; the last 4 of the 20
  // wait for Close.
  EXPECT_EQ(writes, (std::vector<std::size_t>{8, 8}));
  EXPECT_EQ(out.Close(), dos::kOk);
  EXPECT_EQ(writes, (std::vector<std::size_t>{8, 8, 4}));

  std::vector<std::size_t> reads;
  TextFile in(16);
  in.AttachInput(std::make_unique<RecordingFile>("a\rb\rc\rd\re\rf\rg\rh\ri\r", reads));
  std::string line;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(in.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "i");
  // The 18 bytes take three reads: the CR after "h" is byte 16, so the LF test needs the second
  // block, and the CR after "i" ends that block, so the test reads once more and finds the end.
  EXPECT_EQ(reads, (std::vector<std::size_t>{16, 16, 16}));
}

TEST(TextFileTest, WriteFailureSurfacesFromTheFlushingCall) {
  MemoryFileSystem fs;
  fs.FaultsFor("full").size_limit = 10;
  TextFile small(4);
  ASSERT_EQ(small.OpenOutput(fs, "full"), dos::kOk);
  EXPECT_EQ(small.WriteLine("abcdef"), dos::kOk);        // 8 bytes out
  EXPECT_EQ(small.Write("ghij"), dos::kDiskWriteError);  // the block passing 10
  EXPECT_EQ(fs.Contents("full"), "abcdef\r\ngh");
  // FlushBuffer empties the buffer before it writes, so the block that failed is not tried again
  // here.
  EXPECT_EQ(small.Close(), dos::kOk);  // nothing left to write

  MemoryFileSystem other;
  other.FaultsFor("full").size_limit = 10;
  TextFile big;
  ASSERT_EQ(big.OpenOutput(other, "full"), dos::kOk);
  EXPECT_EQ(big.WriteLine(std::string(20, 'x')), dos::kOk);  // still buffered
  EXPECT_EQ(other.Contents("full"), "");
  // All 22 bytes go out only now, so Close is the first call that can report the full disk; it
  // releases the file all the same.
  EXPECT_EQ(big.Close(), dos::kDiskWriteError);
  EXPECT_FALSE(big.IsOpen());
  EXPECT_EQ(other.open_files, 0);
  EXPECT_EQ(other.Contents("full"), std::string(10, 'x'));
}

TEST(TextFileTest, CloseFailureIsReported) {
  MemoryFileSystem fs;
  fs.FaultsFor("out").close_failures = 1;
  TextFile out;
  ASSERT_EQ(out.OpenOutput(fs, "out"), dos::kOk);
  EXPECT_EQ(out.WriteLine("kept"), dos::kOk);
  // The flush succeeded, so the error of the close itself is returned; a flush error would have
  // taken precedence.
  EXPECT_EQ(out.Close(), 6);
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(fs.Contents("out"), "kept\r\n");
}

TEST(TextFileTest, AbandonDropsTheBuffer) {
  MemoryFileSystem fs;
  TextFile out;
  ASSERT_EQ(out.OpenOutput(fs, "out"), dos::kOk);
  EXPECT_EQ(out.WriteLine("lost"), dos::kOk);
  out.Abandon();
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(fs.open_files, 0);
  // Creating the file already put it in place, so it stays behind, empty.
  EXPECT_TRUE(fs.HasFile("out"));
  EXPECT_EQ(fs.Contents("out"), "");
}

}  // namespace
}  // namespace kelbry
