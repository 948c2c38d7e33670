// kelbry-view --html as a program: where the page goes and what it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kelbry-view/html_page.h"
#include "testing/posix/process.h"
#include "testing/posix/unprivileged.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

// Raw single bytes, not UTF-8: a screen clear, blank lines, three coloured bytes above 0x7F and a
// lone 0x10 line. The expected pages are computed with HtmlPage from this same string, so its
// bytes can change without any expected text being edited.
const std::string kListing = "\x1b[2J\r\n\r\n       \x1b[0;1;37;44m\xC9\xCD\xBB\x1b[0m\r\n\x10\r\n";

// Each test starts with its own directory holding just the listing, runs the built program as a
// child and judges it by exit code, the two output streams and the files left behind.
class ViewHtmlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFile(listing_, kListing); }

  static testing::ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KELBRY_TOOLS_DIR "/kelbry-view"};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ProcessOptions options;
    options.separate_error = true;
    // Turns a program that hangs, as one opening a FIFO without a writer would, into a failed test
    // instead of a stuck one.
    options.timeout = std::chrono::seconds(20);
    return testing::RunProcess(argv, options);
  }

  // The names in the directory of the listing.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified, so sorting is what lets tests compare with a fixed
    // list. Upper case sorts before lower: LOGON.CLR comes before new.html.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before listing_, whose initializer uses it.
  testing::TempDir dir_;
  std::string listing_ = dir_ / "LOGON.CLR";
};

TEST_F(ViewHtmlProgramTest, PageToStandardOutputOrIntoPlace) {
  const testing::ProcessResult out = Run({"--html", listing_});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.error, "");
  // The options are, in order, fragment, title, font URL and feed URL. Without --title the program
  // uses the listing's file name, not its whole path.
  EXPECT_EQ(out.output, HtmlPage(kListing, {false, "LOGON.CLR", "", ""}));

  const testing::ProcessResult fragment =
      Run({"--html", "--fragment", "--font-url", "https://f.example/v.woff", listing_});
  // The program still fills in the file name as title here, while the expected options leave it
  // empty, so this also holds that a fragment does not depend on the title.
  EXPECT_EQ(fragment.output, HtmlPage(kListing, {true, "", "https://f.example/v.woff", ""}));

  // Replaced by a rename: a link to the old page keeps the old page.
  const std::string page = dir_ / "new.html";
  testing::WriteFile(page, "old page");
  ASSERT_EQ(::link(page.c_str(), (dir_ / "old.html").c_str()), 0);
  // The child inherits this mask, which makes the mode checked below predictable: 0666 without 022
  // is 0644. It is put back right after the run because it belongs to the whole test process.
  const mode_t mask = ::umask(022);
  const testing::ProcessResult placed = Run({"--html", "--title", "New <users>", "--output", page,
                                             listing_});
  ::umask(mask);
  EXPECT_EQ(placed.exit_code, 0);
  EXPECT_EQ(placed.error, "");
  EXPECT_EQ(placed.output, "");
  EXPECT_EQ(testing::ReadFile(page), HtmlPage(kListing, {false, "New <users>", "", ""}));
  EXPECT_EQ(testing::ReadFile(dir_ / "old.html"), "old page");
  struct stat info {};
  ASSERT_EQ(::stat(page.c_str(), &info), 0);
  // A temporary file created private, with mode 0600, and renamed as it is would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // The exact list also shows that no temporary file stays behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"LOGON.CLR", "new.html", "old.html"}));

  // Any name the file system takes: the name beside it is never longer.
  for (const std::size_t length : {251u, 255u}) {
    // The five characters of ".html" count towards the length: 246 + 5 = 251 and 250 + 5 = 255.
    // 255 bytes is the usual limit for one name, so a temporary name made by adding a suffix to it
    // would be too long.
    const std::string name = std::string(length - 5, 'p') + ".html";
    const testing::ProcessResult longest = Run({"--html", "--output", dir_ / name, listing_});
    EXPECT_EQ(longest.exit_code, 0) << length << ": " << longest.error;
    EXPECT_EQ(longest.error, "");
    EXPECT_EQ(testing::ReadFile(dir_ / name), HtmlPage(kListing, {false, "LOGON.CLR", "", ""}))
        << length;
    std::filesystem::remove(dir_ / name);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"LOGON.CLR", "new.html", "old.html"}));
}

TEST_F(ViewHtmlProgramTest, RefusesToWriteOverTheListingOrTheHostsFiles) {
  testing::WriteFile(dir_ / "USER.LST", "users");
  // Only LOGON.CLR and USER.LST exist here; the other names must be refused without such a file
  // being there. The list also covers another spelling of the path and names differing only in
  // case.
  const std::vector<std::string> refused = {
      listing_, dir_ / "./LOGON.CLR", dir_ / "logon.clr", dir_ / "LOGON.MSG",
      dir_ / "user.lst", dir_ / "STATUS.DAT", dir_ / "KELBRY.CFG", dir_ / "DELETE.ME"};
  for (const std::string& output : refused) {
    const testing::ProcessResult result = Run({"--html", "--output", output, listing_});
    // A refused output exits with 2, like a usage error; a failed read or write exits with 1.
    EXPECT_EQ(result.exit_code, 2) << output;
    EXPECT_EQ(result.output, "") << output;
    EXPECT_TRUE(result.error.starts_with("kelbry-view: --output " + output + ": ")) << result.error;
    EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
  }
  // A link to the listing under another name is the listing too.
  ASSERT_EQ(::symlink(listing_.c_str(), (dir_ / "page.html").c_str()), 0);
  EXPECT_EQ(Run({"--html", "--output", dir_ / "page.html", listing_}).exit_code, 2);
  EXPECT_EQ(testing::ReadFile(listing_), kListing);
  EXPECT_EQ(testing::ReadFile(dir_ / "USER.LST"), "users");

  // A directory that is not there: the page is not written, nothing is left.
  const std::string nowhere = dir_ / "none/page.html";
  const testing::ProcessResult missing = Run({"--html", "--output", nowhere, listing_});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.error, "kelbry-view: " + nowhere + ": " + std::strerror(ENOENT) + "\n");
  // page.html is the symbolic link made above, not a written page.
  EXPECT_EQ(Names(), (std::vector<std::string>{"LOGON.CLR", "USER.LST", "page.html"}));
}

TEST_F(ViewHtmlProgramTest, BadInputGetsOneLineAndNoPage) {
  const std::string fifo = dir_ / "FIFO.CLR";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string large = dir_ / "LARGE.CLR";
  testing::WriteFile(large, "");
  // Growing the file fills it with zeros without writing them from here. The limit is 64 << 20 =
  // 67108864 bytes and only a larger size is refused, so this file is one byte over and LIMIT.CLR
  // is exactly on it.
  std::filesystem::resize_file(large, (std::uintmax_t{64} << 20) + 1);
  const std::string limit = dir_ / "LIMIT.CLR";
  testing::WriteFile(limit, "");
  std::filesystem::resize_file(limit, std::uintmax_t{64} << 20);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir_ / "NONE.CLR", std::strerror(ENOENT)},
      {dir_.path().string(), std::strerror(EISDIR)},
      {fifo, "is a FIFO, never opened"},
      {"/dev/null", "is a device, never opened"},
      {large, "larger than 64 MiB, not a listing"},
  };
  for (const auto& c : cases) {
    // The listing is read before the program chooses between page and terminal view, so both must
    // fail with the same message.
    for (const bool html : {true, false}) {
      std::vector<std::string> args = {c.path};
      if (html) args = {"--html", "--output", dir_ / "page.html", c.path};
      const testing::ProcessResult result = Run(args);
      EXPECT_FALSE(result.timed_out) << c.path;
      EXPECT_EQ(result.exit_code, 1) << c.path;
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.error, "kelbry-view: " + c.path + ": " + c.message + "\n");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "page.html"));
  // 64 MiB itself is read (zero bytes show as blanks).
  const testing::ProcessResult at_limit = Run({"--html", "--output", dir_ / "page.html", limit});
  EXPECT_EQ(at_limit.exit_code, 0) << at_limit.error;
}

// Permissions hold for a user, not for root: run as one.
TEST_F(ViewHtmlProgramTest, UnreadableListingAndUnwritableFolder) {
  std::string why_not;
  const auto who = testing::FindUnprivilegedForPrograms(why_not);
  if (!who) GTEST_SKIP() << "not run: " << why_not;
  namespace fs = std::filesystem;
  const fs::path bin = dir_.path() / "bin";
  const fs::path www = dir_.path() / "www";
  fs::create_directories(bin);
  fs::create_directories(www);
  // The other user needs search permission on this directory to reach anything inside it.
  fs::permissions(dir_.path(), fs::perms(0755));
  fs::permissions(listing_, fs::perms(0644));
  const std::string hidden = dir_ / "HIDDEN.CLR";
  testing::WriteFile(hidden, kListing);
  // Looking the file up needs only the directory's permissions, so stat still succeeds and it is
  // the open that fails with EACCES.
  fs::permissions(hidden, fs::perms::none);
  // Can be listed and entered, but no new name can be made in it, so the page fails while it is
  // being created.
  fs::permissions(www, fs::perms(0555));
  testing::GiveTo(*who, bin);
  const std::vector<std::string> program =
      testing::AsUnprivilegedFromCopy(*who, {KELBRY_TOOLS_DIR "/kelbry-view"}, bin);
  // Does what Run does, but starts from the command that switches to the unprivileged user.
  const auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = program;
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ProcessOptions options;
    options.separate_error = true;
    options.timeout = std::chrono::seconds(20);
    return testing::RunProcess(argv, options);
  };
  const testing::ProcessResult unreadable = run({"--html", hidden});
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_EQ(unreadable.output, "");
  EXPECT_EQ(unreadable.error, "kelbry-view: " + hidden + ": " + std::strerror(EACCES) + "\n");

  const std::string page = (www / "page.html").string();
  const testing::ProcessResult unwritable = run({"--html", "--output", page, listing_});
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_EQ(unwritable.error, "kelbry-view: " + page + ": " + std::strerror(EACCES) + "\n");
  EXPECT_TRUE(fs::is_empty(www));

  // The counter-check: the same user can run the program and read an ordinary listing, so the
  // failures above come from the permissions alone.
  const testing::ProcessResult readable = run({"--html", listing_});
  EXPECT_EQ(readable.exit_code, 0) << readable.error;
  EXPECT_EQ(readable.output, HtmlPage(kListing, {false, "LOGON.CLR", "", ""}));
}

}  // namespace
}  // namespace kelbry
