#include "host/dos_names.h"
#include "host/changed_during_the_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "testing/memory_files.h"

namespace kelbry {
namespace {

// The rules' walk of DOS names over the double's listings, as on a system
// that keeps the case of names.
class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.files().lists_directories = true;
    fs_.SetFile("BBS\\USERS\\user.lst", "records");
    fs_.SetFile("BBS\\USERS\\caf\x82.txt", "accented");
  }

  MemoryFileSystem fs_;
  DosNames names_{fs_.files()};
};

TEST_F(DosNamesTest, EntriesAreChosenAsDosFoldsTheirNames) {
  struct Case {
    std::string name;
    bool creating;
    int error;
    std::string path_or_reason;
  };
  const Case cases[] = {
      {"BBS\\USERS\\USER.LST", false, dos::kOk, "BBS/USERS/user.lst"},
      // The directories as first found, for every name after.
      {"bbs/users//User.Lst", false, dos::kOk, "BBS/USERS/user.lst"},
      {"BBS\\USERS\\CAFE.TXT", false, dos::kOk, "BBS/USERS/caf\x82.txt"},  // \x82 is an E
      {"BBS\\USERS\\CAF\x90.TXT", false, dos::kFileNotFound, "no such file"},  // \x90 is not
      {"BBS\\USERS\\NEW.TXT", true, dos::kOk, "BBS/USERS/NEW.TXT"},
      {"BBS\\USERS\\", false, dos::kOk, "BBS/USERS/"},
      {"BBS\\NONE\\USER.LST", true, dos::kPathNotFound, "no such directory"},
      {"BBS\\USERS\\USER.LST\\X", true, dos::kPathNotFound, "no such directory"},
      {"", false, dos::kFileNotFound, "empty name"},
  };
  for (const Case& c : cases) {
    Where where;
    Why why;
    EXPECT_EQ(names_.Resolve(c.name, c.creating, where, why), c.error) << c.name;
    EXPECT_EQ(c.error == dos::kOk ? where.path : why.reason, c.path_or_reason) << c.name;
  }
}

// A directory's entry that is another once opened than when it was looked
// at has changed under the run; looked at again later, it is taken.
TEST_F(DosNamesTest, AnEntryOpenedIsTheOneLookedAt) {
  fs_.files().changed_on_open.insert(MemoryFiles::Key("BBS\\USERS"));
  Where where;
  Why why;
  EXPECT_EQ(names_.Resolve("BBS\\USERS\\USER.LST", false, where, why), dos::kPathNotFound);
  EXPECT_EQ(why.reason, kChangedDuringTheRun);
  EXPECT_EQ(why.path, "BBS/USERS");
  fs_.files().changed_on_open.clear();
  EXPECT_EQ(names_.Resolve("BBS\\USERS\\USER.LST", false, where, why), dos::kOk);
  EXPECT_EQ(where.path, "BBS/USERS/user.lst");
}

}  // namespace
}  // namespace kelbry
