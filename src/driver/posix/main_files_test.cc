// The real program against names, links and file kinds that would make it
// write where it must not, or hang: on a real directory tree, each case
// checked for what it shows, what it leaves and what it never touches.
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/file_state.h"
#include "testing/posix/append_only.h"
#include "testing/posix/process.h"
#include "testing/posix/unprivileged.h"
#include "testing/temp_dir.h"

namespace kelbry {
namespace {

using testing::FileState;
using testing::ReadFile;
using testing::User;
using testing::UserFile;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kOldPlain = "OLD PLAIN LISTING\r\n";
const std::string kOldColour = "OLD COLOUR LISTING\r\n";

// A board: the host's directory with both user directories and the
// listings of an earlier run, a working directory with KELBRY.CFG, and a
// directory beside them that the run has no business in.
struct Tree {
  testing::TempDir temp;
  fs::path bbs = temp.path() / "bbs";
  fs::path users = bbs / "users";
  fs::path fallback = bbs / "fallback";
  fs::path out = bbs / "out";
  fs::path work = temp.path() / "work";
  fs::path elsewhere = temp.path() / "elsewhere";
  testing::BoardStatus status;
  std::string config = "LOG_DAYS 2\r\n";
  int held_fd = -1;

  Tree() {
    status.output_dir = out.string() + "/";
    status.user_dir = users.string() + "/";
    status.fallback_user_dir = fallback.string() + "/";
    WriteStatus();
    WriteFile(users / "USER.LST", UserFile({User(1, "JOHN SMITH", 2026, 12, 21)}));
    WriteFile(fallback / "USER.LST", UserFile({User(1, "FALL BACK", 2026, 12, 21)}));
    WriteFile(work / "KELBRY.CFG", config);
    WriteFile(out / "LOGON.MSG", kOldPlain);
    WriteFile(out / "LOGON.CLR", kOldColour);
    WriteFile(elsewhere / "other.txt", "not the board's\r\n");
  }
  ~Tree() {
    if (held_fd >= 0) close(held_fd);
  }
  void WriteStatus() { WriteFile(bbs / "STATUS.DAT", testing::StatusFile(status)); }
  void WriteConfig(const std::string& text) { WriteFile(work / "KELBRY.CFG", text); }
  void WriteUsers(int count) {
    std::vector<UserRecord> records;
    for (int n = 1; n <= count; ++n) records.push_back(User(n, "SOMEBODY", 2026, 12, 21));
    WriteFile(users / "USER.LST", UserFile(records));
  }
  std::vector<fs::path> HostFiles() const {
    return {bbs / "STATUS.DAT", users / "USER.LST", fallback / "USER.LST", work / "KELBRY.CFG"};
  }
};

enum class Put { kSymlink, kHardLink, kFifo, kDevZero, kDirectory };

void PutAt(const fs::path& at, Put what, const fs::path& target = {}) {
  fs::remove(at);
  switch (what) {
    case Put::kSymlink: fs::create_symlink(target, at); break;
    case Put::kHardLink: fs::create_hard_link(target, at); break;
    case Put::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0666), 0) << at; break;
    case Put::kDevZero: fs::create_symlink("/dev/zero", at); break;
    case Put::kDirectory: fs::create_directory(at); break;
  }
}

// Every entry of the tree, links not followed, and the state of each
// regular file among them.
struct Snapshot {
  std::set<fs::path> entries;
  std::map<fs::path, FileState> files;
};

Snapshot Take(const fs::path& root) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    snapshot.entries.insert(entry.path());
    if (entry.is_regular_file() && !entry.is_symlink()) {
      snapshot.files[entry.path()] = testing::StateOf(entry.path());
    }
  }
  return snapshot;
}

struct Case {
  std::string label;
  std::function<void(Tree&)> setup;
  int exit_code;
  std::string message;  // a complete run when empty: new listings
  std::function<void(Tree&)> verify = nullptr;
};

std::string Glyph(unsigned char c) {
  // The blank and pictographs the log shows for control bytes.
  static const std::map<unsigned char, std::string> kGlyphs = {
      {0x00, " "}, {0x01, "\xE2\x98\xBA"}, {0x0A, "\xE2\x97\x99"}, {0x1F, "\xE2\x96\xBC"}};
  return kGlyphs.at(c);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const unsigned char controls[] = {0x00, 0x01, 0x0A, 0x1F};
  for (unsigned char c : controls) {
    const std::string byte(1, static_cast<char>(c));
    const std::string tag = " " + std::to_string(c);
    // Cut at the control byte, each name would be one of the host's files.
    cases.push_back({"control byte in OutputDir" + tag,
                     [byte](Tree& t) {
                       t.status.output_dir = (t.users / "USER.LST").string() + byte;
                       t.WriteStatus();
                     },
                     1, "Unable to create LOGON.MSG!"});
    cases.push_back({"control byte in UserDir" + tag,
                     [byte](Tree& t) {
                       t.status.user_dir = (t.bbs / "STATUS.DAT").string() + byte;
                       t.WriteStatus();
                     },
                     1, "Unable to access USER.LST!"});
    cases.push_back({"control byte in UserDir, fallback allowed" + tag,
                     [byte](Tree& t) {
                       t.status.user_dir = (t.bbs / "STATUS.DAT").string() + byte;
                       t.status.use_fallback_user_dir = true;
                       t.WriteStatus();
                     },
                     0, "", [](Tree& t) {
                       EXPECT_NE(ReadFile(t.out / "LOGON.MSG").find("Fall Back #1"),
                                 std::string::npos);
                     }});
    cases.push_back({"control byte in FallbackUserDir" + tag,
                     [byte](Tree& t) {
                       t.status.user_dir = (t.bbs / "missing").string() + "/";
                       t.status.fallback_user_dir = (t.bbs / "STATUS.DAT").string() + byte;
                       t.status.use_fallback_user_dir = true;
                       t.WriteStatus();
                     },
                     1, "Unable to access USER.LST!"});
    // A line feed ends the configuration's line, so it never reaches the name.
    if (c == 0x0A) continue;
    cases.push_back({"control byte in OUTPUT_NAME" + tag,
                     [byte](Tree& t) { t.WriteConfig("OUTPUT_NAME LO" + byte + "GON\r\n"); }, 1,
                     "Unable to create LO" + Glyph(c) + "GON.MSG!"});
  }

  struct Written {
    std::string label;
    fs::path Tree::*dir;
    std::string name;
    std::string message;  // empty: replaced and the run completes
  };
  const Written written[] = {
      {"LOGON.MSG", &Tree::out, "LOGON.MSG", "Unable to create LOGON.MSG!"},
      {"LOGON.CLR", &Tree::out, "LOGON.CLR", "Unable to create LOGON.CLR!"},
      {"logon.clr", &Tree::out, "logon.clr", "Unable to create LOGON.CLR!"},
      {"DELETE.ME", &Tree::work, "DELETE.ME", ""},
      {"delete.me", &Tree::work, "delete.me", ""},
  };
  for (const Written& w : written) {
    for (std::size_t host = 0; host < 4; ++host) {
      for (Put kind : {Put::kSymlink, Put::kHardLink}) {
        const std::string label = w.label + (kind == Put::kSymlink ? " symlinked" : " hard-linked") +
                                  " to host file " + std::to_string(host);
        auto setup = [w, host, kind](Tree& t) {
          // A case variant stands in for the listing of the upper-case name.
          if (w.name == "logon.clr") fs::remove(t.out / "LOGON.CLR");
          PutAt(t.*(w.dir) / w.name, kind, t.HostFiles()[host]);
        };
        cases.push_back({label, setup, w.message.empty() ? 0 : 1, w.message});
      }
    }
  }

  // Each read name as a FIFO or /dev/zero (counted as missing) and as a
  // directory (DOS could not open one as a file), with the message each
  // ends with; none for a complete run.
  struct Read {
    std::string label;
    std::function<fs::path(Tree&)> at;
    bool fallback;
    std::string message;
    std::string directory_message;
  };
  const Read reads[] = {
      {"STATUS.DAT", [](Tree& t) { return t.bbs / "STATUS.DAT"; }, false,
       "Unable to access STATUS.DAT!", "Unable to read STATUS.DAT!"},
      {"KELBRY.CFG", [](Tree& t) { return t.work / "KELBRY.CFG"; }, false,
       "Unable to access KELBRY.CFG!", "Unable to read KELBRY.CFG!"},
      {"USER.LST", [](Tree& t) { return t.users / "USER.LST"; }, false,
       "Unable to access USER.LST!", "Unable to access USER.LST!"},
      {"USER.LST, fallback allowed", [](Tree& t) { return t.users / "USER.LST"; }, true, "", ""},
      {"LOGON.MSG", [](Tree& t) { return t.out / "LOGON.MSG"; }, false,
       "Unable to create LOGON.MSG!", "Unable to create LOGON.MSG!"},
      {"LOGON.CLR", [](Tree& t) { return t.out / "LOGON.CLR"; }, false,
       "Unable to create LOGON.CLR!", "Unable to create LOGON.CLR!"},
      {"DELETE.ME", [](Tree& t) { return t.work / "DELETE.ME"; }, false, "",
       "Unable to create DELETE.ME!"},
  };
  auto add_read = [&cases](const Read& r, Put kind, const std::string& what,
                           const std::string& message) {
    auto setup = [r, kind](Tree& t) {
      if (r.fallback) {
        t.status.use_fallback_user_dir = true;
        t.WriteStatus();
      }
      PutAt(r.at(t), kind);
    };
    cases.push_back({r.label + what, setup, message.empty() ? 0 : 1, message});
  };
  for (const Read& r : reads) {
    add_read(r, Put::kFifo, " is a FIFO", r.message);
    add_read(r, Put::kDevZero, " is /dev/zero", r.message);
    add_read(r, Put::kDirectory, " is a directory", r.directory_message);
  }

  cases.push_back({"output directory missing",
                   [](Tree& t) {
                     t.status.output_dir = (t.bbs / "missing").string() + "/";
                     t.WriteStatus();
                   },
                   1, "Unable to create LOGON.MSG!"});

  // Sysops link bulletins into the host's display directory: followed.
  cases.push_back({"LOGON.MSG symlinked into another directory",
                   [](Tree& t) {
                     WriteFile(t.elsewhere / "board.msg", kOldPlain);
                     chmod((t.elsewhere / "board.msg").c_str(), 0640);
                     // Only root can give the file away; the check below asks
                     // for the owner only then.
                     if (geteuid() == 0 &&
                         chown((t.elsewhere / "board.msg").c_str(), 1234, 5678) != 0) {
                       ADD_FAILURE() << "chown";
                     }
                     PutAt(t.out / "LOGON.MSG", Put::kSymlink, "../../elsewhere/board.msg");
                   },
                   0, "", [](Tree& t) {
                     EXPECT_TRUE(fs::is_symlink(t.out / "LOGON.MSG"));
                     EXPECT_EQ(fs::read_symlink(t.out / "LOGON.MSG"), "../../elsewhere/board.msg");
                     struct stat st {};
                     ASSERT_EQ(stat((t.elsewhere / "board.msg").c_str(), &st), 0);
                     EXPECT_EQ(st.st_mode & 07777, 0640u);
                     if (geteuid() == 0) {
                       EXPECT_EQ(st.st_uid, 1234u);
                       EXPECT_EQ(st.st_gid, 5678u);
                     }
                   }});
  // Two listings in one file would leave the colour one alone, shown to
  // callers without colour.
  cases.push_back({"LOGON.CLR symlinked to LOGON.MSG",
                   [](Tree& t) { PutAt(t.out / "LOGON.CLR", Put::kSymlink, "LOGON.MSG"); }, 1,
                   "Unable to create LOGON.CLR!"});
  cases.push_back({"both listings symlinked to one file elsewhere",
                   [](Tree& t) {
                     WriteFile(t.elsewhere / "board.msg", kOldPlain);
                     PutAt(t.out / "LOGON.MSG", Put::kSymlink, t.elsewhere / "board.msg");
                     PutAt(t.out / "LOGON.CLR", Put::kSymlink, "../../elsewhere/board.msg");
                   },
                   1, "Unable to create LOGON.CLR!"});
  // The same with the file beside them, as a new sysop makes it (and as
  // the Windows build meets it under wine).
  cases.push_back({"both listings symlinked to BULLETIN beside them",
                   [](Tree& t) {
                     WriteFile(t.out / "BULLETIN", kOldPlain);
                     PutAt(t.out / "LOGON.MSG", Put::kSymlink, "BULLETIN");
                     PutAt(t.out / "LOGON.CLR", Put::kSymlink, "BULLETIN");
                   },
                   1, "Unable to create LOGON.CLR!"});
  // A rename breaks a hard link: the other name keeps the old listing.
  cases.push_back({"LOGON.MSG hard-linked to a file elsewhere",
                   [](Tree& t) {
                     PutAt(t.elsewhere / "copy.msg", Put::kHardLink, t.out / "LOGON.MSG");
                   },
                   0, "",
                   [](Tree& t) { EXPECT_EQ(ReadFile(t.elsewhere / "copy.msg"), kOldPlain); }});
  // The host reaching its own file through the names the run writes: the
  // entry stays, and so does the file.
  cases.push_back({"USER.LST is a link to DELETE.ME",
                   [](Tree& t) {
                     fs::rename(t.users / "USER.LST", t.work / "DELETE.ME");
                     PutAt(t.users / "USER.LST", Put::kSymlink, t.work / "DELETE.ME");
                   },
                   1, "Unable to create DELETE.ME!"});
  cases.push_back({"STATUS.DAT is a link to LOGON.MSG",
                   [](Tree& t) {
                     fs::rename(t.bbs / "STATUS.DAT", t.out / "LOGON.MSG");
                     PutAt(t.bbs / "STATUS.DAT", Put::kSymlink, "out/LOGON.MSG");
                   },
                   1, "Unable to create LOGON.MSG!"});
  // A hard link is a link too: the file it shares, not the host's but the
  // sysop's, is never written through it.
  cases.push_back({"DELETE.ME hard-linked to a file elsewhere",
                   [](Tree& t) {
                     PutAt(t.work / "DELETE.ME", Put::kHardLink, t.elsewhere / "other.txt");
                   },
                   0, ""});
  // As a sysop keeps notes beside the program.
  cases.push_back({"DELETE.ME a second name of notes.txt beside it",
                   [](Tree& t) {
                     WriteFile(t.work / "notes.txt", "the sysop's notes\r\n");
                     PutAt(t.work / "DELETE.ME", Put::kHardLink, t.work / "notes.txt");
                   },
                   0, "",
                   [](Tree& t) {
                     EXPECT_EQ(ReadFile(t.work / "notes.txt"), "the sysop's notes\r\n");
                   }});
  cases.push_back({"DELETE.ME hard-linked to LOGON.MSG, LOGON.CLR a directory",
                   [](Tree& t) {
                     PutAt(t.work / "DELETE.ME", Put::kHardLink, t.out / "LOGON.MSG");
                     PutAt(t.out / "LOGON.CLR", Put::kDirectory);
                   },
                   1, "Unable to create LOGON.CLR!"});
  // Another run holds its scratch file: nothing of it, or of the listings,
  // is touched.
  cases.push_back({"DELETE.ME held by another run",
                   [](Tree& t) {
                     WriteFile(t.work / "DELETE.ME", "ANOTHER RUN'S LINES\r\n");
                     chmod((t.work / "DELETE.ME").c_str(), 0600);  // as a run makes it
                     t.held_fd = open((t.work / "DELETE.ME").c_str(), O_RDONLY | O_CLOEXEC);
                     ASSERT_EQ(flock(t.held_fd, LOCK_EX), 0);
                   },
                   1, "Unable to create DELETE.ME!"});
  // A second name for it does not make it anybody's to take.
  cases.push_back({"DELETE.ME held by another run, with a second name",
                   [](Tree& t) {
                     WriteFile(t.work / "DELETE.ME", "ANOTHER RUN'S LINES\r\n");
                     chmod((t.work / "DELETE.ME").c_str(), 0600);
                     PutAt(t.elsewhere / "kept", Put::kHardLink, t.work / "DELETE.ME");
                     t.held_fd = open((t.work / "DELETE.ME").c_str(), O_RDONLY | O_CLOEXEC);
                     ASSERT_EQ(flock(t.held_fd, LOCK_EX), 0);
                   },
                   1, "Unable to create DELETE.ME!"});
  return cases;
}

TEST(MainFilesTest, NamesLinksAndFileKindsNeverReachTheHostsFiles) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    Tree tree;
    c.setup(tree);
    if (::testing::Test::HasFatalFailure()) return;
    const Snapshot before = Take(tree.temp.path());

    testing::ProcessOptions options;
    options.cwd = tree.work.string();
    options.timeout = std::chrono::seconds(10);
    const testing::ProcessResult run =
        testing::RunKelbry({tree.bbs.string()}, "2026-12-22", options);
    const bool complete = c.message.empty();

    EXPECT_FALSE(run.timed_out) << run.output;
    if (run.timed_out) continue;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    if (!complete) {
      EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    } else {
      EXPECT_NE(run.output.find("1 New User on this Day"), std::string::npos) << run.output;
    }

    const Snapshot after = Take(tree.temp.path());
    // Entries: only the listings may appear, only the scratch file go.
    const std::set<fs::path> may_appear = {tree.out / "LOGON.MSG", tree.out / "LOGON.CLR"};
    const std::set<fs::path> may_go = {tree.work / "DELETE.ME", tree.work / "delete.me"};
    for (const fs::path& entry : after.entries) {
      EXPECT_TRUE(before.entries.count(entry) || (complete && may_appear.count(entry)))
          << "created " << entry;
    }
    for (const fs::path& entry : before.entries) {
      EXPECT_TRUE(after.entries.count(entry) || may_go.count(entry)) << "removed " << entry;
    }
    // The scratch file is gone; what stays of that name is a directory
    // or another run's file, checked below.
    for (const fs::path& scratch : may_go) {
      const fs::file_status st = fs::symlink_status(scratch);
      EXPECT_TRUE(!fs::exists(st) || fs::is_directory(st) || before.files.count(scratch))
          << "left " << scratch;
    }

    // Files: every regular file as it was, but the listings of a complete
    // run, which are new.
    std::set<fs::path> replaced;
    if (complete) {
      for (const char* name : {"LOGON.MSG", "LOGON.CLR"}) {
        replaced.insert(fs::weakly_canonical(tree.out / name));
      }
      const std::string msg = ReadFile(tree.out / "LOGON.MSG");
      EXPECT_NE(msg.find("Listing Of New Users Within The Past 2 Days"), std::string::npos);
      EXPECT_TRUE(msg.ends_with("\xBC\r\n\r\n"));
      EXPECT_TRUE(ReadFile(tree.out / "LOGON.CLR").starts_with("\x1b[2J"));
      EXPECT_TRUE(ReadFile(tree.out / "LOGON.CLR").ends_with("\r\n\x10\r\n"));
    }
    for (const auto& [path, state] : before.files) {
      if (replaced.count(fs::weakly_canonical(path))) continue;
      auto now = after.files.find(path);
      if (now == after.files.end()) {
        // Only a link named as the scratch file may have gone.
        EXPECT_TRUE(may_go.count(path)) << "gone " << path;
        continue;
      }
      EXPECT_TRUE(now->second == state) << "changed " << path;
    }
    if (c.verify) c.verify(tree);
  }
}

// Another process that keeps changing the tree while runs go on: a name
// swapped from one thing to another, or a file saved anew as an editor
// saves it. Only system calls run in it, on names made before the fork.
class Changer {
 public:
  // Keeps putting each of `links` (symbolic links made beforehand) in
  // turn at `at`, atomically.
  static std::unique_ptr<Changer> Swapping(const fs::path& at, std::vector<fs::path> links) {
    const std::string spare = at.string() + ".next";
    std::vector<std::string> names;
    for (const fs::path& link : links) names.push_back(link.string());
    return std::make_unique<Changer>([at = at.string(), spare, names] {
      for (;;) {
        for (const std::string& link : names) {
          if (::link(link.c_str(), spare.c_str()) == 0) ::rename(spare.c_str(), at.c_str());
        }
      }
    });
  }
  // Keeps writing `file`'s bytes to a new file and renaming it over `file`.
  static std::unique_ptr<Changer> Resaving(std::vector<fs::path> files) {
    std::vector<std::pair<std::string, std::string>> saves;
    for (const fs::path& file : files) saves.emplace_back(file.string(), ReadFile(file));
    return std::make_unique<Changer>([saves] {
      for (;;) {
        for (const auto& [name, bytes] : saves) {
          const std::string spare = name + ".new";
          const int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd < 0) continue;
          const bool whole = ::write(fd, bytes.data(), bytes.size()) ==
                             static_cast<ssize_t>(bytes.size());
          ::close(fd);
          if (whole) ::rename(spare.c_str(), name.c_str());
        }
      }
    });
  }

  explicit Changer(const std::function<void()>& loop) : pid_(fork()) {
    if (pid_ == 0) {
      loop();
      _exit(0);
    }
  }
  ~Changer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Changer(const Changer&) = delete;
  Changer& operator=(const Changer&) = delete;

 private:
  pid_t pid_;
};

TEST(MainFilesTest, NamesChangedDuringTheRunNeverReachTheHostsFiles) {
  struct Race {
    std::string label;
    std::function<std::unique_ptr<Changer>(Tree&)> start;
    // The messages a run may end with; a complete run when empty.
    std::set<std::string> failures;
    bool may_complete;
  };
  const Race races[] = {
      // Between the look at the listing's target and the opening of its
      // directory, a directory on the way becomes the host's.
      {"a directory on the listing's way swapped to the user directory",
       [](Tree& t) {
         fs::create_directories(t.elsewhere / "empty");
         fs::create_symlink(t.elsewhere / "empty", t.elsewhere / "to-empty");
         fs::create_symlink(t.users, t.elsewhere / "to-users");
         PutAt(t.out / "LOGON.MSG", Put::kSymlink, t.elsewhere / "way" / "USER.LST");
         return Changer::Swapping(t.elsewhere / "way",
                                  {t.elsewhere / "to-empty", t.elsewhere / "to-users"});
       },
       {"Unable to create LOGON.MSG!"}, true},
      // A host file saved anew is a new file under the host's name: still
      // the host's.
      {"KELBRY.CFG saved anew while LOGON.MSG leads to it",
       [](Tree& t) {
         PutAt(t.out / "LOGON.MSG", Put::kSymlink, t.work / "KELBRY.CFG");
         return Changer::Resaving({t.work / "KELBRY.CFG"});
       },
       {"Unable to create LOGON.MSG!"}, false},
      // The number of a file gone is soon given to a new one: never to the
      // run's own scratch file or listing as if it were the host's.
      {"STATUS.DAT and KELBRY.CFG saved anew",
       [](Tree& t) { return Changer::Resaving({t.bbs / "STATUS.DAT", t.work / "KELBRY.CFG"}); },
       {}, true},
  };
  for (const Race& race : races) {
    SCOPED_TRACE(race.label);
    Tree tree;
    const std::string user_lst = ReadFile(tree.users / "USER.LST");
    const std::string config = ReadFile(tree.work / "KELBRY.CFG");
    struct stat users_before {};
    ASSERT_EQ(stat((tree.users / "USER.LST").c_str(), &users_before), 0);
    std::unique_ptr<Changer> changer = race.start(tree);
    std::map<std::string, int> ends;
    for (int run = 0; run < 30; ++run) {
      testing::ProcessOptions options;
      options.cwd = tree.work.string();
      options.timeout = std::chrono::seconds(10);
      const testing::ProcessResult result =
          testing::RunKelbry({tree.bbs.string()}, "2026-12-22", options);
      EXPECT_FALSE(result.timed_out) << result.output;
      std::string end = "complete";
      for (const std::string& message : {std::string("Unable to create LOGON.MSG!"),
                                         std::string("Unable to create DELETE.ME!")}) {
        if (result.output.find(message) != std::string::npos) end = message;
      }
      if (end == "complete" && result.exit_code != 0) end = "exit " + std::to_string(result.exit_code);
      ++ends[end];
      // The host's user file, the one a swapped way could reach, is the
      // same file with the same bytes, and nothing was put beside it.
      struct stat users_now {};
      ASSERT_EQ(stat((tree.users / "USER.LST").c_str(), &users_now), 0);
      const bool same = users_now.st_ino == users_before.st_ino &&
                        ReadFile(tree.users / "USER.LST") == user_lst &&
                        std::distance(fs::directory_iterator(tree.users),
                                      fs::directory_iterator()) == 1;
      EXPECT_TRUE(same) << "USER.LST replaced in run " << run << ", which ended " << end;
      if (!same) break;
    }
    changer.reset();
    EXPECT_EQ(ReadFile(tree.work / "KELBRY.CFG"), config);
    for (const auto& [end, count] : ends) {
      const bool expected = end == "complete" ? race.may_complete : race.failures.count(end) > 0;
      EXPECT_TRUE(expected) << count << " of 30 runs: " << end;
    }
  }
}

// Every entry of the tree whose name marks a listing not yet in place.
std::vector<fs::path> TemporaryListings(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().starts_with(".")) found.push_back(entry.path());
  }
  return found;
}

TEST(MainFilesTest, FailuresLeaveTheOldListingsAsTheyWere) {
  // The sizes of the listings a complete run writes, to fail between them.
  std::size_t plain_size = 0;
  {
    Tree tree;
    tree.WriteUsers(10);
    testing::ProcessOptions options;
    options.cwd = tree.work.string();
    options.timeout = std::chrono::seconds(10);
    ASSERT_EQ(testing::RunKelbry({tree.bbs.string()}, "2026-12-22", options).exit_code, 0);
    plain_size = fs::file_size(tree.out / "LOGON.MSG");
    ASSERT_GT(fs::file_size(tree.out / "LOGON.CLR"), plain_size + 100);
  }
  struct Failure {
    std::string label;
    rlim_t size_limit;
    std::string config;
    int exit_code;
    bool scratch_left;  // as a run-time error leaves it
    // Sets the failure up beyond the size limit and the settings, naming
    // the user to run as if not this one; the reason when it cannot be had.
    std::function<std::string(Tree&, std::optional<testing::Unprivileged>&)> setup = nullptr;
  };
  const Failure cases[] = {
      {"disk full in the scratch file", 100, "LOG_DAYS 2\r\n", 101, true},
      {"disk full in both listings", 400, "LOG_DAYS 2\r\n", 101, true},
      {"disk full in the colour listing only", plain_size + 50, "LOG_DAYS 2\r\n", 101, true},
      {"a bad setting", 0, "LOG_DAYS 0\r\n", 1, false},
      // The new colour listing cannot take the old one's place, found only
      // when the plain one could: both stay old.
      {"LOGON.CLR append-only", 0, "LOG_DAYS 2\r\n", 5, true,
       [](Tree& t, std::optional<testing::Unprivileged>&) -> std::string {
         return testing::SetAppendOnly(t.out / "LOGON.CLR", true);
       }},
      {"sticky output directory, LOGON.CLR another user's", 0, "LOG_DAYS 2\r\n", 5, true,
       [](Tree& t, std::optional<testing::Unprivileged>& as) -> std::string {
         // Run as one user, the colour listing another's, as a sticky
         // directory shared with the host's account would have them.
         if (geteuid() != 0) return "needs root to act as two other users";
         if (access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv";
         const uid_t run_as = 4242;
         chmod(t.temp.path().c_str(), 0755);
         if (chown(t.work.c_str(), run_as, run_as) != 0 ||
             chown((t.out / "LOGON.MSG").c_str(), run_as, run_as) != 0 ||
             chown((t.out / "LOGON.CLR").c_str(), run_as + 1, run_as + 1) != 0) {
           return "chown failed";
         }
         chmod((t.out / "LOGON.CLR").c_str(), 0666);
         chmod(t.out.c_str(), 01777);
         const std::string id = std::to_string(run_as);
         as = testing::Unprivileged{run_as, run_as, id, id, true};
         return "";
       }},
  };
  std::string not_run;
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    tree.WriteUsers(10);
    tree.WriteConfig(c.config);
    std::optional<testing::Unprivileged> as;
    if (c.setup) {
      const std::string reason = c.setup(tree, as);
      if (!reason.empty()) {
        not_run += (not_run.empty() ? "" : "; ") + c.label + ": " + reason;
        continue;
      }
    }
    testing::ProcessOptions options;
    options.cwd = tree.work.string();
    options.timeout = std::chrono::seconds(10);
    options.file_size_limit = c.size_limit;
    std::vector<std::string> argv = testing::KelbryCommand({tree.bbs.string()}, "2026-12-22",
                                                           100, options);
    if (as) {
      argv = testing::AsUnprivilegedFromCopy(*as, argv, tree.temp.path(),
                                             std::exchange(options.env, {}));
    }
    const testing::ProcessResult run = testing::RunProcess(argv, options);
    testing::SetAppendOnly(tree.out / "LOGON.CLR", false);  // so that the tree can go
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(ReadFile(tree.out / "LOGON.MSG"), kOldPlain);
    EXPECT_EQ(ReadFile(tree.out / "LOGON.CLR"), kOldColour);
    EXPECT_EQ(TemporaryListings(tree.temp.path()), std::vector<fs::path>{});
    EXPECT_EQ(fs::exists(tree.work / "DELETE.ME"), c.scratch_left);
  }
  if (!not_run.empty()) GTEST_SKIP() << "not run: " << not_run;
}

}  // namespace
}  // namespace kelbry
