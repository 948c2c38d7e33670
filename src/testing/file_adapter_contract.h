// What every FileAdapter must tell and do, whatever system it speaks for:
// one typed suite, instantiated beside each adapter over a Tree that makes
// entries from outside the adapter, as a sysop or another program would.
// A Tree gives adapter(), File, SecondName, Directory, Link (where
// kLinks), Contents, RemoveEntry and Names, all by DOS names relative to
// the current directory; kHoldsIdentity where Pin holds a file open.
#ifndef KELBRY_TESTING_FILE_ADAPTER_CONTRACT_H_
#define KELBRY_TESTING_FILE_ADAPTER_CONTRACT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ios>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/commit.h"
#include "host/dos_names.h"
#include "platform/dos/dos_error.h"
#include "platform/file_adapter.h"
#include "platform/stop_signal.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace kelbry::testing {

// A real directory tree, the current directory while it lasts, for an
// adapter of the system the tests run on.
template <typename Adapter, bool kFollowsLinks, bool kPinHolds>
class DiskTree {
 public:
  static constexpr bool kLinks = kFollowsLinks;
  static constexpr bool kHoldsIdentity = kPinHolds;

  DiskTree() : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(temp_.path());
  }
  DiskTree(const DiskTree&) = delete;
  DiskTree& operator=(const DiskTree&) = delete;
  ~DiskTree() { std::filesystem::current_path(saved_); }

  Adapter& adapter() { return adapter_; }
  void File(std::string_view name, const std::string& contents) {
    WriteFile(Path(name), contents);
  }
  void SecondName(std::string_view name, std::string_view of) {
    std::filesystem::create_hard_link(Path(of), Path(name));
  }
  void Directory(std::string_view name) { std::filesystem::create_directories(Path(name)); }
  void Link(std::string_view name, std::string_view target) {
    std::filesystem::create_symlink(Path(target).filename(), Path(name));
  }
  std::string Contents(std::string_view name) const { return ReadFile(Path(name)); }
  void RemoveEntry(std::string_view name) { std::filesystem::remove(Path(name)); }
  std::set<std::string> Names(std::string_view dir) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(dir))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path Path(std::string_view name) const {
    std::string path(name);
    std::ranges::replace(path, '\\', '/');
    return temp_.path() / path;
  }

  TempDir temp_;
  std::filesystem::path saved_;
  Adapter adapter_;
};

template <typename Tree>
class FileAdapterContract : public ::testing::Test {
 protected:
  FileAdapter& adapter() { return tree_.adapter(); }

  Where At(std::string_view name) {
    Where where;
    Why why;
    EXPECT_EQ(DosNames(adapter()).Resolve(name, true, where, why), dos::kOk)
        << name << ": " << why.reason;
    return where;
  }
  EntryLook LookAt(std::string_view name, bool follow = false) {
    EntryLook look;
    Why why;
    EXPECT_EQ(adapter().Look(At(name), follow, dos::IoOp::kOpen, look, why), dos::kOk)
        << name << ": " << why.reason;
    return look;
  }

  // The directory `name` is in, held, and the entry's name there.
  std::unique_ptr<DirHandle> DirOf(std::string_view name, std::string& entry_name) {
    std::unique_ptr<DirHandle> dir;
    EntryId entry;
    Why why;
    EXPECT_EQ(adapter().OpenDirectoryOf(At(name), dir, entry, why), dos::kOk) << why.reason;
    entry_name = entry.name;
    return dir;
  }
  EntryLook LookIn(DirHandle& dir, std::string_view name) {
    EntryLook look;
    Why why;
    EXPECT_EQ(adapter().LookIn(dir, name, look, why), dos::kOk) << name << ": " << why.reason;
    return look;
  }

  // A replacement of `name` written with `text`, as the rules make it.
  std::unique_ptr<Replacing> Ready(std::string_view name, std::string_view text) {
    Where target;
    EntryLook old;
    std::vector<LinkHop> hops;
    Why why;
    EXPECT_EQ(adapter().Follow(At(name), target, old, hops, why), dos::kOk) << why.reason;
    auto r = std::make_unique<Replacing>();
    EntryId entry;
    EXPECT_EQ(adapter().OpenDirectoryOf(target, r->dir, entry, why), dos::kOk) << why.reason;
    if (!r->dir) return nullptr;
    r->dir_id = entry.dir;
    r->name = entry.name;
    r->path = target.path;
    r->old = LookIn(*r->dir, entry.name);
    std::unique_ptr<File> file;
    const Where told{target.path, std::string(name), true};
    EXPECT_EQ(MakeNewFile(adapter(), clock_, *r, told, file, why), dos::kOk) << why.reason;
    if (!file) return nullptr;
    EXPECT_EQ(file->Write(text), dos::kOk);
    EXPECT_EQ(file->Close(), dos::kOk);
    return r;
  }

  FakeClock clock_;
  Tree tree_;
};

TYPED_TEST_SUITE_P(FileAdapterContract);

// The names the system counts for a file, and one identity for them all;
// what kind each entry is; a missing one no failure.
TYPED_TEST_P(FileAdapterContract, EveryNameOfAFileIsCountedAndSharesItsIdentity) {
  this->tree_.File("NOTES.TXT", "notes");
  this->tree_.Directory("OUT");
  const EntryLook one = this->LookAt("NOTES.TXT");
  EXPECT_EQ(one.kind, EntryKind::kFile);
  EXPECT_EQ(one.names, 1u);

  this->tree_.SecondName("DELETE.ME", "NOTES.TXT");
  const EntryLook first = this->LookAt("NOTES.TXT");
  const EntryLook second = this->LookAt("DELETE.ME");
  EXPECT_EQ(first.names, 2u);
  EXPECT_EQ(second.names, 2u);
  EXPECT_EQ(second.kind, EntryKind::kFile);
  EXPECT_EQ(first.id, second.id);
  EXPECT_EQ(first.id, one.id);
  EXPECT_FALSE(second.leads_elsewhere);

  EXPECT_EQ(this->LookAt("OUT").kind, EntryKind::kDirectory);
  EXPECT_FALSE(this->LookAt("MISSING.TXT").exists());
  EXPECT_FALSE(this->LookAt("OUT\\MISSING.TXT").exists());
}

// Whose an entry is and the identity it holds, both of the entry itself
// (a link's own, never its target's); a missing entry has no owner.
TYPED_TEST_P(FileAdapterContract, AnOwnerIsToldOfTheEntryItself) {
  this->tree_.File("NOTES.TXT", "notes");
  this->tree_.SecondName("DELETE.ME", "NOTES.TXT");
  const auto owner_of = [this](std::string_view name, Owner& owner, FileId& id, Why& why) {
    return this->adapter().OwnerOf(this->At(name), owner, id, why);
  };
  Owner owner = Owner::kOther;
  FileId id;
  Why why;
  ASSERT_EQ(owner_of("DELETE.ME", owner, id, why), dos::kOk) << why.reason;
  EXPECT_NE(owner, Owner::kOther);
  EXPECT_EQ(id, this->LookAt("NOTES.TXT").id);
  if constexpr (TypeParam::kLinks) {
    this->tree_.Link("LOGON.MSG", "NOTES.TXT");
    ASSERT_EQ(owner_of("LOGON.MSG", owner, id, why), dos::kOk) << why.reason;
    EXPECT_EQ(id, this->LookAt("LOGON.MSG").id);
    EXPECT_NE(id, this->LookAt("NOTES.TXT").id);
  }
  why = {};
  EXPECT_NE(owner_of("MISSING.TXT", owner, id, why), dos::kOk);
  EXPECT_EQ(why.cause, Cause::kMissing);
}

// A file held for the run keeps its identity from every new file, even
// once its name is gone.
TYPED_TEST_P(FileAdapterContract, AnIdentityHeldIsGivenToNoNewFile) {
  if constexpr (!TypeParam::kHoldsIdentity) {
    GTEST_SKIP() << "this adapter's Pin holds no file open";
  } else {
    this->tree_.File("USER.LST", "records");
    std::unique_ptr<Hold> pin;
    FileId held;
    ASSERT_TRUE(this->adapter().Pin(this->At("USER.LST"), pin, held));
    EXPECT_EQ(held, this->LookAt("USER.LST").id);
    this->tree_.RemoveEntry("USER.LST");
    for (int n = 0; n < 20; ++n) {
      const std::string name = "NEW" + std::to_string(n) + ".LST";
      this->tree_.File(name, "new");
      EXPECT_NE(this->LookAt(name).id, held) << name;
    }
  }
}

// Links the adapter follows itself, each hop reported in order.
TYPED_TEST_P(FileAdapterContract, LinksAreFollowedHopByHop) {
  if constexpr (!TypeParam::kLinks) {
    GTEST_SKIP() << "the system follows links itself";
  } else {
    this->tree_.File("TARGET.TXT", "target");
    this->tree_.Link("MIDDLE", "TARGET.TXT");
    this->tree_.Link("FIRST", "MIDDLE");
    EXPECT_EQ(this->LookAt("FIRST").kind, EntryKind::kLink);
    Where target;
    EntryLook look;
    std::vector<LinkHop> hops;
    Why why;
    ASSERT_EQ(this->adapter().Follow(this->At("FIRST"), target, look, hops, why), dos::kOk);
    EXPECT_EQ(look.kind, EntryKind::kFile);
    EXPECT_EQ(look.id, this->LookAt("TARGET.TXT").id);
    EXPECT_EQ(hops.size(), 2u);
  }
}

// The rules' commit over the adapter: each replacement takes its entry's
// place, the file it replaces kept under any other name it has; nothing is
// left beside them.
TYPED_TEST_P(FileAdapterContract, AReplacementTakesThePlaceOfTheEntryAlone) {
  this->tree_.File("OUT\\LOGON.MSG", "old plain");
  this->tree_.File("OUT\\LOGON.CLR", "old colour");
  this->tree_.SecondName("OUT\\COPY.MSG", "OUT\\LOGON.MSG");
  const std::set<std::string> before = this->tree_.Names("OUT");

  std::unique_ptr<Replacing> plain = this->Ready("OUT\\LOGON.MSG", "new plain");
  std::unique_ptr<Replacing> colour = this->Ready("OUT\\LOGON.CLR", "new colour");
  ASSERT_TRUE(plain && colour);
  EXPECT_EQ(this->tree_.Contents("OUT\\LOGON.MSG"), "old plain");
  Replacing* const both[] = {plain.get(), colour.get()};
  const CommitOutcome outcome = CommitReplacements(this->adapter(), this->clock_, both);
  ReturnBeforePointOfNoReturn();
  EXPECT_EQ(outcome.pair, PairLeft::kNew);
  EXPECT_EQ(outcome.error, dos::kOk) << outcome.why.path << ": " << outcome.why.reason;
  EXPECT_EQ(this->tree_.Contents("OUT\\LOGON.MSG"), "new plain");
  EXPECT_EQ(this->tree_.Contents("OUT\\LOGON.CLR"), "new colour");
  EXPECT_EQ(this->tree_.Contents("OUT\\COPY.MSG"), "old plain");
  EXPECT_EQ(this->tree_.Names("OUT"), before);
}

// A new file is unnamed where the system has such files, else made under
// a name only where none is; either is held, synced and given a name.
TYPED_TEST_P(FileAdapterContract, ANewFileIsMadeOnlyWhereNoEntryIs) {
  this->tree_.File("OUT\\LOGON.MSG", "old");
  const std::set<std::string> before = this->tree_.Names("OUT");
  std::string entry;
  std::unique_ptr<DirHandle> dir = this->DirOf("OUT\\LOGON.MSG", entry);
  ASSERT_TRUE(dir);
  EXPECT_EQ(entry, "LOGON.MSG");
  const Where told = this->At("OUT\\LOGON.MSG");
  Why why;
  std::unique_ptr<NewFile> unnamed;
  std::unique_ptr<File> file;
  FileId id;
  const int error = this->adapter().CreateIn(*dir, {}, told, unnamed, file, id, why);
  if (error == dos::kOk) {
    EXPECT_EQ(this->tree_.Names("OUT"), before) << "an unnamed file shows no entry";
    EXPECT_EQ(file->Write("unnamed"), dos::kOk);
    EXPECT_EQ(file->Close(), dos::kOk);
    EXPECT_EQ(this->adapter().SyncFile(*unnamed, why), dos::kOk) << why.reason;
    EXPECT_NE(this->adapter().NameIn(*dir, *unnamed, "LOGON.MSG", why), dos::kOk);
    EXPECT_EQ(why.cause, Cause::kExists);
    ASSERT_EQ(this->adapter().NameIn(*dir, *unnamed, ".kelbry-1-1-a", why), dos::kOk);
    EXPECT_EQ(this->LookIn(*dir, ".kelbry-1-1-a").id, id);
    EXPECT_EQ(this->tree_.Contents("OUT\\.kelbry-1-1-a"), "unnamed");
  } else {
    EXPECT_EQ(why.cause, Cause::kUnsupported) << why.reason;
  }

  std::unique_ptr<NewFile> named;
  ASSERT_EQ(this->adapter().CreateIn(*dir, ".kelbry-1-2-a", told, named, file, id, why),
            dos::kOk)
      << why.reason;
  EXPECT_EQ(file->Write("named"), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(this->adapter().SyncFile(*named, why), dos::kOk) << why.reason;
  EXPECT_EQ(this->LookIn(*dir, ".kelbry-1-2-a").id, id);
  std::unique_ptr<NewFile> twin;
  std::unique_ptr<File> twin_file;
  FileId twin_id;
  EXPECT_NE(this->adapter().CreateIn(*dir, "LOGON.MSG", told, twin, twin_file, twin_id, why),
            dos::kOk);
  EXPECT_EQ(why.cause, Cause::kExists);
  EXPECT_EQ(this->tree_.Contents("OUT\\LOGON.MSG"), "old");
  EXPECT_EQ(this->tree_.Contents("OUT\\.kelbry-1-2-a"), "named");
  EXPECT_EQ(this->adapter().SyncDirectory(*dir, why), dos::kOk) << why.reason;
}

// Renames, swaps, a rename that keeps the old file and second names do
// what the system does, or are refused as not done there and change
// nothing; one on a missing entry says so.
TYPED_TEST_P(FileAdapterContract, EntriesMoveAsTheSystemMovesThemOrNotAtAll) {
  for (const char* name : {"A", "B", "C", "D"}) {
    this->tree_.File(std::string("OUT\\") + name, name);
  }
  std::string entry;
  std::unique_ptr<DirHandle> dir = this->DirOf("OUT\\A", entry);
  ASSERT_TRUE(dir);
  FileAdapter& adapter = this->adapter();
  const auto contents = [this](const char* name) {
    return this->tree_.Contents(std::string("OUT\\") + name);
  };
  Why why;
  if (adapter.SwapIn(*dir, "A", "B", why) == dos::kOk) {
    EXPECT_EQ(contents("A"), "B");
    EXPECT_EQ(contents("B"), "A");
    ASSERT_EQ(adapter.SwapIn(*dir, "A", "B", why), dos::kOk);
    EXPECT_NE(adapter.SwapIn(*dir, "A", "MISSING", why), dos::kOk);
    EXPECT_EQ(why.cause, Cause::kMissing);
  } else {
    EXPECT_EQ(why.cause, Cause::kUnsupported) << why.reason;
  }
  EXPECT_EQ(contents("A"), "A");
  EXPECT_EQ(contents("B"), "B");

  const EntryLook a = this->LookIn(*dir, "A");
  if (adapter.LinkIn(*dir, "A", "E", why) == dos::kOk) {
    const EntryLook e = this->LookIn(*dir, "E");
    EXPECT_EQ(e.id, a.id);
    EXPECT_EQ(e.names, 2u);
    EXPECT_NE(adapter.LinkIn(*dir, "A", "B", why), dos::kOk);
    EXPECT_EQ(why.cause, Cause::kExists);
    EXPECT_NE(adapter.LinkIn(*dir, "MISSING", "F", why), dos::kOk);
    EXPECT_EQ(why.cause, Cause::kMissing);
  } else {
    EXPECT_EQ(why.cause, Cause::kUnsupported) << why.reason;
    EXPECT_FALSE(this->LookIn(*dir, "E").exists());
  }
  EXPECT_EQ(contents("B"), "B");

  if (adapter.ReplaceKeepingIn(*dir, "C", "B", ".kelbry-1-3-a", why) == dos::kOk) {
    EXPECT_EQ(contents("B"), "C");
    EXPECT_EQ(this->tree_.Contents("OUT\\.kelbry-1-3-a"), "B");
    EXPECT_FALSE(this->LookIn(*dir, "C").exists());
  } else {
    EXPECT_EQ(why.cause, Cause::kUnsupported) << why.reason;
    EXPECT_EQ(contents("B"), "B");
    EXPECT_EQ(contents("C"), "C");
  }

  ASSERT_EQ(adapter.RenameIn(*dir, "D", "A", why), dos::kOk) << why.reason;
  EXPECT_EQ(contents("A"), "D");
  EXPECT_FALSE(this->LookIn(*dir, "D").exists());
  EXPECT_NE(adapter.RenameIn(*dir, "D", "A", why), dos::kOk);
  EXPECT_EQ(why.cause, Cause::kMissing);
  EXPECT_FALSE(why.path.empty());
  EXPECT_EQ(contents("A"), "D");
}

// An entry is removed only while it holds the file named: one that holds
// another file since is left, and a missing one is told as missing.
TYPED_TEST_P(FileAdapterContract, ARemovalIsOfTheFileLookedAtAlone) {
  this->tree_.File("OUT\\LOGON.MSG", "looked at");
  this->tree_.File("OUT\\OTHER", "other");
  std::string entry;
  std::unique_ptr<DirHandle> dir = this->DirOf("OUT\\LOGON.MSG", entry);
  ASSERT_TRUE(dir);
  const FileId looked = this->LookIn(*dir, "LOGON.MSG").id;
  const FileId other = this->LookIn(*dir, "OTHER").id;
  // Another file under the name since the look.
  this->tree_.RemoveEntry("OUT\\LOGON.MSG");
  this->tree_.SecondName("OUT\\LOGON.MSG", "OUT\\OTHER");
  Why why;
  EXPECT_NE(this->adapter().RemoveIn(*dir, "LOGON.MSG", looked, why), dos::kOk);
  EXPECT_EQ(why.cause, Cause::kOtherFile);
  EXPECT_EQ(this->tree_.Contents("OUT\\LOGON.MSG"), "other");
  ASSERT_EQ(this->adapter().RemoveIn(*dir, "LOGON.MSG", other, why), dos::kOk) << why.reason;
  EXPECT_FALSE(this->LookIn(*dir, "LOGON.MSG").exists());
  EXPECT_EQ(this->tree_.Contents("OUT\\OTHER"), "other");
  EXPECT_NE(this->adapter().RemoveIn(*dir, "LOGON.MSG", other, why), dos::kOk);
  EXPECT_EQ(why.cause, Cause::kMissing);
}

// A file locked through one hold is refused to another until let go.
TYPED_TEST_P(FileAdapterContract, ALockKeepsEveryOtherHoldOut) {
  const Where where = this->At("DELETE.ME");
  std::unique_ptr<Hold> ours;
  std::unique_ptr<Hold> theirs;
  EntryLook look;
  Why why;
  ASSERT_EQ(this->adapter().OpenToHold(where, ours, look, why), dos::kOk) << why.reason;
  EXPECT_EQ(look.kind, EntryKind::kFile);
  EXPECT_EQ(look.names, 1u);
  // Made for the run's user alone: nobody else may open it to lock it.
  EXPECT_NE(look.owner, Owner::kOther);
  EXPECT_EQ(look.permissions & 0077, 0u) << std::oct << look.permissions;
  ASSERT_EQ(this->adapter().LockAgainstOtherRuns(where, *ours, false, why), dos::kOk);
  ASSERT_EQ(this->adapter().OpenToHold(where, theirs, look, why), dos::kOk) << why.reason;
  EXPECT_EQ(this->adapter().LockAgainstOtherRuns(where, *theirs, false, why),
            dos::kSharingViolation);
  EXPECT_EQ(why.refusal, Refusal::kHeldByAnotherRun);
  ours.reset();
  EXPECT_EQ(this->adapter().LockAgainstOtherRuns(where, *theirs, false, why), dos::kOk)
      << why.reason;
}

// A lock test is refused while another hold locks the file, and takes
// nothing: the hold's own lock is given once the other lets go. A link is
// looked at itself, never the file it leads to.
TYPED_TEST_P(FileAdapterContract, ALockTestIsRefusedWhileAnotherHoldLocks) {
  this->tree_.File("DELETE.ME", "scratch");
  const Where where = this->At("DELETE.ME");
  const auto test = [&](const Where& at, EntryLook& opened) {
    bool refused = true;
    Why why;
    const int error = this->adapter().TestLock(at, opened, refused, why);
    EXPECT_TRUE(error == dos::kOk || !refused);
    return error == dos::kOk && refused;
  };
  EntryLook opened;
  EXPECT_FALSE(test(where, opened));
  EXPECT_EQ(opened.kind, EntryKind::kFile);
  EXPECT_EQ(opened.id, this->LookAt("DELETE.ME").id);

  std::unique_ptr<Hold> theirs;
  EntryLook look;
  Why why;
  ASSERT_EQ(this->adapter().OpenToHold(where, theirs, look, why), dos::kOk) << why.reason;
  ASSERT_EQ(this->adapter().LockAgainstOtherRuns(where, *theirs, false, why), dos::kOk);
  EXPECT_TRUE(test(where, opened));
  EXPECT_EQ(opened.id, look.id);
  if constexpr (TypeParam::kLinks) {
    this->tree_.Link("LINK", "DELETE.ME");
    EntryLook link;
    EXPECT_FALSE(test(this->At("LINK"), link));
    EXPECT_NE(link.id, look.id);
  }
  theirs.reset();
  std::unique_ptr<Hold> ours;
  ASSERT_EQ(this->adapter().OpenToHold(where, ours, look, why), dos::kOk) << why.reason;
  EXPECT_FALSE(test(where, opened));
  EXPECT_EQ(this->adapter().LockAgainstOtherRuns(where, *ours, false, why), dos::kOk)
      << why.reason;
}

// Where the rules resolve names: a held directory's entries listed as the
// system spells them, each looked at through its handle without following
// it, and one entered through it, a link once opened itself.
TYPED_TEST_P(FileAdapterContract, AHeldDirectoryIsListedAndEnteredThroughItsHandle) {
  if (this->adapter().MatchesCaseItself()) {
    GTEST_SKIP() << "the system matches case itself";
  } else {
    FileAdapter& adapter = this->adapter();
    this->tree_.Directory("BBS\\Users");
    this->tree_.Directory("BBS\\OUT");
    this->tree_.File("BBS\\Users\\user.lst", "records");
    if constexpr (TypeParam::kLinks) this->tree_.Link("BBS\\LINKED", "BBS\\Users");
    std::unique_ptr<Hold> cwd;
    std::unique_ptr<Hold> bbs;
    EntryLook entry;
    FileId reached;
    Why why;
    ASSERT_EQ(adapter.OpenStart(false, cwd, why), dos::kOk) << why.reason;
    ASSERT_EQ(adapter.OpenDirectory(*cwd, "BBS", bbs, entry, reached, why), dos::kOk)
        << why.reason;
    EXPECT_EQ(entry.kind, EntryKind::kDirectory);
    EXPECT_EQ(entry.id, reached);
    EXPECT_EQ(entry.id, this->LookAt("BBS").id);
    std::set<std::string> names;
    ASSERT_EQ(adapter.ListDirectory(*bbs, [&names](std::string_view name) {
      names.emplace(name);
    }, why), dos::kOk);
    std::set<std::string> expected{"OUT", "Users"};
    if constexpr (TypeParam::kLinks) expected.insert("LINKED");
    EXPECT_EQ(names, expected);

    EntryLook users;
    ASSERT_EQ(adapter.LookIn(*bbs, "Users", users, why), dos::kOk) << why.reason;
    EXPECT_EQ(users.kind, EntryKind::kDirectory);
    EXPECT_EQ(users.id, this->LookAt("BBS\\Users").id);
    EntryLook none;
    ASSERT_EQ(adapter.LookIn(*bbs, "NONE.TXT", none, why), dos::kOk);
    EXPECT_FALSE(none.exists());
    std::unique_ptr<Hold> in_users;
    ASSERT_EQ(adapter.OpenDirectory(*bbs, "Users", in_users, entry, reached, why), dos::kOk);
    EXPECT_EQ(reached, users.id);
    EntryLook file;
    ASSERT_EQ(adapter.LookIn(*in_users, "user.lst", file, why), dos::kOk);
    EXPECT_EQ(file.kind, EntryKind::kFile);
    std::unique_ptr<Hold> not_dir;
    EXPECT_NE(adapter.OpenDirectory(*in_users, "user.lst", not_dir, entry, reached, why),
              dos::kOk);
    if constexpr (TypeParam::kLinks) {
      EntryLook link;
      ASSERT_EQ(adapter.LookIn(*bbs, "LINKED", link, why), dos::kOk);
      EXPECT_EQ(link.kind, EntryKind::kLink);
      std::unique_ptr<Hold> through;
      ASSERT_EQ(adapter.OpenDirectory(*bbs, "LINKED", through, entry, reached, why), dos::kOk)
          << why.reason;
      EXPECT_EQ(entry.kind, EntryKind::kLink);
      EXPECT_EQ(entry.id, link.id);
      EXPECT_EQ(reached, users.id);
    }
  }
}

// Every entry of a directory, as it is spelled, the temporary form too.
TYPED_TEST_P(FileAdapterContract, ADirectoryListsEveryEntry) {
  this->tree_.File("OUT\\LOGON.MSG", "plain");
  this->tree_.File("OUT\\.kelbry-1-2-ab", "left");
  this->tree_.Directory("OUT\\OLD");
  std::vector<Where> entries;
  this->adapter().EntriesBeside(this->At("OUT\\LOGON.MSG"), entries);
  std::set<std::string> names;
  for (const Where& entry : entries) names.insert(entry.name);
  EXPECT_EQ(names, (std::set<std::string>{".kelbry-1-2-ab", "LOGON.MSG", "OLD"}));
}

REGISTER_TYPED_TEST_SUITE_P(FileAdapterContract,
                            EveryNameOfAFileIsCountedAndSharesItsIdentity,
                            AnIdentityHeldIsGivenToNoNewFile, LinksAreFollowedHopByHop,
                            AReplacementTakesThePlaceOfTheEntryAlone,
                            ANewFileIsMadeOnlyWhereNoEntryIs,
                            EntriesMoveAsTheSystemMovesThemOrNotAtAll,
                            ARemovalIsOfTheFileLookedAtAlone, ALockKeepsEveryOtherHoldOut,
                            ALockTestIsRefusedWhileAnotherHoldLocks,
                            AHeldDirectoryIsListedAndEnteredThroughItsHandle,
                            ADirectoryListsEveryEntry, AnOwnerIsToldOfTheEntryItself);

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_FILE_ADAPTER_CONTRACT_H_
