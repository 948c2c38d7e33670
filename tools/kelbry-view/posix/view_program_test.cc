/*
 * Runs the built kelbry-view as a child process and checks the text view, its complaints and its
 * exit codes. Tests name files in a fresh directory through Path, start the program through Run
 * and compare what comes back. Exit code 0 means the request was met, 1 that the listing could not
 * be read and 2 that the command line was wrong.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testing/posix/process.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

// The built program, run with input and output that are no terminals.
class ViewProgramTest : public ::testing::Test {
 protected:
  // Only builds the name; the file exists only if a test writes it.
  std::string Path(const char* name) const { return dir_ / name; }

  static testing::ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KELBRY_TOOLS_DIR "/kelbry-view"};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ProcessOptions options;
    // Keeps complaints apart from the listing, so tests can require that one stream is empty while
    // checking the other.
    options.separate_error = true;
    return testing::RunProcess(argv, options);
  }

  testing::TempDir dir_;
};

TEST_F(ViewProgramTest, ShowsAColourListing) {
  const std::string attr = "\x1b[0;1;37;44m";
  const std::string listing =
      "\x1b[2J\r\n"
      "\r\n"
      "  " + attr + "\xC9\xCD\xCD\xBB\x1b[0m\r\n" +
      "  " + attr + "\xBA\x82t\xBA\x1b[0m\r\n" +
      "\x10\r\n" +
      "  " + attr + "\xC8\xCD\xCD\xBC\x1b[0m\r\n" +
      "\r\n"
      "\x10\r\n";
  const std::string path = Path("LOGON.CLR");
  testing::WriteFile(path, listing);

  // With no terminal on either side the program passes no pause hook, so it never waits for a key.
  const testing::ProcessResult result = Run({path});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.error, "");
  // Eight line ends go in and six come out: the two 0x10 lines vanish and \r\n becomes \n. The
  // screen clear is dropped, and each byte above 0x7F becomes its Unicode character, such as 0xC9
  // to U+2554 and 0x82 to U+00E9.
  EXPECT_EQ(result.output,
            "\n"
            "\n"
            "  " + attr + "\u2554\u2550\u2550\u2557\x1b[0m\n" +
            "  " + attr + "\u2551\u00E9t\u2551\x1b[0m\n" +
            "  " + attr + "\u255A\u2550\u2550\u255D\x1b[0m\n" +
            "\n"
            "\x1b[0m");
}

TEST_F(ViewProgramTest, MissingFileAndMissingArgument) {
  const std::string path = Path("NONE.CLR");
  const testing::ProcessResult missing = Run({path});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.output, "");
  EXPECT_NE(missing.error.find(path), std::string::npos) << missing.error;
  EXPECT_NE(missing.error.find(std::strerror(ENOENT)), std::string::npos)
      << missing.error;

  const testing::ProcessResult directory = Run({dir_.path().string()});
  EXPECT_EQ(directory.exit_code, 1);
  EXPECT_NE(directory.error.find(std::strerror(EISDIR)), std::string::npos)
      << directory.error;

  EXPECT_EQ(Run({}).exit_code, 2);
  // The file does not exist, yet the code is 2 and not 1: arguments are counted before anything is
  // opened.
  EXPECT_EQ(Run({path, path}).exit_code, 2);
}

// Whatever a name or option holds, the complaint cannot drive a terminal.
TEST_F(ViewProgramTest, ControlBytesInComplaintsAreShownEscaped) {
  const std::string hostile = Path("a\x1b[31mb\x07.CLR");
  // The bytes arrive by different routes: a listing's name, an output's name, an option's value
  // and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {hostile},
      {"--html", "--output", hostile, hostile},
      {"--html", "--font-url", "https://x.example/\x1b]0;t\x07", hostile},
      {"--\x1b[2J"},
  };
  for (const std::vector<std::string>& args : cases) {
    const testing::ProcessResult result = Run(args);
    EXPECT_NE(result.exit_code, 0) << args.back();
    EXPECT_FALSE(result.error.empty()) << args.back();
    EXPECT_EQ(result.error.find('\x1b'), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\x07'), std::string::npos) << result.error;
    // Looks for the four visible characters \x1B, so dropping the byte silently would not pass
    // either.
    EXPECT_NE(result.error.find("\\x1B"), std::string::npos) << result.error;
  }
}

TEST_F(ViewProgramTest, HelpVersionAndUnknownOptions) {
  const testing::ProcessResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: kelbry-view FILE\n")) << help.output;
  EXPECT_NE(help.output.find("--version"), std::string::npos);
  EXPECT_EQ(help.error, "");

  const testing::ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "kelbry-view (kelbry) " KELBRY_VERSION "\n");
  EXPECT_EQ(version.error, "");

  // An option is never taken for a file, and options do not mix with one.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--pager"}, {"-q"}, {"--help", Path("A.CLR")}}) {
    const testing::ProcessResult bad = Run(args);
    EXPECT_EQ(bad.exit_code, 2) << args.front();
    EXPECT_EQ(bad.output, "");
    // Usage errors end with a hint to try --help, which tells them from a failure to read a file.
    EXPECT_NE(bad.error.find("kelbry-view --help"), std::string::npos) << bad.error;
  }
}

}  // namespace
}  // namespace kelbry
