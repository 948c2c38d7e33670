/*
 * Checks the refusal table and the host file name match as plain functions, with no adapter and no
 * marked files. The first test feeds flags straight into RefusedFor; the second tries names under
 * both name forms.
 */
#include "host/host_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace kelbry {
namespace {

// The table alone: what each intent refuses, and which refusal is told
// first where several apply.
TEST(HostGuardTest, EachIntentRefusesWhatTheTableSays) {
  struct Case {
    Intent intent;
    HostFacts facts;
    std::string words;
  };
  const HostFacts none;
  // Filled by position, so a field added to HostFacts or moved there changes what this sets.
  const HostFacts all{true, true, true, true};
  // Empty words mark flags that have no row for that intent, such as `held` for kRemove. The
  // kReplace cases drop the winning flag step by step to show which row comes next.
  const Case cases[] = {
      {Intent::kWrite, {.host_file = true}, "one of the host's files, never written"},
      {Intent::kWrite, {.host_entry = true, .held = true, .host_file_name = true}, ""},
      {Intent::kCreate, {.host_file = true}, "one of the host's files, never written"},
      {Intent::kCreate, {.host_entry = true}, "one of the host's names, never created"},
      {Intent::kCreate, {.held = true, .host_file_name = true}, ""},
      {Intent::kRemove, {.host_file = true}, "one of the host's files, never removed"},
      {Intent::kRemove, {.host_entry = true}, "one of the host's files, never removed"},
      {Intent::kRemove, {.held = true}, ""},
      {Intent::kTakeAway, {.host_entry = true}, "leads to one of the host's files, never replaced"},
      {Intent::kTakeAway, {.host_file = true, .held = true}, ""},
      {Intent::kReplace, all, "one of the host's files, never written"},
      {Intent::kReplace, {.host_entry = true, .held = true}, "the run's own scratch file"},
      {Intent::kReplace, {.host_entry = true, .host_file_name = true},
       "one of the host's names, never replaced"},
      {Intent::kReplace, {.host_file_name = true},
       "has the name of one of the host's files, never replaced"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefusedFor(c.intent, c.facts), c.words) << static_cast<int>(c.intent) << " " << c.words;
    // Without any flag set, no intent may be refused.
    EXPECT_EQ(RefusedFor(c.intent, none), "") << static_cast<int>(c.intent);
  }
}

TEST(HostGuardTest, HostFileNamesAreKnownInAnyCase) {
  // As DOS folds: a û is a U, on every system's spelling of it.
  for (const char* name : {"STATUS.DAT", "status.dat", "Kelbry.Cfg", "user.lst", "\x96SER.LST"}) {
    EXPECT_TRUE(HasHostFileName(name, NameForm::kDosBytes)) << name;
  }
  EXPECT_TRUE(HasHostFileName("\xc3\xbbser.lst", NameForm::kUtf8Glyphs));
  // Near misses: one character short, one too long, a name not in the list, an empty one, and a
  // first byte that does not fold to U.
  for (const char* name : {"STATUS.DA", "USER.LST2", "LOGON.MSG", "", "\x81SER.LST"}) {
    EXPECT_FALSE(HasHostFileName(name, NameForm::kDosBytes)) << name;
  }
  // The byte that matched as U under kDosBytes is no complete UTF-8 character, so the same name
  // must fail here.
  EXPECT_FALSE(HasHostFileName("\x96SER.LST", NameForm::kUtf8Glyphs));
}

}  // namespace
}  // namespace kelbry
