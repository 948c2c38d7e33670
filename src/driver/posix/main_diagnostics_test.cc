// The real program's lines on standard error: a run that ends on a file
// names the file, where it led and why (a bad setting its line too), below
// the screen's own message, which stays as it was; the usage screen says
// what the parameter must name; a complete run leaves standard error empty.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/posix/disk_board.h"
#include "testing/posix/process.h"
#include "testing/posix/unprivileged.h"
#include "testing/temp_dir.h"
#include "testing/terminal_screen.h"

namespace kelbry {
namespace {

using testing::DiskBoard;
using testing::User;
using testing::WriteFile;
namespace fs = std::filesystem;

// One day after the date of the user in Scene, so that LOG_DAYS 1 finds one new user.
const std::string kToday = "2026-12-22";

// Changes ASCII letters alone. Expected DOS names need it where the directory comes from the
// parameter, which the run shows in capitals.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The absolute path a sysop would find `path` at, for an entry that may not
// be there.
std::string Real(const fs::path& path) {
  // Only the parent is resolved, because canonical throws for a path that does not exist. The
  // parent must therefore be there, and a link in the last place is not followed.
  return (fs::canonical(path.parent_path()) / path.filename()).string();
}

// The last line the run showed, from standard output alone.
std::string LastLine(const std::string& output) {
  // Trailing line ends are dropped first, or the last line would come out empty. An output without
  // any line end left is returned whole.
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// A board with one new user yesterday and another node's hold on nothing.
struct Scene {
  DiskBoard board{{User(1, "JOHN SMITH", 2026, 12, 21)}, "LOG_DAYS 1\r\n"};
  // Initialised from board, so it must stay declared after it. A setup that changes a field has to
  // call WriteStatus, or the run reads the old record from the disk.
  testing::BoardStatus status = board.Status();
  // Keeps the lock on DELETE.ME alive while the program runs: a flock lasts until its descriptor
  // is closed. -1 means that no lock is held.
  int held_fd = -1;

  ~Scene() {
    if (held_fd >= 0) close(held_fd);
    // So that a user who is not root can remove the board.
    std::error_code ignored;
    // The destructor's body runs before board is destroyed, so both directories are still there.
    // Write permission is added to the bits they have, and the error_code form keeps a failure
    // from throwing out of a destructor.
    for (const fs::path& dir : {board.work, board.out}) {
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  void WriteStatus() const { board.WriteStatus(status); }
};

// One run of the program and what it must show. setup goes first, since args and line are given
// the scene as setup left it, with its changed directories.
struct Case {
  std::string label;
  std::function<void(Scene&)> setup;
  int exit_code;
  std::string message;  // the screen's last line
  // The standard-error lines without the last line end; empty for none.
  std::function<std::string(const Scene&)> line;
  // Null stands for the usual single parameter, the host directory. A function that returns an
  // empty vector is different: it runs the program without parameters.
  std::function<std::vector<std::string>(const Scene&)> args = nullptr;
  // In bytes; the case of a complete run leaves it at 0, which sets no limit.
  rlim_t file_size_limit = 0;
  // Root may write to a directory in spite of its mode, so the cases with a read-only directory
  // would not fail as expected under root.
  bool unprivileged = false;  // run as a user that permissions hold for
};

std::string Host(const Scene& s) { return s.board.host.string(); }

// The line of a run that leaves standard error empty.
std::string NoLine(const Scene&) { return ""; }
// The same line serves no parameter and two, as CallsForUsage holds for any count but one.
std::string UsageLine(const Scene&) {
  return "kelbry: usage: kelbry DIR, where DIR is the directory that holds STATUS.DAT";
}

std::vector<Case> Cases() {
  return {
      {"a complete run", [](Scene&) {}, 0, "1 New User on this Day", NoLine},
      {"the usage screen, no parameter", [](Scene&) {}, 1,
       "Please read the documentation for correct usage of this program.", UsageLine,
       [](const Scene&) { return std::vector<std::string>{}; }},
      {"the usage screen, two parameters", [](Scene&) {}, 1,
       "Please read the documentation for correct usage of this program.", UsageLine,
       [](const Scene&) { return std::vector<std::string>{"a", "b"}; }},
      {"a bad setting names its line",
       [](Scene& s) { WriteFile(s.board.work / "KELBRY.CFG", "LOG_DAYS 0\r\n"); }, 1,
       "Reading KELBRY.CFG ... The Config Option \"LOG_DAYS\" must be in the range 1-365!",
       [](const Scene& s) {
         // The DOS name has no directory because the file is looked up in the working directory.
         // The line adds what the screen's message leaves out: where the file is, the line's
         // number and its text.
         return "kelbry: KELBRY.CFG -> " + Real(s.board.work / "KELBRY.CFG") +
                ": line 1, \"LOG_DAYS 0\": out of range 1-365";
       }},
      {"STATUS.DAT missing", [](Scene& s) { fs::remove(s.board.host / "STATUS.DAT"); }, 1,
       "Unable to access STATUS.DAT!",
       [](const Scene& s) {
         // Left of the arrow stands the parameter in capitals with a backslash and the file name
         // added; right of it the host path in its real case.
         return "kelbry: " + Upper(Host(s)) + "\\STATUS.DAT -> " +
                Real(s.board.host / "STATUS.DAT") + ": no such file";
       }},
      {"the parameter names STATUS.DAT itself", [](Scene&) {}, 1, "Unable to access STATUS.DAT!",
       [](const Scene& s) {
         // The run adds \STATUS.DAT to a parameter that already ends in it, so the DOS name holds
         // it twice. The host path holds it once, as the search stops at the file that was taken
         // for a directory.
         return "kelbry: " + Upper(Host(s)) + "/STATUS.DAT\\STATUS.DAT -> " +
                Real(s.board.host / "STATUS.DAT") +
                ": not a directory; the parameter names a file, but must name the directory "
                "that holds STATUS.DAT";
       },
       [](const Scene& s) { return std::vector<std::string>{Host(s) + "/STATUS.DAT"}; }},
      {"a drive letter without its link", [](Scene&) {}, 1, "Unable to access STATUS.DAT!",
       [](const Scene& s) {
         // The host path ends at the drive's entry in the working directory: without that link
         // there is nothing further to look up.
         return "kelbry: C:\\BBS\\STATUS.DAT -> " + Real(s.board.work / "C:") +
                ": drive letter not linked";
       },
       [](const Scene&) { return std::vector<std::string>{"c:\\bbs"}; }},
      {"a linked drive without the directory",
       [](Scene& s) { fs::create_directory_symlink(s.board.temp.path(), s.board.work / "c:"); }, 1,
       "Unable to access STATUS.DAT!",
       [](const Scene& s) {
         // The host path leads through the link c: to the real directory. The part that was not
         // found keeps the capitals of the DOS name, hence NOPE for the parameter's nope.
         return "kelbry: C:\\BBS\\NOPE\\STATUS.DAT -> " + Real(s.board.host / "NOPE") +
                ": no such directory";
       },
       [](const Scene&) { return std::vector<std::string>{"c:\\bbs\\nope"}; }},
      {"STATUS.DAT cut short",
       [](Scene& s) { fs::resize_file(s.board.host / "STATUS.DAT", 100); }, 1,
       "Unable to read STATUS.DAT!",
       [](const Scene& s) {
         // 100 is the size that the setup cut the file to, 6253 the size of a whole record.
         return "kelbry: " + Upper(Host(s)) + "\\STATUS.DAT -> " +
                Real(s.board.host / "STATUS.DAT") +
                ": shorter than a status record (100 of 6253 bytes)";
       }},
      {"KELBRY.CFG missing", [](Scene& s) { fs::remove(s.board.work / "KELBRY.CFG"); }, 1,
       "Unable to access KELBRY.CFG!",
       [](const Scene& s) {
         return "kelbry: KELBRY.CFG -> " + Real(s.board.work / "KELBRY.CFG") + ": no such file";
       }},
      {"the output directory missing",
       [](Scene& s) {
         // The final slash is needed, as the expected DOS name is this text with LOGON.MSG put
         // directly behind it.
         s.status.output_dir = (s.board.host / "missing").string() + "/";
         s.WriteStatus();
       },
       1, "Unable to create LOGON.MSG!",
       [](const Scene& s) {
         // Names the missing directory and not the file, since that is where the search ended.
         return "kelbry: " + s.status.output_dir + "LOGON.MSG -> " +
                Real(s.board.host / "missing") + ": no such directory";
       }},
      {"the output directory read-only",
       [](Scene& s) { ASSERT_EQ(chmod(s.board.out.c_str(), 0555), 0); }, 1,
       "Unable to create LOGON.MSG!",
       [](const Scene& s) {
         // A refused new listing is reported with its directory as the path, whereas DELETE.ME in
         // the next case is reported with its own.
         return "kelbry: " + s.status.output_dir + "LOGON.MSG -> " + Real(s.board.out) +
                ": permission denied";
       },
       nullptr, 0, true},
      {"the working directory read-only",
       [](Scene& s) { ASSERT_EQ(chmod(s.board.work.c_str(), 0555), 0); }, 1,
       "Unable to create DELETE.ME!",
       [](const Scene& s) {
         return "kelbry: DELETE.ME -> " + Real(s.board.work / "DELETE.ME") + ": permission denied";
       },
       nullptr, 0, true},
      {"USER.LST in neither user directory: a line for each, in the order tried",
       [](Scene& s) {
         fs::remove(s.board.users / "USER.LST");
         // The second directory must exist, or its line would tell of a missing directory instead
         // of a missing file.
         fs::create_directories(s.board.host / "fallback");
         s.status.use_fallback_user_dir = true;
         s.WriteStatus();
       },
       1, "Unable to access USER.LST!",
       [](const Scene& s) {
         // Two lines in one text: the line end inside it closes the first, and the test adds the
         // one after the second.
         return "kelbry: " + s.status.user_dir + "USER.LST -> " +
                Real(s.board.users / "USER.LST") + ": no such file\nkelbry: " +
                s.status.fallback_user_dir + "USER.LST -> " +
                Real(s.board.host / "fallback" / "USER.LST") + ": no such file";
       }},
      {"USER.LST a directory",
       [](Scene& s) {
         // The board comes with a USER.LST, which has to go before a directory can take its name.
         fs::remove(s.board.users / "USER.LST");
         fs::create_directory(s.board.users / "USER.LST");
       },
       1, "Unable to access USER.LST!",
       [](const Scene& s) {
         return "kelbry: " + s.status.user_dir + "USER.LST -> " + Real(s.board.users / "USER.LST") +
                ": is a directory";
       }},
      {"USER.LST a FIFO",
       [](Scene& s) {
         fs::remove(s.board.users / "USER.LST");
         // An ASSERT in a lambda leaves the lambda alone; the test looks for a fatal failure after
         // setup and stops there. Opening a FIFO for reading would wait for a writer, and the run
         // would hit its time limit.
         ASSERT_EQ(mkfifo((s.board.users / "USER.LST").c_str(), 0666), 0);
       },
       1, "Unable to access USER.LST!",
       [](const Scene& s) {
         return "kelbry: " + s.status.user_dir + "USER.LST -> " + Real(s.board.users / "USER.LST") +
                ": is a FIFO, never opened";
       }},
      {"an escape sequence in the user directory",
       [](Scene& s) {
         // A raw ESC byte begins the sequence that clears a terminal. Printed as it is, it would
         // wipe the screen instead of naming the directory.
         s.status.user_dir = s.board.users.string() + "\x1b[2J/";
         s.WriteStatus();
       },
       1, "Unable to access USER.LST!",
       [](const Scene& s) {
         // The doubled backslash expects the four characters \x1B, not the byte. Right of the
         // arrow stands just the refused part of the path, without the directories above it.
         return "kelbry: " + s.board.users.string() + "\\x1B[2J/USER.LST -> users\\x1B[2J: " +
                "control byte in the name";
       }},
      {"a control byte in OUTPUT_NAME",
       [](Scene& s) { WriteFile(s.board.work / "KELBRY.CFG", "OUTPUT_NAME LO\x01GON\r\n"); }, 1,
       "Unable to create LO\xE2\x98\xBAGON.MSG!",
       [](const Scene& s) {
         // The same byte 0x01 shows in two ways: on the screen as its code page 437 glyph, U+263A,
         // and on standard error as \x01.
         return "kelbry: " + s.status.output_dir +
                "LO\\x01GON.MSG -> LO\\x01GON.MSG: control byte in the name";
       }},
      {"LOGON.MSG a link to USER.LST",
       [](Scene& s) { fs::create_symlink(s.board.users / "USER.LST", s.board.out / "LOGON.MSG"); },
       1, "Unable to create LOGON.MSG!",
       [](const Scene& s) {
         // The path is the link's target, so the line tells which file the listing would have
         // overwritten.
         return "kelbry: " + s.status.output_dir + "LOGON.MSG -> " +
                Real(s.board.users / "USER.LST") + ": one of the host's files, never written";
       }},
      {"DELETE.ME held by another run",
       [](Scene& s) {
         WriteFile(s.board.work / "DELETE.ME", "");
         chmod((s.board.work / "DELETE.ME").c_str(), 0600);  // as a run makes it
         // O_CLOEXEC keeps the descriptor out of the started program, which must meet the lock as
         // a stranger. The descriptor goes into the scene because closing it here would drop the
         // lock.
         s.held_fd = open((s.board.work / "DELETE.ME").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(flock(s.held_fd, LOCK_EX), 0);
       },
       1, "Unable to create DELETE.ME!",
       [](const Scene& s) {
         return "kelbry: DELETE.ME -> " + Real(s.board.work / "DELETE.ME") +
                ": held by another run";
       }},
      {"the disk full in the scratch file", [](Scene&) {}, 101, "Runtime error 101 at ScanUsers.",
       [](const Scene& s) {
         // The limit of 10 bytes below is reached while the users are scanned, before any listing
         // is written.
         return "kelbry: DELETE.ME -> " + Real(s.board.work / "DELETE.ME") +
                ": file size limit reached";
       },
       nullptr, 10},
      // The colour listing, the larger, is written first at the end.
      {"the disk full in the listings", [](Scene&) {}, 101, "Runtime error 101 at WriteListing.",
       [](const Scene& s) {
         // With 400 bytes the scratch file fits and the run gets as far as the listings, so the
         // error comes from WriteListing and not from ScanUsers.
         return "kelbry: " + s.status.output_dir + "LOGON.CLR -> " +
                Real(s.board.out / "LOGON.CLR") + ": file size limit reached";
       },
       nullptr, 400},
  };
}

// Makes the board readable for `who` and its working and output
// directories its own; a directory the case made read-only stays so.
void OpenTo(const testing::Unprivileged& who, const Scene& scene) {
  for (const auto& entry : fs::recursive_directory_iterator(scene.board.temp.path())) {
    // Setting permissions follows a link and would change the target, which may lie outside the
    // board.
    if (entry.is_symlink()) continue;
    const bool dir = entry.is_directory();
    // A directory without the owner's write bit is one that the case made read-only; 0755 would
    // undo its setup.
    if (dir && (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none) {
      continue;
    }
    fs::permissions(entry.path(), dir ? fs::perms(0755) : fs::perms(0644));
  }
  // The iterator does not yield the directory it starts from, and without access to that one
  // nothing below it can be reached.
  fs::permissions(scene.board.temp.path(), fs::perms(0755));
  testing::GiveTo(who, scene.board.work);
  testing::GiveTo(who, scene.board.out);
}

// Gives each case a board of its own and compares the exit code, the last line of the screen and
// the whole of standard error.
TEST(MainDiagnosticsTest, ARunThatEndsOnAFileNamesItOnStandardError) {
  std::string why_not;
  const std::optional<testing::Unprivileged> who = testing::FindUnprivilegedForPrograms(why_not);
  std::string not_run;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    if (c.unprivileged && !who) {
      // Noted and passed over, so that the other cases still run; the labels are reported at the
      // end.
      not_run += (not_run.empty() ? "" : ", ") + c.label;
      continue;
    }
    Scene scene;
    c.setup(scene);
    if (::testing::Test::HasFatalFailure()) return;

    testing::ProcessOptions options;
    options.cwd = scene.board.work.string();
    options.separate_error = true;
    options.file_size_limit = c.file_size_limit;
    options.timeout = std::chrono::seconds(20);
    // Taken after setup, because the parameters are built from the scene.
    const std::vector<std::string> args =
        c.args ? c.args(scene) : std::vector<std::string>{Host(scene)};
    // Also puts into options what the program needs to start with the given day, so it must come
    // before options is used for the run.
    std::vector<std::string> argv = testing::KelbryCommand(args, kToday, 100, options);
    if (c.unprivileged) {
      // Comes after setup, whose files and directories need their permissions opened too.
      OpenTo(*who, scene);
      // The environment is moved into the new command and options.env is left empty, so the outer
      // command is not started with it.
      argv = testing::AsUnprivilegedFromCopy(*who, argv, scene.board.temp.path(),
                                             std::exchange(options.env, {}));
    }
    const testing::ProcessResult run = testing::RunProcess(argv, options);

    // The checks below would mean little for a run that was cut off, so the test ends here.
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output << run.error;
    EXPECT_EQ(LastLine(run.output), c.message) << run.output;
    const std::string line = c.line(scene);
    // An exact match: a further line fails the case, as does a missing line end.
    EXPECT_EQ(run.error, line.empty() ? "" : line + "\n");
    // Leaves out the last byte, the final line end. Written as i + 1 < size because size() - 1
    // would wrap around for an empty text.
    for (std::size_t i = 0; i + 1 < run.error.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.error[i]);
      // Bytes from 0x80 pass, as paths may hold UTF-8. A line end within the text passes for the
      // case with two lines.
      EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || byte == '\n')
          << "byte " << i << " of " << run.error;
    }
  }
  // Skipping comes last, after the other cases have been checked; a failure among them still fails
  // the test.
  if (!not_run.empty()) GTEST_SKIP() << "not run: " << not_run << ": " << why_not;
}

// On a terminal the line follows the screen as the run left it: it starts
// where the cursor was left, at the start of a blank row below the message.
TEST(MainDiagnosticsTest, OnATerminalTheLineComesBelowTheScreen) {
  struct TerminalCase {
    std::string label;
    std::function<void(Scene&)> setup;
    std::string message;
    // Decides where the message is looked for: in what was shown earlier, or on the row above the
    // cursor.
    bool cleared;  // a failure message of a phase clears the screen after 2 s
    rlim_t file_size_limit = 0;
  };
  const TerminalCase cases[] = {
      {"STATUS.DAT missing", [](Scene& s) { fs::remove(s.board.host / "STATUS.DAT"); },
       "Unable to access STATUS.DAT!", false},
      {"USER.LST missing", [](Scene& s) { fs::remove(s.board.users / "USER.LST"); },
       "Unable to access USER.LST!", true},
      {"the disk full", [](Scene&) {}, "Runtime error 101 at ScanUsers.", false, 10},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene;
    c.setup(scene);
    testing::ProcessOptions options;
    options.terminal = true;
    options.timeout = std::chrono::seconds(20);
    options.file_size_limit = c.file_size_limit;
    // With TERM set to dumb the program would write the log instead of drawing the screen.
    options.env.emplace_back("TERM", "xterm");
    const testing::ProcessResult run = scene.board.Run(kToday, {}, options);
    ASSERT_FALSE(run.timed_out);

    const std::string show_cursor = "\x1b[?25h";
    // The last sequence that shows the cursor marks the end of the drawing; what comes after it is
    // the diagnostic line.
    const std::size_t line_at = run.output.rfind(show_cursor);
    ASSERT_NE(line_at, std::string::npos) << run.output;
    const std::string screen = run.output.substr(0, line_at + show_cursor.size());
    const std::string line = run.output.substr(screen.size());
    // The program ends the line with \n alone, and the terminal turns that into \r\n. An ESC in
    // this part would mean that drawing went on after the line.
    EXPECT_TRUE(line.starts_with("kelbry: ") && line.ends_with("\r\n") &&
                line.find('\x1b') == std::string::npos)
        << line;
    // Where the cursor was left, and the screen as it was last shown.
    const std::size_t place = screen.rfind("\x1b[", screen.size() - show_cursor.size() - 1);
    // The text between the last control sequence's opening and the one that shows the cursor. For
    // ESC [7;1H it is "7;1H", from which stoul reads row 7 and stops at the semicolon.
    const std::string where = screen.substr(place + 2, screen.size() - show_cursor.size() - place - 2);
    ASSERT_TRUE(where.ends_with(";1H")) << where;
    const std::size_t row = std::stoul(where);
    const std::vector<std::string> shown = testing::ShownRows(screen);
    ASSERT_GE(shown.size(), 25u);
    // The last 25 rows are the screen as it stood at the end; rows before them belong to earlier
    // states.
    const std::vector<std::string> last(shown.end() - 25, shown.end());
    // Rows count from 1 and the vector from 0. A row of 80 blanks shows that the diagnostic line
    // overwrites nothing.
    EXPECT_EQ(last[row - 1], std::string(80, ' ')) << "row " << row;
    if (c.cleared) {
      // Clearing sends the cursor to the top row and removes the message, which can then be found
      // only among the earlier states of the screen.
      EXPECT_EQ(row, 1u);
      EXPECT_TRUE(testing::EverShown(screen, c.message));
    } else {
      // The message stays on the row above.
      ASSERT_GE(row, 2u);
      // The check above keeps row - 2 from wrapping around below zero.
      EXPECT_NE(last[row - 2].find(c.message), std::string::npos) << last[row - 2];
    }
  }
}

}  // namespace
}  // namespace kelbry
