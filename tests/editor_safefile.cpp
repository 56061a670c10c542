// The save paths under faults: every moment keeps a complete copy of the old
// or the new document, nothing is readable by others, owners stay, and the
// reported result is what the disk holds.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "editor/core/IniFiles.h"
#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/core/vellangfile.h"
#include "editor/core/vellockwait.h"
#include "editor/core/velsafecalls.h"
#include "editor/core/velsafefile.h"
#include "support/passchain.h"
#include "support/savers.h"

using testsupport::InChild;
using testsupport::Interrupt;
using testsupport::Nobody;
using testsupport::ReadAll;
using testsupport::RecorderHost;
using testsupport::ScratchDir;
using testsupport::WriteAll;
using velsafecalls::TStep;
using velsafecalls::TSysCall;
using velsafefile::TSafeWriter;
namespace hook = velsafecalls::testhook;
namespace copyhook = velcopies::testhook;
namespace waithook = vellockwait::testhook;
namespace g = velglobals;

namespace {

// A shorter wait for a lock, as long as it stands; the wait before after.
struct LockWait {
  explicit LockWait(int ms) : before(waithook::SetLockWait(ms)) {}
  ~LockWait() { waithook::SetLockWait(before); }
  int before;
};

// One whole save through the writer; Unflushed receives its note.
bool Save(const std::string& name, const std::string& bytes, std::string& reason,
          std::string* unflushed = nullptr) {
  TSafeWriter w;
  const bool ok = w.Open(name, reason) && w.Start(reason) &&
                  w.Write(bytes.data(), bytes.size(), reason) && w.Commit(reason);
  if (unflushed) *unflushed = w.Unflushed();
  return ok;
}

mode_t ModeOf(const std::string& name) {
  struct stat st {};
  stat(name.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> Matching(const ScratchDir& dir, const std::string& prefix,
                                  const std::string& suffix = "") {
  std::vector<std::string> out;
  for (const auto& n : dir.List())
    if (n.rfind(prefix, 0) == 0 && n.size() >= suffix.size() &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n);
  return out;
}

class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    hook::ClearFaults();
    hook::ForceNamedTemps(false);
    // Copies of in-place saves go here, never into the home folder.
    mkdir((dir / "state").c_str(), 0777);
    chmod((dir / "state").c_str(), 0777);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  }
  void TearDown() override {
    hook::ClearFaults();
    hook::OnCall(nullptr);
    hook::ForceNamedTemps(false);
    hook::ExclusiveLocksNeedWriteAccess(false);
  }
  // A document with a second hard link, so it is saved in place.
  std::string Linked(const std::string& old) {
    const std::string doc = dir / "doc";
    WriteAll(doc, old);
    link(doc.c_str(), (dir / "twin").c_str());
    return doc;
  }
  // The copies in-place saves keep in the state folder, whose names end in
  // Suffix: full paths, sorted.
  std::vector<std::string> Copies(const std::string& suffix = "") const {
    std::vector<std::string> out;
    const std::string state = dir / "state/quorvan";
    if (!std::filesystem::exists(state)) return out;
    for (const auto& e : std::filesystem::directory_iterator(state))
      if (e.path().string().ends_with(suffix)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  void DropCopies() const { std::filesystem::remove_all(dir / "state/quorvan"); }
  ScratchDir dir;
  std::string reason, unflushed;
};

// ---------------------------------------------------------------------------
// A save stopped at any system call.

TEST_F(SafeFile, AStopAtAnyStepLeavesTheOldOrTheNewDocumentAndOnlyCompleteCopies) {
  // Several blocks each way, so that the overwrite has a middle.
  const std::string oldDoc = testsupport::RandomText(200000, 1),
                    newDoc = testsupport::RandomText(300000, 2);
  struct Case {
    const char* name;
    bool linked, shut, named;
  } cases[] = {
      {"replaced", false, false, false},
      {"replaced through a named temporary file", false, false, true},
      {"hard link", true, false, false},
      {"hard link, named copies", true, false, true},
      {"folder the user may not write", false, true, false},
      {"folder the user may not write, named copies", false, true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir / ("f" + std::to_string(n++)), doc = folder + "/doc",
                      twin = folder + "/twin", state = dir / "state/quorvan";
    mkdir(folder.c_str(), 0755);
    const auto others = [&] {
      std::vector<std::string> out;
      for (const std::string& place : {folder, state}) {
        if (!std::filesystem::exists(place)) continue;
        for (const auto& e : std::filesystem::directory_iterator(place))
          if (e.path() != doc && e.path() != twin) out.push_back(e.path());
      }
      return out;
    };
    const auto reset = [&] {
      chmod(folder.c_str(), 0755);
      for (const std::string& o : others()) std::filesystem::remove(o);
      std::filesystem::remove_all(state);
      std::filesystem::remove(doc);
      WriteAll(doc, oldDoc);
      std::filesystem::remove(twin);
      if (c.linked) link(doc.c_str(), twin.c_str());
      if (getuid() == 0) {
        // The saver is nobody: its file, and its folder unless it is the shut one.
        chown(doc.c_str(), Nobody, Nobody);
        chown((dir / "state").c_str(), Nobody, Nobody);
        if (!c.shut) chown(folder.c_str(), Nobody, Nobody);
      }
      if (c.shut) chmod(folder.c_str(), 0555);
    };
    // A save as the saving user, killed at its Stop-th system call (never,
    // when Stop is 0): -1 when it was killed.
    const auto save = [&](int stop) {
      return InChild(true, [&] {
        hook::ForceNamedTemps(c.named);
        int calls = 0;
        hook::OnCall([&](TStep, TSysCall) {
          if (++calls == stop) raise(SIGKILL);
        });
        std::string r;
        return Save(doc, newDoc, r) ? 0 : 1;
      });
    };
    int mixed = 0, stop = 1;
    for (;; ++stop) {
      ASSERT_LT(stop, 1000);
      reset();
      const int rc = save(stop);
      if (rc == 0) break;  // the save ran past its last call
      ASSERT_EQ(rc, -1) << "stop " << stop;
      SCOPED_TRACE("stopped at call " + std::to_string(stop));
      const std::string now = ReadAll(doc);
      // Whatever bears a copy's name is complete; anything else is unfinished.
      int copies = 0;
      bool oldKept = false, newKept = false;
      for (const std::string& o : others()) {
        const std::string bytes = ReadAll(o);
        if (o.ends_with(".old")) {
          EXPECT_EQ(bytes, oldDoc) << o;
          oldKept = true;
          ++copies;
        } else if (o.ends_with(".new")) {
          EXPECT_EQ(bytes, newDoc) << o;
          newKept = true;
          ++copies;
        } else {
          EXPECT_TRUE(o.ends_with(".tmp")) << o;
        }
      }
      EXPECT_LE(copies, 2);
      if (now != oldDoc && now != newDoc) {
        ++mixed;
        EXPECT_TRUE(oldKept && newKept) << "a mixed file without its copies";
      }
      // The next save of the document finds the copies, removes what is
      // unfinished, and removes the copies only when the file held the new
      // bytes complete.
      const int found = InChild(true, [&] {
        hook::ForceNamedTemps(c.named);
        const int left = static_cast<int>(testsupport::FindLeftCopies(doc).size());
        std::string r;
        return Save(doc, "the next save", r) ? left : 100;
      });
      EXPECT_EQ(found, copies);
      EXPECT_EQ(ReadAll(doc), "the next save");
      EXPECT_EQ(others().size(), now == newDoc ? 0u : static_cast<std::size_t>(copies));
    }
    // The overwrite was stopped in its middle at least once.
    EXPECT_EQ(mixed > 0, c.linked || c.shut);
    std::cout << c.name << ": " << stop - 1 << " stops, " << mixed << " in the overwrite\n";
  }
}

// ---------------------------------------------------------------------------
// In place: system calls that fail.

TEST_F(SafeFile, InPlaceFailuresPutTheOldBytesBackExactly) {
  // The copies are named by a link where they were unnamed, by a rename where
  // they had temporary names.
  struct Case {
    TStep step;
    TSysCall call;
    int nth, error;
    bool saved;
    const char* reason;   // the system's reason
    bool copies = false;  // on the copies' side
  } cases[] = {
      // The copies' side: the reason names their folder, which may be on
      // another disk than the document.
      {TStep::WriteNewCopy, TSysCall::Write, 1, ENOSPC, false, "No space left on device", true},
      {TStep::FlushNewCopy, TSysCall::Fsync, 1, EIO, false, "Input/output error", true},
      {TStep::CopyOld, TSysCall::Write, 1, EDQUOT, false, "Disk quota exceeded", true},
      {TStep::FlushOldCopy, TSysCall::Fsync, 1, EIO, false, "Input/output error", true},
      {TStep::NameCopies, TSysCall::Link, 1, ENOSPC, false, "No space left on device", true},
      {TStep::NameCopies, TSysCall::Link, 2, EDQUOT, false, "Disk quota exceeded", true},
      {TStep::FlushCopyFolder, TSysCall::Fsync, 1, EIO, false, "Input/output error", true},
      // The document's side.
      {TStep::CopyOld, TSysCall::Read, 1, EIO, false, "Input/output error"},
      {TStep::Reserve, TSysCall::Fallocate, 1, ENOSPC, false, "No space left on device"},
      {TStep::Overwrite, TSysCall::Write, 1, EIO, false, "Input/output error"},
      {TStep::Overwrite, TSysCall::Write, 2, ENOSPC, false, "No space left on device"},
      {TStep::Overwrite, TSysCall::Read, 2, EIO, false, "Input/output error"},
      {TStep::Truncate, TSysCall::Ftruncate, 1, EIO, false, "Input/output error"},
      {TStep::Lock, TSysCall::Flock, 1, ENOLCK, false, "No locks available"},
      {TStep::Reserve, TSysCall::Fallocate, 1, EOPNOTSUPP, true, ""},
      {TStep::Lock, TSysCall::Flock, 1, EINTR, true, ""},
      {TStep::Overwrite, TSysCall::Write, 2, EINTR, true, ""},
      {TStep::Overwrite, TSysCall::Read, 1, EINTR, true, ""},
      {TStep::Truncate, TSysCall::Ftruncate, 1, EINTR, true, ""},
      {TStep::FlushDocument, TSysCall::Fsync, 1, EINTR, true, ""},
      // A read or write that moves part of its bytes goes on with the rest.
      {TStep::WriteNewCopy, TSysCall::Write, 1, hook::ShortCall, true, ""},
      {TStep::CopyOld, TSysCall::Read, 1, hook::ShortCall, true, ""},
      {TStep::CopyOld, TSysCall::Write, 1, hook::ShortCall, true, ""},
      {TStep::Overwrite, TSysCall::Read, 1, hook::ShortCall, true, ""},
      {TStep::Overwrite, TSysCall::Write, 2, hook::ShortCall, true, ""},
  };
  // Putting back must cut a longer new document and refill a shorter one.
  const std::string shortDoc = "the short document",
                    longDoc = testsupport::RandomText(150000, 3) + "end";
  for (const bool named : {false, true}) {
    hook::ForceNamedTemps(named);
    for (const auto& c : cases) {
      for (const auto& [oldDoc, newDoc] : {std::pair{shortDoc, longDoc}, {longDoc, shortDoc}}) {
        if (c.call == TSysCall::Read && newDoc.size() < 70000 && c.step == TStep::Overwrite)
          continue;  // one block: there is no second read
        if (c.call == TSysCall::Write && c.nth > 1 && newDoc.size() < 70000) continue;
        const TSysCall call = c.step == TStep::NameCopies && named ? TSysCall::Rename : c.call;
        SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + "step " +
                     std::to_string(static_cast<int>(c.step)) + ", " + std::to_string(c.nth) +
                     ". call, " + std::strerror(c.error) + ", new " +
                     std::to_string(newDoc.size()) + " bytes");
        const std::string doc = Linked(oldDoc);
        struct stat before, after;
        ASSERT_EQ(stat(doc.c_str(), &before), 0);
        hook::FailCall(c.step, call, c.error, c.nth);
        reason.clear();
        EXPECT_EQ(Save(doc, newDoc, reason, &unflushed), c.saved);
        hook::ClearFaults();
        EXPECT_TRUE(ReadAll(doc) == (c.saved ? newDoc : oldDoc)) << "the document is not whole";
        EXPECT_EQ(reason, c.copies ? "the folder of the document's copies, " +
                                         (dir / "state/quorvan") + ": " + c.reason
                                   : std::string(c.reason));
        EXPECT_EQ(unflushed, "");
        ASSERT_EQ(stat(doc.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state", "twin"})) << "no file left";
        EXPECT_EQ(Copies(), std::vector<std::string>{}) << "no copy left";
        std::filesystem::remove(dir / "twin");
      }
    }
  }
}

TEST_F(SafeFile, WhenTheOldBytesCannotBePutBackTheReasonNamesTheCopies) {
  // The overwrite fails, and so does a step of putting the old bytes back.
  struct Case {
    TStep step;
    TSysCall call;
  } cases[] = {{TStep::Restore, TSysCall::Write},
               {TStep::RestoreTruncate, TSysCall::Ftruncate},
               {TStep::RestoreFlush, TSysCall::Fsync}};
  const std::string newDoc = testsupport::RandomText(100000, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    const std::string doc = Linked("old bytes");
    hook::FailCall(TStep::Overwrite, TSysCall::Write, EIO, 2);
    hook::FailCall(c.step, c.call, EIO);
    EXPECT_FALSE(Save(doc, newDoc, reason));
    hook::ClearFaults();
    const auto olds = Copies(".old"), news = Copies(".new");
    ASSERT_EQ(olds.size(), 1u);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(ReadAll(olds[0]), "old bytes");
    EXPECT_TRUE(ReadAll(news[0]) == newDoc);
    EXPECT_EQ(reason,
              "Input/output error; the file could not be put back as it was (Input/output "
              "error): the old document is kept in " +
                  olds[0] + ", the new one in " + news[0]);
    EXPECT_EQ(ModeOf(olds[0]), 0600u);
    EXPECT_EQ(ModeOf(news[0]), 0600u);
    DropCopies();
    for (const auto& name : dir.List())
      if (name != "state") std::filesystem::remove(dir / name);
  }
}

TEST_F(SafeFile, InPlaceBytesThatCannotBeFlushedCountAsSavedAndKeepTheCopies) {
  const std::string doc = Linked("old bytes");
  hook::FailCall(TStep::FlushDocument, TSysCall::Fsync, EIO);
  EXPECT_TRUE(Save(doc, "new bytes", reason, &unflushed));
  hook::ClearFaults();
  EXPECT_EQ(ReadAll(doc), "new bytes");
  const auto olds = Copies(".old"), news = Copies(".new");
  ASSERT_EQ(olds.size(), 1u);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(ReadAll(olds[0]), "old bytes");
  EXPECT_EQ(unflushed, "Input/output error; copies are kept: the old document is kept in " +
                           olds[0] + ", the new one in " + news[0]);
}

TEST_F(SafeFile, ADocumentReplacedOrRemovedDuringAnInPlaceSaveIsNeverReportedSaved) {
  // Another program acts on the document's name while it is being saved:
  // "saved" only when the name is confirmed to hold the file written.
  const std::string sub = dir / "sub", doc = sub + "/doc", twin = dir / "twin",
                    theirs = dir / "theirs";
  struct Case {
    const char* name;
    TStep step;
    std::function<void()> act;
    const char* now;      // what the document's name then holds
    bool copies;          // the save had begun to write: both copies stay
    bool looked = false;  // the name could not be looked up: nothing is known of it
  } cases[] = {
      {"replaced as the overwrite begins", TStep::Overwrite,
       [&] { rename(theirs.c_str(), doc.c_str()); }, "their version", true},
      {"replaced before the last flush", TStep::FlushDocument,
       [&] { rename(theirs.c_str(), doc.c_str()); }, "their version", true},
      {"removed before the last flush", TStep::FlushDocument, [&] { unlink(doc.c_str()); }, "",
       true},
      {"replaced by a link that loops", TStep::FlushDocument,
       [&] {
         symlink("doc", (sub + "/lnk").c_str());
         rename((sub + "/lnk").c_str(), doc.c_str());
       },
       "", true},
      {"its folder replaced by a file", TStep::FlushDocument,
       [&] {
         rename(sub.c_str(), (dir / "away").c_str());
         WriteAll(sub, "a file");
       },
       "", true},
      {"its folder unsearchable when the name is checked", TStep::FlushDocument,
       [&] { hook::FailCall(TStep::CheckName, TSysCall::Stat, EACCES); }, "new bytes", true, true},
      // The whole cipher run lies between the check of the name and the
      // save's first write.
      {"replaced before the save begins to write", TStep::FindCopies,
       [&] { rename(theirs.c_str(), doc.c_str()); }, "their version", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mkdir(sub.c_str(), 0755);
    WriteAll(doc, "old bytes");
    link(doc.c_str(), twin.c_str());
    WriteAll(theirs, "their version");
    bool acted = false;
    hook::OnCall([&](TStep step, TSysCall) {
      if (step != c.step || acted) return;
      acted = true;
      c.act();
    });
    reason.clear();
    EXPECT_FALSE(Save(doc, "new bytes", reason));
    hook::OnCall(nullptr);
    EXPECT_TRUE(acted);
    EXPECT_EQ(ReadAll(doc), c.now);
    const auto olds = Copies(".old"), news = Copies(".new");
    if (c.copies) {
      EXPECT_EQ(ReadAll(twin), "new bytes") << "the file that was written";
      ASSERT_EQ(olds.size(), 1u);
      ASSERT_EQ(news.size(), 1u);
      EXPECT_EQ(ReadAll(news[0]), "new bytes");
      EXPECT_EQ(ReadAll(olds[0]), "old bytes");
      const std::string kept =
          "the old document is kept in " + olds[0] + ", the new one in " + news[0];
      EXPECT_EQ(reason, c.looked ? doc +
                                       " could not be looked up after the new bytes were written "
                                       "(Permission denied), so it is not known whether the name "
                                       "holds them; " +
                                       kept
                                 : "another program replaced or removed " + doc +
                                       " while it was being saved, so it does not hold the new "
                                       "bytes; " +
                                       kept);
    } else {
      EXPECT_EQ(ReadAll(twin), "old bytes");
      EXPECT_EQ(olds.size() + news.size(), 0u);
      EXPECT_EQ(reason, "the file was replaced while it was being saved");
    }
    DropCopies();
    for (const auto& name : dir.List())
      if (name != "state") std::filesystem::remove_all(dir / name);
  }
}

TEST_F(SafeFile, ALockAnotherProgramHoldsFailsAnInPlaceSaveAfterAShortWait) {
  const std::string doc = Linked("old bytes");
  const int held = open(doc.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const LockWait wait(200);
  EXPECT_FALSE(Save(doc, "new bytes", reason));
  EXPECT_EQ(reason, "the file is in use: another program holds a lock on it");
  EXPECT_EQ(ReadAll(doc), "old bytes");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state", "twin"}));
  // Through the job, the window keeps handling its events while it waits.
  g::ResetGlobals();
  const std::vector<std::uint16_t> rev{3, 2, 1, 0};
  velkeys::SetKey(velkeys::TKeyKind::CHR, rev.data(), rev.size());
  RecorderHost host;
  host.Only({psCHR});
  int tries = 0, eventsAtFirstTry = 0;
  hook::OnCall([&](TStep step, TSysCall call) {
    if (step == TStep::Lock && call == TSysCall::Flock && ++tries == 1)
      eventsAtFirstTry = host.Events;
  });
  TVelCryptJob job(host);
  EXPECT_FALSE(job.SaveFile(doc, "ABCD"));
  hook::OnCall(nullptr);
  ASSERT_GT(tries, 1);
  EXPECT_GE(host.Events, eventsAtFirstTry + tries - 1) << "once between tries";
  EXPECT_EQ(host.Messages, std::vector<std::string>{"Unable to open the in file: " + doc +
                                                    "\nthe file is in use: another program "
                                                    "holds a lock on it"});
  EXPECT_EQ(ReadAll(doc), "old bytes");
  // Released, the same save goes through.
  close(held);
  EXPECT_TRUE(Save(doc, "new bytes", reason)) << reason;
  EXPECT_EQ(ReadAll(dir / "twin"), "new bytes");
  g::ResetGlobals();
}

TEST_F(SafeFile, ALockLetGoDuringTheWaitIsTakenAndAFileThatKeepsChangingIsWaitedFor) {
  struct Case {
    const char* name;
    int wait;     // 0: the wait the program has by default
    int bound;    // the wait in all; 0: the default
    int release;  // the round of the wait in which the holder lets go
    bool touch;   // the holder changes the file in every round until then
    bool saved;
  } cases[] = {
      // Some 25 ticks of 20 ms: well inside the default wait.
      {"a holder that lets go within the default wait", 0, 0, 25, false, true},
      // 25 ticks are half a second at least: longer than the wait, but the
      // file never stands still that long.
      {"a holder that keeps changing the file", 300, 0, 25, true, true},
      // 1000 ticks are 20 s at least, far beyond the bound.
      {"a holder that keeps changing it beyond the bound", 60000, 300, 1000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = Linked("old bytes");
    int held = open(doc.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    std::optional<LockWait> wait;
    if (c.wait) wait.emplace(c.wait);
    const int bound = c.bound ? waithook::SetLockBound(c.bound) : 0;
    int rounds = 0;
    TSafeWriter w;
    w.SetWaiting([&] {
      ++rounds;
      if (c.touch && held >= 0) pwrite(held, "old bytes", 9, 0);
      if (rounds == c.release) {
        close(held);
        held = -1;
      }
      return true;
    });
    reason.clear();
    EXPECT_EQ(w.Open(doc, reason) && w.Start(reason) && w.Write("new bytes", 9, reason) &&
                  w.Commit(reason),
              c.saved)
        << reason;
    if (c.bound) waithook::SetLockBound(bound);
    if (c.saved) {
      EXPECT_EQ(rounds, c.release);
    } else {
      EXPECT_LT(rounds, c.release);
      EXPECT_EQ(reason, "the file is in use: another program holds a lock on it");
      EXPECT_EQ(Copies(), std::vector<std::string>{});
    }
    EXPECT_EQ(ReadAll(dir / "twin"), c.saved ? "new bytes" : "old bytes");
    if (held >= 0) close(held);
    std::filesystem::remove(dir / "twin");
  }
}

// Whoever holds the document's lock: a save or an open behind another save
// that is at work waits for it, even while the file stands still (the old
// bytes copied and flushed); an open never hands over a half-written file
// without a word, and no holder, a mere reader among them, keeps it from
// opening the file for good.
TEST_F(SafeFile, WaitsGoOnBehindASaveAtWorkAndEndPastAnyOtherHolder) {
  g::ResetGlobals();
  velkeys::SetKey(velkeys::TKeyKind::CHR, std::vector<std::uint16_t>{0}.data(), 1);
  const std::string oldDoc(200000, 'o'), newDoc(300000, 'n'),
      mix = std::string(65536, 'n') + std::string(200000 - 65536, 'o');
  struct Case {
    const char* name;
    TStep step;  // where the holding save is held up; None: a reader holds the lock
    TSysCall call;
    int nth;
    bool open;         // the waiter opens; else it saves "mine"
    int release;       // the waiter's round in which the holder goes on; 0: never
    int bound;         // the wait in all, when not the default
    std::string text;  // what the open hands over
    bool told;         // that another program held the lock while it read
  } cases[] = {
      {"an open behind a save in its overwrite", TStep::Overwrite, TSysCall::Write, 2, true, 5, 0,
       newDoc, false},
      // 40 rounds are 800 ms at least, four times the wait for a file that
      // stands still.
      {"an open behind a save flushing its old copy", TStep::FlushOldCopy, TSysCall::Fsync, 1, true,
       40, 0, newDoc, false},
      {"a save behind a save flushing its old copy", TStep::FlushOldCopy, TSysCall::Fsync, 1, false,
       40, 0, "", false},
      {"an open behind a save that never goes on", TStep::Overwrite, TSysCall::Write, 2, true, 0,
       400, mix, true},
      {"an open behind a reader's lock on a read-only descriptor", TStep::None, TSysCall::Read, 0,
       true, 0, 0, oldDoc, true},
  };
  const LockWait wait(200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropCopies();
    const std::string doc = Linked(oldDoc);
    int there[2], go[2];
    ASSERT_EQ(pipe(there), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = -1;
    int held = -1;
    if (c.step == TStep::None) {
      // What any user who may read the file can do.
      held = open(doc.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    } else {
      pid = fork();
      if (pid == 0) {
        alarm(60);
        int calls = 0;
        hook::OnCall([&](TStep step, TSysCall call) {
          if (step == c.step && call == c.call && ++calls == c.nth) {
            char b = 0;
            if (write(there[1], "x", 1) != 1 || read(go[0], &b, 1) != 1) _exit(3);
          }
        });
        std::string r;
        _exit(Save(doc, newDoc, r) ? 0 : 1);
      }
      char b = 0;
      ASSERT_EQ(read(there[0], &b, 1), 1);
    }
    bool released = false;
    const auto release = [&] {
      if (released) return;
      released = true;
      if (pid > 0) {
        EXPECT_EQ(write(go[1], "x", 1), 1);
      }
    };
    RecorderHost host;
    host.Only({psCHR});
    host.OnWait = [&] {
      if (host.WaitRounds == c.release) release();
    };
    const int bound = c.bound ? waithook::SetLockBound(c.bound) : 0;
    TVelCryptJob job(host);
    std::string text = "as it was";
    EXPECT_TRUE(c.open ? job.LoadFile(doc, text) : job.SaveFile(doc, "mine"));
    if (c.bound) waithook::SetLockBound(bound);
    EXPECT_EQ(released, c.release > 0) << "the holder went on only when the waiter let it";
    release();
    if (pid > 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (c.open) {
      EXPECT_TRUE(text == c.text) << "not what the file held: " << text.size() << " bytes";
      EXPECT_EQ(host.Messages,
                c.told ? std::vector<std::string>{"Another program held the lock of " + doc +
                                                  " while it was read: if that program was "
                                                  "saving it, the text may be incomplete. Open "
                                                  "it again once that program is done, before "
                                                  "you save it."}
                       : std::vector<std::string>{});
    } else {
      EXPECT_EQ(host.Messages, std::vector<std::string>{});
      EXPECT_EQ(ReadAll(doc), "mine");
    }
    EXPECT_EQ(host.WaitTexts,
              std::vector<std::string>{"Waiting for another program to let go of the file..."});
    EXPECT_EQ(host.WaitsOver, 1);
    if (held >= 0) close(held);
    for (const int fd : {there[0], there[1], go[0], go[1]}) close(fd);
    std::filesystem::remove(dir / "twin");
  }
  g::ResetGlobals();
}

// The user may stop any wait for a lock: the document stays as it was, the
// text in the editor too, and nothing is said.
TEST_F(SafeFile, AWaitTheUserStopsLeavesEverythingAsItWas) {
  g::ResetGlobals();
  velkeys::SetKey(velkeys::TKeyKind::CHR, std::vector<std::uint16_t>{0}.data(), 1);
  for (const bool opens : {false, true}) {
    SCOPED_TRACE(opens ? "an open" : "a save");
    const std::string doc = Linked("old bytes");
    const int held = open(doc.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    RecorderHost host;
    host.Only({psCHR});
    host.StopAtRound = 3;
    TVelCryptJob job(host);
    std::string text = "the editor's text";
    EXPECT_FALSE(opens ? job.LoadFile(doc, text) : job.SaveFile(doc, "new bytes"));
    EXPECT_EQ(host.WaitRounds, 0) << "told that the wait is over";
    EXPECT_EQ(host.WaitsOver, 1);
    EXPECT_EQ(host.Messages, std::vector<std::string>{});
    EXPECT_EQ(text, "the editor's text");
    EXPECT_EQ(ReadAll(doc), "old bytes");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state", "twin"}));
    EXPECT_EQ(Copies(), std::vector<std::string>{});
    close(held);
    std::filesystem::remove(dir / "twin");
  }
  g::ResetGlobals();
}

// A listing opens a copy, then asks for its lock: a running save may remove
// the copy in between, and a removed copy is not named.
TEST_F(SafeFile, ACopyRemovedWhileItIsListedIsNotNamed) {
  const std::string doc = Linked(std::string(200000, 'o'));
  Interrupt(doc);
  const auto copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  bool removed = false;
  hook::OnCall([&](TStep step, TSysCall call) {
    if (step != TStep::FindCopies || call != TSysCall::Flock || removed) return;
    removed = true;
    for (const auto& copy : copies) unlink(copy.c_str());
  });
  EXPECT_EQ(testsupport::FindLeftCopies(doc), std::vector<std::string>{});
  hook::OnCall(nullptr);
  EXPECT_TRUE(removed);
}

// Why no folder for the copies could be had names the folder of the step that
// failed: the user is to mend that one.
TEST_F(SafeFile, AStateFolderThatCannotBeHadNamesTheStepThatFailed) {
  const std::string home = dir / "home", xdg = dir / "xdg/state";
  mkdir(home.c_str(), 0555);  // the saver may not write it, as root's nobody or as the tester
  struct Case {
    const char* name;
    bool asNobody;                  // as nobody where the tests run as root, else as the tester
    std::function<void()> arrange;  // in the saving process
    std::string why;
  } cases[] = {
      // The first folder made is the first one missing on the way.
      {"a parent that cannot be made", false,
       [&] {
         setenv("XDG_STATE_HOME", xdg.c_str(), 1);
         hook::FailCall(TStep::StateFolder, TSysCall::Mkdir, EPERM);
       },
       dir / "xdg" + ": Operation not permitted"},
      {"a parent in a folder the user may not write", true,
       [&] {
         unsetenv("XDG_STATE_HOME");
         setenv("HOME", home.c_str(), 1);
       },
       home + "/.local: Permission denied"},
      // The tests' user made it; the saver is taken for another.
      {"another user's folder", false, [] { copyhook::SetUser(geteuid() + 1); },
       dir / "state/quorvan" + ": Operation not permitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mkdir((dir / "state/quorvan").c_str(), 0700);
    const std::string doc = Linked("old bytes");
    if (c.asNobody && getuid() == 0) {
      chown(doc.c_str(), Nobody, Nobody);
      chown(dir.Path().c_str(), Nobody, Nobody);
    }
    const int rc = InChild(c.asNobody, [&] {
      c.arrange();
      std::string r;
      if (Save(doc, "new bytes", r)) return 1;
      if (r == "no folder for the copies of the document: " + c.why) return 0;
      std::fprintf(stderr, "%s\n", r.c_str());
      return 2;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(doc), "old bytes");
    if (getuid() == 0) chown(dir.Path().c_str(), 0, 0);
    std::filesystem::remove_all(dir / "state/quorvan");
    std::filesystem::remove_all(dir / "xdg");
    std::filesystem::remove(dir / "twin");
  }
}

TEST_F(SafeFile, AFolderTheUserMayNotWriteIsSavedOnAFreshAccountWithNoStateFolderYet) {
  // The copies' folder is made with every missing parent, the last of them
  // included: a new account has neither ~/.local/state nor $XDG_STATE_HOME.
  struct Case {
    const char* name;
    const char* xdg;   // under the user's own folder, or none
    const char* home;  // likewise
    const char* copies;
  } cases[] = {
      {"XDG_STATE_HOME two levels missing", "own/xdg/state", "own", "own/xdg/state/quorvan"},
      {"home without .local", nullptr, "own", "own/.local/state/quorvan"},
      {"home with .local but no state", nullptr, "own", "own/.local/state/quorvan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "own");
    std::filesystem::remove_all(dir / "shut");
    const std::string own = dir / "own", shut = dir / "shut", doc = shut + "/doc";
    mkdir(own.c_str(), 0755);
    if (std::string(c.name).find("with .local") != std::string::npos)
      mkdir((own + "/.local").c_str(), 0755);
    mkdir(shut.c_str(), 0755);
    WriteAll(doc, "old bytes");
    if (getuid() == 0) {
      chown(doc.c_str(), Nobody, Nobody);
      chown(own.c_str(), Nobody, Nobody);
      chown((own + "/.local").c_str(), Nobody, Nobody);
    }
    chmod(shut.c_str(), 0555);
    const int rc = InChild(true, [&] {
      if (c.xdg)
        setenv("XDG_STATE_HOME", (dir / c.xdg).c_str(), 1);
      else
        unsetenv("XDG_STATE_HOME");
      setenv("HOME", (dir / c.home).c_str(), 1);
      std::string r;
      if (!Save(doc, "new bytes", r)) {
        std::fprintf(stderr, "%s\n", r.c_str());
        return 2;
      }
      return 0;
    });
    chmod(shut.c_str(), 0755);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(doc), "new bytes");
    const std::string copies = dir / c.copies;
    ASSERT_TRUE(std::filesystem::is_directory(copies));
    EXPECT_EQ(ModeOf(copies), 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(copies)) << "the copies are removed once saved";
  }
}

TEST_F(SafeFile, TheStateFolderTakesLongNamesAndTheUsersOwnLinkToIt) {
  // 117 Cyrillic letters and ".qv": 236 bytes, too long to carry more.
  std::string longName;
  for (int i = 0; i < 117; ++i) longName += "ж";
  longName += ".qv";
  struct Case {
    const char* name;
    std::string file;
    bool linked;  // the state folder is the user's link to a folder of the user's
    mode_t mode;  // of the folder the copies go to
    mode_t after;
    bool refused;
  } cases[] = {
      {"a name of 236 bytes", longName, false, 0700, 0700, false},
      {"the program's own folder, loosened", "doc", false, 0755, 0700, false},
      {"the user's link to a folder of the user's", "doc", true, 0700, 0700, false},
      // The home folder, say: used as it is, its mode untouched.
      {"the user's link to a folder others may read", "doc", true, 0751, 0751, false},
      {"the user's link to a folder others may write", "doc", true, 0777, 0777, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* d : {"own", "shut"}) std::filesystem::remove_all(dir / d);
    const std::string own = dir / "own", shut = dir / "shut", doc = shut + "/" + c.file,
                      elsewhere = own + "/elsewhere",
                      copies = c.linked ? elsewhere : own + "/quorvan";
    mkdir(own.c_str(), 0755);
    mkdir(shut.c_str(), 0755);
    mkdir(copies.c_str(), 0700);
    chmod(copies.c_str(), c.mode);
    if (c.linked) {
      ASSERT_EQ(symlink("elsewhere", (own + "/quorvan").c_str()), 0);
    }
    WriteAll(doc, "old bytes");
    if (getuid() == 0) {
      chown(doc.c_str(), Nobody, Nobody);
      chown(own.c_str(), Nobody, Nobody);
      chown(copies.c_str(), Nobody, Nobody);
      lchown((own + "/quorvan").c_str(), Nobody, Nobody);
    }
    chmod(shut.c_str(), 0555);
    // Stopped once the new bytes are in place, before the copies are removed;
    // the next save removes them.
    for (const bool stop : {true, false}) {
      const int rc = InChild(true, [&] {
        setenv("XDG_STATE_HOME", own.c_str(), 1);
        hook::OnCall([&](TStep step, TSysCall) {
          if (stop && step == TStep::DropCopies) raise(SIGKILL);
        });
        std::string r;
        if (!Save(doc, "new bytes", r)) {
          std::fprintf(stderr, "%s\n", r.c_str());
          return r == "no folder for the copies of the document: other users may write " + own +
                             "/quorvan"
                     ? 3
                     : 2;
        }
        return 0;
      });
      EXPECT_EQ(rc, c.refused ? 3 : stop ? -1 : 0);
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(copies))
        names.push_back(e.path().filename());
      EXPECT_EQ(names.size(), stop && !c.refused ? 2u : 0u);
      // Named after the document where the name fits, else by the file's
      // identity alone.
      // [doc-]<16 hex digits>-<16 hex digits>.new or .old
      const std::string lead = c.file.size() > 100 ? "" : "doc-";
      const auto hex = [](const std::string& t) {
        return t.size() == 16 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
      };
      for (const auto& name : names)
        EXPECT_TRUE(name.size() == lead.size() + 37 && name.rfind(lead, 0) == 0 &&
                    hex(name.substr(lead.size(), 16)) && name[lead.size() + 16] == '-' &&
                    hex(name.substr(lead.size() + 17, 16)) &&
                    (name.ends_with(".new") || name.ends_with(".old")))
            << name;
      EXPECT_EQ(ModeOf(copies), c.after);
    }
    chmod(shut.c_str(), 0755);
    EXPECT_EQ(ReadAll(doc), c.refused ? "old bytes" : "new bytes");
    if (c.linked) {
      EXPECT_TRUE(std::filesystem::is_symlink(own + "/quorvan"));
    }
  }
}

// A copy's name once a complete save of its document has been recorded in it.
std::string Superseded(const std::string& Copy) {
  return Copy.substr(0, Copy.size() - 4) + ".superseded" + Copy.substr(Copy.size() - 4);
}

std::string Listed(const std::vector<std::string>& Copies) {
  std::string list;
  for (const std::string& c : Copies) list += "\n" + c;
  return list;
}

std::string MixText(const std::string& Doc, const std::vector<std::string>& Copies) {
  return "A save of " + Doc +
         " was interrupted while it overwrote the file, which may now hold a mix of old and new "
         "text. The .old copy holds the document as it was before that save, the .new copy the "
         "text it was saving; to restore one, copy it over the file (cp COPY FILE keeps the "
         "file's links, owner and mode), then delete the copies. The copies:" +
         Listed(Copies);
}

std::string KeptText(const std::string& Doc, const std::vector<std::string>& Copies) {
  return Doc +
         " now holds the text just saved. Copies that an earlier interrupted save left of it are "
         "kept; delete them once you no longer need them. The copies:" +
         Listed(Copies);
}

std::string OlderText(const std::string& Doc, const std::vector<std::string>& Copies) {
  return "A complete save of " + Doc +
         " was made after each interrupted save that left these copies, so they hold older "
         "text: copying one over the file would undo every save since. They are kept; delete "
         "them once you no longer need them. The copies:" +
         Listed(Copies);
}

// The job tells the user of copies an interrupted save left, once each. The
// first complete save of the document records itself in their names before
// it says so: from then on, in this process and in every later one, they
// are told as older text.
TEST_F(SafeFile, CopiesAreToldTruthfullyOverTime) {
  g::ResetGlobals();
  const std::vector<std::uint16_t> rev{3, 2, 1, 0};
  velkeys::SetKey(velkeys::TKeyKind::CHR, rev.data(), rev.size());
  const std::string doc = Linked(std::string(200000, 'o'));
  Interrupt(doc);
  const auto copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  const std::vector<std::string> recorded{Superseded(copies[0]), Superseded(copies[1])};
  RecorderHost host;
  host.Only({psCHR});
  TVelCryptJob job(host);
  std::string text;
  struct Step {
    const char* name;
    bool newProcess, save;
    std::vector<std::string> said;
    const std::vector<std::string>& named;  // the copies' names afterwards
  } steps[] = {
      {"open after the interruption", true, false, {MixText(doc, copies)}, copies},
      {"open again: told once", false, false, {}, copies},
      {"the first complete save says what the file holds now",
       false,
       true,
       {KeptText(doc, recorded)},
       recorded},
      {"open in a later session", true, false, {OlderText(doc, recorded)}, recorded},
      {"its first save says what the file holds now",
       false,
       true,
       {KeptText(doc, recorded)},
       recorded},
      {"save again: nothing new to tell", false, true, {}, recorded},
      {"save in another session", true, true, {KeptText(doc, recorded)}, recorded},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    if (st.newProcess) copyhook::ForgetToldCopies();
    host.Messages.clear();
    ASSERT_TRUE(st.save ? job.SaveFile(doc, "ABCD") : job.LoadFile(doc, text));
    EXPECT_EQ(host.Messages, st.said);
    EXPECT_EQ(Copies(), st.named) << "kept until the user deletes them";
  }
  EXPECT_EQ(ReadAll(recorded[0]), std::string(300000, 'n'));
  EXPECT_EQ(ReadAll(recorded[1]), std::string(200000, 'o'));
  // The old copy copied over the file: said in the same session, since it
  // is another thing to say of them.
  WriteAll(doc, ReadAll(recorded[1]));
  host.Messages.clear();
  ASSERT_TRUE(job.LoadFile(doc, text));
  EXPECT_EQ(host.Messages,
            std::vector<std::string>{
                doc +
                " holds the document as it was before a save of it was interrupted: the text of "
                "the .old copy. The .new copy holds the text that save was writing. Both are "
                "kept; delete them once you no longer need them. The copies:" +
                Listed(recorded)});
  // A later save interrupted too: each pair is told for what it is, and
  // what is said of the one does not gainsay what is said of the other.
  Interrupt(doc);
  std::vector<std::string> later;
  for (const std::string& c : Copies())
    if (std::find(recorded.begin(), recorded.end(), c) == recorded.end()) later.push_back(c);
  ASSERT_EQ(later.size(), 2u);
  copyhook::ForgetToldCopies();
  host.Messages.clear();
  ASSERT_TRUE(job.LoadFile(doc, text));
  std::vector<std::string> want{MixText(doc, later), OlderText(doc, recorded)};
  std::sort(want.begin(), want.end());
  std::sort(host.Messages.begin(), host.Messages.end());
  EXPECT_EQ(host.Messages, want);
  g::ResetGlobals();
}

// What a later session says of the copies rests on what the file's bytes
// show for certain and on what was recorded, never on a guess: a complete
// save is known by its record, whatever bytes it wrote.
TEST_F(SafeFile, WhatIsSaidOfCopiesRestsOnWhatWasRecorded) {
  g::ResetGlobals();
  velkeys::SetKey(velkeys::TKeyKind::CHR, std::vector<std::uint16_t>{0}.data(), 1);
  const std::string oldDoc(200000, 'o'), newDoc(300000, 'n');
  // What the interruption leaves: one block of the new text over the old.
  const std::string mix = std::string(65536, 'n') + std::string(200000 - 65536, 'o');
  enum Said { Mix, Older, Before, Unknown };
  struct Case {
    const char* name;
    std::function<void(TVelCryptJob&, const std::string& Doc, const std::string& OldCopy)> after;
    bool recorded;  // a complete save since: the copies' names say so
    Said said;
  } cases[] = {
      {"nothing since", [](TVelCryptJob&, const std::string&, const std::string&) {}, false, Mix},
      // Saving keeps the text's bytes in place: this save wrote exactly the
      // bytes the interruption left.
      {"a complete save of the text as the interruption left it",
       [&](TVelCryptJob& Job, const std::string& Doc, const std::string&) {
         ASSERT_TRUE(Job.SaveFile(Doc, mix));
       },
       true, Older},
      {"a complete save of the old text",
       [&](TVelCryptJob& Job, const std::string& Doc, const std::string&) {
         ASSERT_TRUE(Job.SaveFile(Doc, oldDoc));
       },
       true, Before},
      {"a complete save of other text as long as neither copy",
       [&](TVelCryptJob& Job, const std::string& Doc, const std::string&) {
         ASSERT_TRUE(Job.SaveFile(Doc, std::string(250000, 'x')));
       },
       true, Older},
      // As a reboot after a save that was not flushed can leave it.
      {"a block of the file zeroed, and no save",
       [](TVelCryptJob&, const std::string& Doc, const std::string&) {
         const int fd = open(Doc.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_EQ(pwrite(fd, std::string(4096, '\0').data(), 4096, 8192), 4096);
         close(fd);
       },
       false, Unknown},
      // The restore the copies' message advises.
      {"the old copy copied over the file",
       [](TVelCryptJob&, const std::string& Doc, const std::string& OldCopy) {
         WriteAll(Doc, ReadAll(OldCopy));
       },
       false, Before},
      // Its length lies between the copies': only the bytes tell it from a mix.
      {"another program wrote other text into the file",
       [](TVelCryptJob&, const std::string& Doc, const std::string&) {
         WriteAll(Doc, std::string(250000, 'x'));
       },
       false, Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropCopies();
    const std::string doc = Linked(oldDoc);
    Interrupt(doc);
    ASSERT_EQ(ReadAll(doc), mix);
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    RecorderHost host;
    host.Only({psCHR});
    TVelCryptJob job(host);
    c.after(job, doc, copies[1]);
    struct stat st;
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    ASSERT_EQ(st.st_nlink, 2u) << "the same file";
    const std::vector<std::string> named =
        c.recorded ? std::vector<std::string>{Superseded(copies[0]), Superseded(copies[1])}
                   : copies;
    EXPECT_EQ(Copies(), named);
    // A later session.
    copyhook::ForgetToldCopies();
    host.Messages.clear();
    std::string text;
    ASSERT_TRUE(job.LoadFile(doc, text));
    const std::string list = Listed(named);
    const std::string said[] = {
        MixText(doc, named),
        OlderText(doc, named),
        doc +
            " holds the document as it was before a save of it was interrupted: the text of "
            "the .old copy. The .new copy holds the text that save was writing. Both are kept; "
            "delete them once you no longer need them. The copies:" +
            list,
        "Copies that an interrupted save of " + doc +
            " left are kept: the .old copy holds the document as it was before that save, the "
            ".new copy the text it was saving. " +
            doc +
            " now holds neither of them in full nor a mix of the two, and no complete save of it "
            "has been recorded since. Delete them once you no longer need them. The copies:" +
            list,
    };
    EXPECT_EQ(host.Messages, std::vector<std::string>{said[c.said]});
    EXPECT_EQ(ReadAll(named[0]), newDoc);
    EXPECT_EQ(ReadAll(named[1]), oldDoc);
    std::filesystem::remove(dir / "twin");
  }
  g::ResetGlobals();
}

// A save killed between naming its two copies leaves one, and the file as it
// was: neither a mix nor a copy to restore it from.
TEST_F(SafeFile, ALoneCopyIsToldAsWhatItIs) {
  g::ResetGlobals();
  const std::string doc = Linked("the document before");
  ASSERT_EQ(InChild(false,
                    [&] {
                      int names = 0;
                      hook::OnCall([&](TStep step, TSysCall call) {
                        if (step == TStep::NameCopies && call == TSysCall::Link && ++names == 2)
                          raise(SIGKILL);
                      });
                      std::string r;
                      Save(doc, "the text being saved", r);
                      return 0;
                    }),
            -1);
  const auto copies = Copies();
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_TRUE(copies[0].ends_with(".new"));
  EXPECT_EQ(ReadAll(doc), "the document before");
  RecorderHost host;
  host.Only({psCHR});
  const std::vector<std::uint16_t> id{0};
  velkeys::SetKey(velkeys::TKeyKind::CHR, id.data(), id.size());
  copyhook::ForgetToldCopies();
  TVelCryptJob job(host);
  std::string text;
  ASSERT_TRUE(job.LoadFile(doc, text));
  EXPECT_EQ(host.Messages,
            std::vector<std::string>{
                "An interrupted save of " + doc +
                " left one copy (a .old copy holds the document as it was before that save, a "
                ".new copy the text it was saving). It is kept; delete it once you no longer "
                "need it. The copy:\n" +
                copies[0]});
  g::ResetGlobals();
}

// Copies belong to the file, not to the name it was saved under.
TEST_F(SafeFile, CopiesAreFoundByTheFileThroughAnyNameLinkOrPath) {
  const std::string a = dir / "a", b = dir / "b", c = dir / "c", doc = a + "/doc.qv",
                    other = b + "/other.qv", lnk = c + "/lnk";
  for (const std::string& d : {a, b, c}) mkdir(d.c_str(), 0755);
  WriteAll(doc, std::string(200000, 'o'));
  ASSERT_EQ(link(doc.c_str(), other.c_str()), 0);
  ASSERT_EQ(symlink("../a/doc.qv", lnk.c_str()), 0);
  Interrupt(doc);
  const auto copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  const auto foundFrom = [](const std::string& folder, const std::string& name) {
    const std::string back = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto found = testsupport::FindLeftCopies(name);
    std::filesystem::current_path(back);
    return found;
  };
  const std::pair<std::string, std::string> names[] = {
      {dir.Path(), doc},    // the name it was saved under
      {dir.Path(), other},  // another hard link, in another folder
      {b, "../a/doc.qv"},   // a relative path
      {b, "other.qv"},      // another link, relative
      {dir.Path(), lnk},    // a symbolic link
      {dir.Path(), a + "/../a/./doc.qv"},
  };
  for (const auto& [folder, name] : names) EXPECT_EQ(foundFrom(folder, name), copies) << name;
  EXPECT_EQ(testsupport::FindLeftCopies(dir / "elsewhere"), std::vector<std::string>{});
  // Once the other link is gone the document is replaced by a new file; its
  // copies go with it.
  ASSERT_EQ(unlink(other.c_str()), 0);
  ASSERT_TRUE(Save(doc, "replaced", reason)) << reason;
  const auto moved = testsupport::FindLeftCopies(doc);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(Copies(), moved);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(moved[i], copies[i]);
    EXPECT_TRUE(moved[i].ends_with(Superseded(copies[i].substr(copies[i].size() - 20))))
        << moved[i];
  }
  EXPECT_EQ(ReadAll(moved[0]), std::string(300000, 'n'));
  EXPECT_EQ(ReadAll(moved[1]), std::string(200000, 'o'));
}

// A file system gives a removed file's inode to the next new file (ext4 at
// once): that file is not the document whose copies bear the inode. Where the
// file system keeps neither generations nor birth times nothing tells the
// two apart, and the copies are only told of, as possibly another file's,
// and never moved, recorded or removed, whatever the file holds of them.
TEST_F(SafeFile, CopiesOfARemovedFileAreNeverOfferedToANewFileOnItsInode) {
  using velcopies::testhook::TIdentityParts;
  g::ResetGlobals();
  velkeys::SetKey(velkeys::TKeyKind::CHR, std::vector<std::uint16_t>{0}.data(), 1);
  struct Case {
    const char* name;
    bool noGeneration, noBirth, touched;
  } cases[] = {
      {"generation and birth time", false, false, false},
      {"no birth time", false, true, false},
      {"no generation", true, false, false},
      {"no birth time, the copies touched since", false, true, true},
      {"no generation, the copies touched since", true, false, true},
      {"neither", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropCopies();
    const std::string doc = Linked(std::string(200000, 'o')), reused = dir / "new";
    struct stat st;
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    // The file system's own parts give way to these, so that every file
    // system reaches the same code: the new file gets the removed
    // document's inode, with a generation and a birth time of its own.
    const std::uint64_t gone = st.st_ino;
    std::uint64_t fresh = 0;
    bool docAlive = true;
    copyhook::OnIdentity([&](TIdentityParts& P) {
      const bool isDoc = docAlive && P.Ino == gone, isNew = fresh != 0 && P.Ino == fresh;
      if (!isDoc && !isNew) return;
      P.Ino = gone;
      P.Generation.reset();
      P.Birth.reset();
      if (!c.noGeneration) P.Generation = isDoc ? 1 : 2;
      if (!c.noBirth) P.Birth = std::pair{isDoc ? 1000 : 2000, 0};
    });
    Interrupt(doc);
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    unlink(doc.c_str());
    unlink((dir / "twin").c_str());
    docAlive = false;
    WriteAll(reused, "a new file");
    ASSERT_EQ(stat(reused.c_str(), &st), 0);
    fresh = st.st_ino;
    if (c.touched) {  // a chmod -R or a restore from a backup
      for (const auto& copy : copies) ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), nullptr, 0), 0);
    }
    const bool unsure = c.noGeneration && c.noBirth;
    EXPECT_EQ(testsupport::FindLeftCopies(reused), unsure ? copies : std::vector<std::string>{});
    const std::vector<std::string> unsureText{
        "Copies that an interrupted save left are kept: the .old copy holds the text as it was "
        "before that save, the .new copy the text it was saving. This file system cannot tell "
        "whether they are of " +
        reused + " or of a file that stood in its place before, so nothing is said here of what " +
        reused + " holds. Delete them once you no longer need them. The copies:" + Listed(copies)};
    RecorderHost host;
    host.Only({psCHR});
    TVelCryptJob job(host);
    std::string text;
    copyhook::ForgetToldCopies();
    ASSERT_TRUE(job.LoadFile(reused, text));
    EXPECT_EQ(host.Messages, unsure ? unsureText : std::vector<std::string>{});
    // Saves of the new file, in place and replacing it, neither take the
    // copies to it, nor record themselves in them, nor remove them.
    host.Messages.clear();
    link(reused.c_str(), (dir / "twin").c_str());
    ASSERT_TRUE(job.SaveFile(reused, "saved in place"));
    unlink((dir / "twin").c_str());
    ASSERT_TRUE(job.SaveFile(reused, "saved anew"));
    EXPECT_EQ(host.Messages, std::vector<std::string>{});
    EXPECT_EQ(Copies(), copies);
    EXPECT_EQ(ReadAll(copies[1]), std::string(200000, 'o'));
    if (unsure) {
      // Even holding the new copy's bytes in full, the file is told of
      // them, and a save removes nothing.
      ASSERT_EQ(stat(reused.c_str(), &st), 0);
      fresh = st.st_ino;
      WriteAll(reused, ReadAll(copies[0]));
      link(reused.c_str(), (dir / "twin").c_str());
      copyhook::ForgetToldCopies();
      host.Messages.clear();
      ASSERT_TRUE(job.LoadFile(reused, text));
      EXPECT_EQ(host.Messages, unsureText);
      ASSERT_TRUE(job.SaveFile(reused, "saved in place"));
      EXPECT_EQ(Copies(), copies);
      unlink((dir / "twin").c_str());
    }
    std::filesystem::remove(reused);
    copyhook::OnIdentity(nullptr);
  }
  g::ResetGlobals();
}

// The identity of a file that keeps a generation or a birth time does not
// depend on the device: an external disk, or an image, comes back under
// another device node after the crash the copies are there for. Copies the
// version before named (with the file system's id) are found too.
TEST_F(SafeFile, CopiesAreFoundWhenTheFileSystemComesBackUnderAnotherDevice) {
  using velcopies::testhook::TIdentityParts;
  const std::string doc = Linked(std::string(200000, 'o'));
  struct stat st;
  ASSERT_EQ(stat(doc.c_str(), &st), 0);
  const std::uint64_t ino = st.st_ino;
  std::uint64_t shift = 0;  // how far the device and the file system's id moved
  copyhook::OnIdentity([&](TIdentityParts& P) {
    if (P.Ino != ino) return;
    P.Fs = 7 + shift;
    P.Dev = 70 + shift;
    P.Generation = 5;
    P.Birth = std::pair{1700000000, 123};
  });
  Interrupt(doc);
  const auto copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  shift = 1;
  EXPECT_EQ(testsupport::FindLeftCopies(doc), copies);
  // Copies named as the version before named them: FNV-1a of the file
  // system's id, the inode, the generation and the birth time.
  DropCopies();
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char ch : "fs 8 ino " + std::to_string(ino) + " gen 5 born 1700000000.123")
    h = (h ^ ch) * 0x100000001b3ull;
  char former[17];
  std::snprintf(former, sizeof former, "%016llx", static_cast<unsigned long long>(h));
  const std::string state = dir / "state/quorvan";
  mkdir(state.c_str(), 0700);
  const std::vector<std::string> olds{state + "/doc-" + former + "-0123456789abcdef.new",
                                      state + "/doc-" + former + "-0123456789abcdef.old"};
  WriteAll(olds[0], std::string(300000, 'n'));
  WriteAll(olds[1], std::string(200000, 'o'));
  EXPECT_EQ(testsupport::FindLeftCopies(doc), olds);
  copyhook::OnIdentity(nullptr);
}

// A save that replaces the document with a new file moves the copies left of
// the old one to it, and the name finds them whatever moment stops it.
TEST_F(SafeFile, AReplacingSaveKeepsTheCopiesFoundAtEveryStep) {
  const std::string doc = dir / "doc";
  int stop = 1;
  for (;; ++stop) {
    ASSERT_LT(stop, 200);
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    DropCopies();
    Linked(std::string(200000, 'o'));
    Interrupt(doc);
    unlink((dir / "twin").c_str());
    const int rc = InChild(false, [&] {
      int calls = 0;
      hook::OnCall([&](TStep, TSysCall) {
        if (++calls == stop) raise(SIGKILL);
      });
      std::string r;
      return Save(doc, "saved anew", r) ? 0 : 1;
    });
    const auto found = testsupport::FindLeftCopies(doc);
    ASSERT_EQ(found.size(), 2u) << "the name finds them";
    for (const auto& copy : found)
      EXPECT_TRUE(ReadAll(copy) == std::string(copy.ends_with(".new") ? 300000 : 200000,
                                               copy.ends_with(".new") ? 'n' : 'o'))
          << copy;
    EXPECT_EQ(Copies(), found) << "no other name of them";
    if (rc == 0) break;
    ASSERT_EQ(rc, -1);
  }
  EXPECT_EQ(ReadAll(doc), "saved anew");
  std::cout << stop - 1 << " stops\n";
}

// What the job says of such copies depends on what the file holds then.
TEST_F(SafeFile, AfterASaveTheMessageSaysTheDocumentHoldsWhatWasSaved) {
  g::ResetGlobals();
  const std::vector<std::uint16_t> rev{3, 2, 1, 0};
  velkeys::SetKey(velkeys::TKeyKind::CHR, rev.data(), rev.size());
  const std::string a = dir / "a", b = dir / "b", doc = a + "/doc.qv", other = b + "/other.qv";
  enum Said { Mix, Kept, Unrecorded };
  struct Case {
    const char* name;
    const std::string& through;  // the name the job is given
    bool open;
    bool replaced;  // the other link is gone: the save makes a new file
    TStep step;     // where the second call of its kind fails, if anywhere
    TSysCall call;
    int error;
    Said said;
    bool found;  // the document's name finds the copies afterwards
  } cases[] = {
      {"open through another link", other, true, false, TStep::None, TSysCall::Read, 0, Mix, true},
      {"save", doc, false, false, TStep::None, TSysCall::Read, 0, Kept, true},
      {"save as, onto another link of it", other, false, false, TStep::None, TSysCall::Read, 0,
       Kept, true},
      {"save that replaces the file", doc, false, true, TStep::None, TSysCall::Read, 0, Kept, true},
      // The first copy renamed, the second not: the pair keeps the names it
      // had, and the save is not recorded.
      {"save whose record cannot be made", doc, false, false, TStep::RecordSave, TSysCall::Rename,
       EACCES, Unrecorded, true},
      {"save that replaces the file, the copies unable to follow", doc, false, true,
       TStep::FollowCopies, TSysCall::Rename, EACCES, Unrecorded, false},
      // Renamed, but not known to be on disk: a crash may take the names back.
      {"save that replaces the file, the copies' folder not flushed", doc, false, true,
       TStep::FlushCopies, TSysCall::Fsync, EIO, Unrecorded, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& d : {a, b}) {
      std::filesystem::remove_all(d);
      mkdir(d.c_str(), 0755);
    }
    WriteAll(doc, std::string(200000, 'o'));
    ASSERT_EQ(link(doc.c_str(), other.c_str()), 0);
    Interrupt(doc);
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    if (c.replaced) unlink(other.c_str());
    if (c.error) hook::FailCall(c.step, c.call, c.error, c.call == TSysCall::Rename ? 2 : 1);
    RecorderHost host;
    host.Only({psCHR});
    TVelCryptJob job(host);
    std::string text;
    ASSERT_TRUE(c.open ? job.LoadFile(c.through, text) : job.SaveFile(c.through, "ABCD"));
    hook::ClearFaults();
    const auto now = Copies();
    ASSERT_EQ(now.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string tail = copies[i].substr(copies[i].size() - 20);
      // Renamed, the copies keep their random part and ending; a complete
      // save is recorded in their names.
      EXPECT_TRUE(c.said == Kept ? now[i].ends_with(Superseded(tail)) : now[i].ends_with(tail))
          << now[i];
      EXPECT_EQ(now[i] == copies[i], c.said == Mix || (c.error && c.step != TStep::FlushCopies))
          << now[i];
    }
    const std::string said[] = {
        MixText(c.through, now),
        KeptText(c.through, now),
        c.through +
            " now holds the text just saved. Copies that an earlier interrupted save left of it "
            "are kept, but could not be renamed to record this save (" +
            std::strerror(c.error) + "): opening " + c.through +
            " may no longer find them, or may not tell that they hold older text. Delete them "
            "once you no longer need them. The copies:" +
            Listed(now),
    };
    EXPECT_EQ(host.Messages, std::vector<std::string>{said[c.said]});
    if (!c.open) {
      EXPECT_EQ(ReadAll(doc), "DCBA");
    }
    EXPECT_EQ(testsupport::FindLeftCopies(doc), c.found ? now : std::vector<std::string>{});
    EXPECT_EQ(ReadAll(now[0]), std::string(300000, 'n'));
    EXPECT_EQ(ReadAll(now[1]), std::string(200000, 'o'));
    DropCopies();
  }
  g::ResetGlobals();
}

// Copies whose new bytes the file holds in full (a save stopped after its
// overwrite) go with the next save, once the file is on disk, the old copy
// first: a new copy left alone still matches the file.
TEST_F(SafeFile, CopiesTheFileHoldsInFullGoOnceItIsOnDiskOldCopyFirst) {
  for (const bool flushed : {true, false}) {
    SCOPED_TRACE(flushed ? "the file flushed" : "the file's flush failing");
    DropCopies();
    const std::string doc = Linked("the old text");
    ASSERT_EQ(InChild(false,
                      [&] {
                        hook::OnCall([](TStep step, TSysCall call) {
                          if (step == TStep::DropCopies && call == TSysCall::Unlink) raise(SIGKILL);
                        });
                        std::string r;
                        Save(doc, "the new text", r);
                        return 0;
                      }),
              -1);
    ASSERT_EQ(ReadAll(doc), "the new text");
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    std::vector<TSysCall> calls;
    std::vector<std::pair<bool, bool>> there;  // at each removal: the new copy, the old one
    hook::OnCall([&](TStep step, TSysCall call) {
      if (step != TStep::DropRedundant) return;
      calls.push_back(call);
      if (call == TSysCall::Unlink)
        there.emplace_back(std::filesystem::exists(copies[0]), std::filesystem::exists(copies[1]));
    });
    if (!flushed) hook::FailCall(TStep::DropRedundant, TSysCall::Fsync, EIO);
    EXPECT_TRUE(Save(doc, "the next text", reason)) << reason;
    hook::OnCall(nullptr);
    hook::ClearFaults();
    if (flushed) {
      EXPECT_EQ(calls,
                (std::vector<TSysCall>{TSysCall::Fsync, TSysCall::Unlink, TSysCall::Unlink}));
      EXPECT_EQ(there, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}}));
      EXPECT_EQ(Copies(), std::vector<std::string>{});
    } else {
      // Kept, and the save that came after them recorded.
      EXPECT_EQ(calls, std::vector<TSysCall>{TSysCall::Fsync});
      EXPECT_EQ(Copies(), (std::vector<std::string>{Superseded(copies[0]), Superseded(copies[1])}));
    }
    std::filesystem::remove(dir / "twin");
  }
}

// Each save lists a folder once and asks nothing of a file whose name is not
// one of its own.
TEST_F(SafeFile, LookingForCopiesCostsLittleInALargeFolder) {
  const std::string state = dir / "state/quorvan";
  mkdir(state.c_str(), 0700);
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    WriteAll(dir / ("other-" + n), "");
    // Copies and unfinished files of other documents.
    WriteAll(state + "/notes-" + std::string(16 - n.size(), '0') + n + "-0123456789abcdef.new", "");
    WriteAll(state + "/" + std::string(16 - n.size(), '0') + n + "-0123456789abcdef.tmp", "");
  }
  int lists = 0, stats = 0;
  hook::OnCall([&](TStep, TSysCall call) {
    lists += call == TSysCall::List;
    stats += call == TSysCall::Stat;
  });
  struct Case {
    const char* name;
    std::function<bool()> act;
    int folders;  // the folders it has to look in
  } cases[] = {
      {"a save that replaces the file", [&] { return Save(dir / "plain", "new", reason); }, 2},
      {"a save in place", [&] { return Save(Linked("old"), "new", reason); }, 1},
      {"an open", [&] { return testsupport::FindLeftCopies(dir / "doc").empty(); }, 1},
  };
  WriteAll(dir / "plain", "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lists = stats = 0;
    EXPECT_TRUE(c.act()) << reason;
    EXPECT_EQ(lists, c.folders);
    EXPECT_LT(stats, 10);
  }
  hook::OnCall(nullptr);
}

// Where flock is emulated with byte-range locks (NFS), an exclusive lock
// needs write access; those are the file systems without unnamed files.
TEST_F(SafeFile, UnfinishedFilesAreRemovedWhereAnExclusiveLockNeedsWriteAccess) {
  struct Case {
    const char* name;
    bool linked;
    TStep step;  // where the save that leaves the file is stopped
  } cases[] = {{"beside a document that is replaced", false, TStep::WriteTemp},
               {"in the state folder, in place", true, TStep::WriteNewCopy}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = c.linked ? Linked("old") : dir / "doc";
    if (!c.linked) WriteAll(doc, "old");
    const auto unfinished = [&] {
      return c.linked ? Copies(".tmp") : Matching(dir, ".quorvan-", ".tmp");
    };
    ASSERT_EQ(InChild(false,
                      [&] {
                        hook::ForceNamedTemps(true);
                        hook::OnCall([&](TStep step, TSysCall) {
                          if (step == c.step) raise(SIGKILL);
                        });
                        std::string r;
                        Save(doc, "new", r);
                        return 0;
                      }),
              -1);
    ASSERT_EQ(unfinished().size(), 1u);
    hook::ForceNamedTemps(true);
    hook::ExclusiveLocksNeedWriteAccess(true);
    EXPECT_TRUE(Save(doc, "next", reason)) << reason;
    hook::ExclusiveLocksNeedWriteAccess(false);
    hook::ForceNamedTemps(false);
    EXPECT_EQ(unfinished().size(), 0u);
    EXPECT_EQ(ReadAll(doc), "next");
    std::filesystem::remove(dir / "twin");
  }
}

// ---------------------------------------------------------------------------
// The rename path: what is reported is what the disk holds.

TEST_F(SafeFile, RenamePathReportsWhatTheDiskHolds) {
  struct Case {
    std::vector<std::tuple<TStep, TSysCall, int>> faults;
    bool saved;
    const char* reason;  // failure: the reason; saved: the unflushed note
  } cases[] = {
      {{{TStep::WriteTemp, TSysCall::Write, EIO}}, false, "Input/output error"},
      {{{TStep::SetMode, TSysCall::Chmod, EIO}}, false, "Input/output error"},
      {{{TStep::FlushTemp, TSysCall::Fsync, EIO}}, false, "Input/output error"},
      {{{TStep::NameTemp, TSysCall::Link, ENOSPC}}, false, "No space left on device"},
      {{{TStep::Replace, TSysCall::Rename, EIO}}, false, "Input/output error"},
      {{{TStep::FlushFolder, TSysCall::Fsync, EIO}}, true, "the folder %: Input/output error"},
      {{{TStep::FlushFolder, TSysCall::OpenFolder, EACCES},
        {TStep::FlushFolder, TSysCall::Syncfs, EIO}},
       true,
       "the folder %: Input/output error"},
      {{{TStep::CloseTemp, TSysCall::Close, EIO}}, true, "Input/output error"},
      {{{TStep::FlushFolder, TSysCall::OpenFolder, EACCES}}, true, ""},
      {{{TStep::WriteTemp, TSysCall::Write, EINTR}}, true, ""},
      {{{TStep::FlushTemp, TSysCall::Fsync, EINTR}, {TStep::Replace, TSysCall::Rename, EINTR}},
       true,
       ""},
      {{{TStep::FlushFolder, TSysCall::Fsync, EINTR}, {TStep::NameTemp, TSysCall::Link, EINTR}},
       true,
       ""},
      {{{TStep::FlushFolder, TSysCall::OpenFolder, EACCES},
        {TStep::FlushFolder, TSysCall::Syncfs, EINTR}},
       true,
       ""},
      {{{TStep::CloseTemp, TSysCall::Close, EINTR}}, true, ""},
      {{{TStep::WriteTemp, TSysCall::Write, hook::ShortCall}}, true, ""},
  };
  const std::string doc = dir / "doc";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    WriteAll(doc, "old");
    for (const auto& [step, call, error] : c.faults) hook::FailCall(step, call, error);
    reason.clear();
    const bool saved = Save(doc, "new bytes", reason, &unflushed);
    hook::ClearFaults();
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(ReadAll(doc), saved ? "new bytes" : "old");
    std::string expected = c.reason;
    if (const auto p = expected.find('%'); p != std::string::npos)
      expected.replace(p, 1, dir.Path().string());
    EXPECT_EQ(saved ? unflushed : reason, expected);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state"}));
  }
}

TEST_F(SafeFile, AFileSystemWithoutModeChangesStillTakesTheSaveAndOpensNothing) {
  // FAT refuses a mode it cannot hold (EPERM), FUSE file systems without the
  // call have none (ENOSYS): the file keeps the 0600 it was made with. Any
  // other failure still stops the save. (A new file in a folder with
  // unnamed files is made with its final mode and needs no change.)
  struct Case {
    int error;
    bool saved;
  } cases[] = {{EPERM, true}, {ENOSYS, true}, {EOPNOTSUPP, true}, {EIO, false}, {EROFS, false}};
  const std::string doc = dir / "doc";
  for (const bool named : {false, true}) {
    hook::ForceNamedTemps(named);
    for (const auto& c : cases) {
      for (const bool exists : {true, false}) {
        if (!exists && !named) continue;
        SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") +
                     (exists ? "existing, " : "new, ") + std::strerror(c.error));
        std::filesystem::remove(doc);
        if (exists) {
          WriteAll(doc, "old");
          chmod(doc.c_str(), 0644);
        }
        hook::FailCall(TStep::SetMode, TSysCall::Chmod, c.error);
        reason.clear();
        EXPECT_EQ(Save(doc, "new", reason, &unflushed), c.saved) << reason;
        hook::ClearFaults();
        EXPECT_EQ(unflushed, "");
        if (c.saved) {
          EXPECT_EQ(ReadAll(doc), "new");
          EXPECT_EQ(ModeOf(doc), 0600u);
        } else {
          EXPECT_EQ(reason, std::strerror(c.error));
          EXPECT_EQ(std::filesystem::exists(doc), exists);
          EXPECT_EQ(ReadAll(doc), exists ? "old" : "");
        }
        EXPECT_EQ(dir.List(), (exists || c.saved ? std::vector<std::string>{"doc", "state"}
                                                 : std::vector<std::string>{"state"}));
      }
    }
  }
}

TEST_F(SafeFile, TheNamedTemporaryFileFallbackReportsTheSameWay) {
  hook::ForceNamedTemps(true);
  const std::string doc = dir / "doc";
  WriteAll(doc, "old");
  hook::FailCall(TStep::Replace, TSysCall::Rename, EIO);
  EXPECT_FALSE(Save(doc, "new", reason));
  EXPECT_EQ(ReadAll(doc), "old");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state"}));
  hook::FailCall(TStep::FlushFolder, TSysCall::Fsync, EIO);
  EXPECT_TRUE(Save(doc, "new", reason, &unflushed));
  EXPECT_EQ(unflushed, "the folder " + dir.Path().string() + ": Input/output error");
  EXPECT_EQ(ReadAll(doc), "new");
}

// The job and the key files carry the third outcome to the user.
TEST_F(SafeFile, SavedButNotFlushedReachesTheUser) {
  g::ResetGlobals();
  const std::vector<std::uint16_t> rev{3, 2, 1, 0};
  velkeys::SetKey(velkeys::TKeyKind::CHR, rev.data(), rev.size());
  RecorderHost host;
  host.Only({psCHR});
  TVelCryptJob job(host);
  const std::string doc = dir / "doc";
  hook::FailCall(TStep::FlushFolder, TSysCall::Fsync, EIO);
  EXPECT_TRUE(job.SaveFile(doc, "ABCDEF"));
  EXPECT_EQ(ReadAll(doc), "DCBAEF");
  EXPECT_EQ(host.Messages,
            std::vector<std::string>{"Saved to " + doc +
                                     ", but the new bytes could not be flushed to disk: the "
                                     "folder " +
                                     dir.Path().string() + ": Input/output error"});

  velkeys::TNewKey key;
  std::string message;
  ASSERT_TRUE(velkeys::DrawKey(velkeys::TKeyKind::CHR, 4, key, message));
  hook::FailCall(TStep::FlushFolder, TSysCall::Fsync, EIO);
  EXPECT_TRUE(velkeys::StoreNewKey(velkeys::TKeyKind::CHR, key, dir / "key", message));
  EXPECT_EQ(message, "Saved to " + (dir / "key") +
                         ", but the new bytes could not be flushed to disk: the folder " +
                         dir.Path().string() + ": Input/output error");
  EXPECT_EQ(ReadAll(dir / "key").size(), 8u);
  hook::ClearFaults();
  EXPECT_TRUE(velkeys::StoreNewKey(velkeys::TKeyKind::CHR, key, dir / "key2", message));
  EXPECT_EQ(message, "");
  g::ResetGlobals();
}

// ---------------------------------------------------------------------------
// Owner, group and mode of another user's file.

TEST_F(SafeFile, ASaveNeverChangesOwnerOrGroup) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool asNobody;
  } cases[] = {
      // Another user's file, writable through its group.
      {"660 of another user", 0777, 0, Nobody, 0660, true},
      {"660 of another user, sticky folder", 01777, 0, Nobody, 0660, true},
      // The saver's own file in a group the saver is not in.
      {"640 of another group", 0777, Nobody, 0, 0640, true},
      // Root may hand the new file over: the rename path keeps them too.
      {"root saves nobody's file", 0755, Nobody, Nobody, 0604, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir / c.name, doc = folder + "/doc";
    mkdir(folder.c_str(), 0755);
    chmod(folder.c_str(), c.folderMode);
    WriteAll(doc, "old bytes");
    ASSERT_EQ(chown(doc.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(doc.c_str(), c.mode), 0);
    const int rc = InChild(c.asNobody, [&] {
      std::string r;
      if (!Save(doc, "new bytes", r)) {
        std::fprintf(stderr, "%s\n", r.c_str());
        return 2;
      }
      return 0;
    });
    EXPECT_EQ(rc, 0);
    struct stat st;
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadAll(doc), "new bytes");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"doc"});
  }
}

// ---------------------------------------------------------------------------
// Nothing readable by others.

TEST_F(SafeFile, TemporaryFilesAndCopiesAreTheUsersAloneUnderAnyUmask) {
  const mode_t saved = umask(0);
  // Named temporary files, where the file system has no unnamed ones.
  hook::ForceNamedTemps(true);
  {
    TSafeWriter w;
    ASSERT_TRUE(w.Open(dir / "doc", reason) && w.Start(reason) && w.Write("abc", 3, reason));
    const auto temps = Matching(dir, ".quorvan-", ".tmp");
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(ModeOf(dir / temps[0]), 0600u);
    ASSERT_TRUE(w.Commit(reason));
  }
  EXPECT_EQ(ModeOf(dir / "doc"), 0666u) << "the final mode of a new file follows the umask";
  hook::ForceNamedTemps(false);
  {
    // Unnamed: nobody sees a name to open while the bytes are written.
    TSafeWriter w;
    ASSERT_TRUE(w.Open(dir / "doc2", reason) && w.Start(reason) && w.Write("abc", 3, reason));
    EXPECT_EQ(Matching(dir, ".quorvan-").size(), 0u);
    ASSERT_TRUE(w.Commit(reason));
  }
  EXPECT_EQ(ModeOf(dir / "doc2"), 0666u);
  for (const bool named : {false, true}) {
    // The copies of an in-place save: unnamed until the overwrite, or under a
    // temporary name and the user's alone.
    SCOPED_TRACE(named ? "named copies" : "unnamed copies");
    hook::ForceNamedTemps(named);
    const std::string doc = Linked("old");
    chmod(doc.c_str(), 0644);
    TSafeWriter w;
    ASSERT_TRUE(w.Open(doc, reason) && w.Start(reason) && w.Write("new", 3, reason));
    EXPECT_EQ(ModeOf(dir / "state/quorvan"), 0700u);
    const auto temps = Copies();
    ASSERT_EQ(temps.size(), named ? 1u : 0u);
    for (const auto& n : temps) {
      EXPECT_TRUE(n.ends_with(".tmp")) << n;
      EXPECT_EQ(ModeOf(n), 0600u);
    }
    ASSERT_TRUE(w.Commit(reason));
    EXPECT_EQ(ModeOf(doc), 0644u);
    std::filesystem::remove(dir / "twin");
  }
  hook::ForceNamedTemps(false);
  // Key files: a new one is a secret; an existing one keeps its mode.
  const std::uint16_t key[] = {1, 0};
  ASSERT_TRUE(velkeys::WriteKeyFile(dir / "key", key, 2, reason));
  EXPECT_EQ(ModeOf(dir / "key"), 0600u);
  WriteAll(dir / "shared-key", "");
  chmod((dir / "shared-key").c_str(), 0640);
  ASSERT_TRUE(velkeys::WriteKeyFile(dir / "shared-key", key, 2, reason));
  EXPECT_EQ(ModeOf(dir / "shared-key"), 0640u);
  EXPECT_EQ(ReadAll(dir / "shared-key"), std::string("\1\0\0\0", 4));
  umask(saved);
}

// The ACL of a file as getfacl prints it (without the name, owner and group),
// or "" when it cannot say.
std::string AclOf(const std::string& name) {
  std::string out;
  if (std::FILE* p = popen(("getfacl -c -- '" + name + "' 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

bool Shell(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

TEST_F(SafeFile, AFoldersDefaultAclReachesNoSavedFileAndShapesNewOnesAsAPlainCreate) {
  // Shared folders whose default ACL lets another user read and write, one
  // closed to others and one open to them (there the mode must take from
  // the other entry what a plain create would).
  const mode_t umaskBefore = umask(022);
  for (const char* others : {"---", "r-x"}) {
    SCOPED_TRACE(std::string("other::") + others);
    const std::string shared = dir / (std::string("shared") + others);
    mkdir(shared.c_str(), 0770);
    chmod(shared.c_str(), 02770);
    if (!Shell("setfacl -d -m u:65534:rw,g::rw,o::" + std::string(others) + " " + shared))
      GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
    // What a plain create of the same mode gives there, made beside ours.
    const auto plain = [&](const std::string& name, mode_t mode) {
      const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
      close(fd);
      return AclOf(name);
    };
    const std::string plainDoc = plain(shared + "/plain-doc", 0666),
                      plainKey = plain(shared + "/plain-key", 0600);
    ASSERT_NE(plainDoc.find("user:nobody:rw-"), std::string::npos) << plainDoc;
    ASSERT_NE(plainDoc.find(others[0] == '-' ? "other::---" : "other::r--"), std::string::npos)
        << plainDoc;
    ASSERT_NE(plainKey.find("other::---"), std::string::npos) << plainKey;
    for (const bool named : {false, true}) {
      SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
      hook::ForceNamedTemps(named);
      // An existing document without an ACL, and one with an ACL of its own.
      const std::string bare = shared + "/bare", own = shared + "/own";
      for (const std::string& doc : {bare, own}) {
        std::filesystem::remove(doc);
        WriteAll(doc, "old");
        ASSERT_TRUE(Shell("setfacl -b " + doc));
        chmod(doc.c_str(), 0660);
      }
      ASSERT_TRUE(Shell("setfacl -m u:65533:r " + own));
      const std::string bareBefore = AclOf(bare), ownBefore = AclOf(own);
      ASSERT_EQ(bareBefore.find("user:nobody"), std::string::npos) << bareBefore;
      for (const auto& [doc, before] : {std::pair{bare, bareBefore}, {own, ownBefore}}) {
        ASSERT_TRUE(Save(doc, "new", reason)) << reason;
        EXPECT_EQ(ReadAll(doc), "new");
        EXPECT_EQ(AclOf(doc), before) << doc;
        EXPECT_EQ(ModeOf(doc), 0660u) << doc;
      }
      // A new document and a new key file: as a plain create there.
      const std::string doc = shared + "/new-doc", key = shared + "/new-key";
      std::filesystem::remove(doc);
      std::filesystem::remove(key);
      ASSERT_TRUE(Save(doc, "new", reason)) << reason;
      EXPECT_EQ(AclOf(doc), plainDoc);
      const std::uint16_t entries[] = {1, 0};
      ASSERT_TRUE(velkeys::WriteKeyFile(key, entries, 2, reason)) << reason;
      EXPECT_EQ(AclOf(key), plainKey);
      EXPECT_EQ(ModeOf(key), ModeOf(shared + "/plain-key"));
    }
  }
  // Without a default ACL the umask shapes a new document.
  hook::ForceNamedTemps(true);
  umask(027);
  ASSERT_TRUE(Save(dir / "masked", "new", reason)) << reason;
  EXPECT_EQ(ModeOf(dir / "masked"), 0640u);
  umask(umaskBefore);
}

// ---------------------------------------------------------------------------
// Concurrent saves of one file.

TEST_F(SafeFile, ConcurrentSavesOfOneFileNeverFailEachOther) {
  const std::string doc = dir / "doc";
  struct Case {
    const char* name;
    bool named, linked;
  } cases[] = {{"unnamed temporary files", false, false},
               {"named temporary files", true, false},
               {"in place, one after the other under the lock", false, true},
               {"in place, named copies", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "twin");
    WriteAll(doc, "");
    if (c.linked) link(doc.c_str(), (dir / "twin").c_str());
    std::vector<pid_t> children;
    for (int p = 0; p < 8; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        hook::ForceNamedTemps(c.named);
        int failures = 0;
        const std::string mine = std::string(1000 + p, static_cast<char>('a' + p));
        for (int i = 0; i < 60; ++i) {
          std::string r;
          if (!Save(doc, mine, r)) {
            std::fprintf(stderr, "save failed: %s\n", r.c_str());
            ++failures;
          }
        }
        _exit(failures > 100 ? 100 : failures);
      }
      children.push_back(pid);
    }
    int failures = 0;
    for (const pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      failures += WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
    }
    EXPECT_EQ(failures, 0);
    const std::string last = ReadAll(doc);
    ASSERT_GE(last.size(), 1000u);
    EXPECT_EQ(last, std::string(last.size(), static_cast<char>('a' + last.size() - 1000)));
    if (c.linked) {
      EXPECT_EQ(ReadAll(dir / "twin"), last);
    }
    EXPECT_EQ(dir.List(), (c.linked ? std::vector<std::string>{"doc", "state", "twin"}
                                    : std::vector<std::string>{"doc", "state"}));
  }
}

// ---------------------------------------------------------------------------
// Links on the way to the file.

TEST_F(SafeFile, LinksAnywhereInThePathFollowTheOwnerRule) {
  // One's own sticky folder and one's own link in it: followed, mid-path too.
  const std::string shared = dir / "shared", home = dir / "home";
  mkdir(shared.c_str(), 0755);
  chmod(shared.c_str(), 01777);
  mkdir(home.c_str(), 0755);
  ASSERT_EQ(symlink(home.c_str(), (shared + "/work").c_str()), 0);
  ASSERT_TRUE(Save(shared + "/work/doc", "mine", reason)) << reason;
  EXPECT_EQ(ReadAll(home + "/doc"), "mine");
  struct stat st;
  ASSERT_EQ(lstat((shared + "/work").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A relative link whose way back goes through "..".
  ASSERT_EQ(symlink("../home", (shared + "/back").c_str()), 0);
  ASSERT_TRUE(Save(shared + "/back/../home/doc", "again", reason)) << reason;
  EXPECT_EQ(ReadAll(home + "/doc"), "again");

  if (getuid() != 0) return;  // the rest needs another user
  // Another user's folder link in root's shared folder: the victim's save
  // through it would land in that user's choice of folder.
  const std::string victim = dir / "victim", planted = dir / "planted";
  mkdir(victim.c_str(), 0755);
  mkdir(planted.c_str(), 0777);
  chmod(planted.c_str(), 0777);
  WriteAll(planted + "/doc", "attacker's");
  chmod((planted + "/doc").c_str(), 0666);
  ASSERT_EQ(unlink((shared + "/work").c_str()), 0);
  ASSERT_EQ(symlink(planted.c_str(), (shared + "/work").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/work").c_str(), Nobody, Nobody), 0);
  for (const std::string& name : {shared + "/work/doc", shared + "/work/sub/../doc"}) {
    reason.clear();
    EXPECT_FALSE(Save(name, "victim's secret", reason));
    EXPECT_EQ(reason, "the symbolic link " + shared + "/work in the shared folder " + shared +
                          " belongs to another user and is not followed");
    EXPECT_EQ(ReadAll(planted + "/doc"), "attacker's");
  }
  // The same link saved through by its owner is followed.
  EXPECT_EQ(InChild(true,
                    [&] {
                      std::string r;
                      return Save(shared + "/work/doc", "nobody's", r) ? 0 : 1;
                    }),
            0);
  EXPECT_EQ(ReadAll(planted + "/doc"), "nobody's");
}

// ---------------------------------------------------------------------------
// Settings and language files.

TEST_F(SafeFile, SettingsFileFailuresKeepThePreviousSettings) {
  const std::string ini = dir / "quorvan.ini";
  const std::string before = "[METOD]\nDES=1\nTEA=0\n";
  struct Case {
    TStep step;
    TSysCall call;
    int error;
    bool thrown;
  } cases[] = {
      {TStep::WriteTemp, TSysCall::Write, ENOSPC, true},
      {TStep::FlushTemp, TSysCall::Fsync, EIO, true},
      {TStep::Replace, TSysCall::Rename, EIO, true},
      {TStep::FlushFolder, TSysCall::Fsync, EIO, false},  // the settings are in place
      {TStep::WriteTemp, TSysCall::Write, EINTR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    WriteAll(ini, before);
    TIniFile settings(ini);
    settings.WriteBool("METOD", "TEA", true);
    hook::FailCall(c.step, c.call, c.error);
    if (c.thrown) {
      EXPECT_THROW(settings.UpdateFile(), EIniFileError);
    } else {
      EXPECT_NO_THROW(settings.UpdateFile());
    }
    hook::ClearFaults();
    EXPECT_EQ(ReadAll(ini), c.thrown ? before : "[METOD]\nDES=1\nTEA=1\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"quorvan.ini", "state"}));
  }
  try {
    hook::FailCall(TStep::FlushTemp, TSysCall::Fsync, EIO);
    TIniFile(ini).UpdateFile();
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileError& e) {
    EXPECT_STREQ(e.what(), ("Unable to create file \"" + ini + "\": Input/output error").c_str());
  }
}

TEST_F(SafeFile, APipeAsSettingsOrLanguageFileNeverHoldsUpTheStart) {
  const std::string ini = dir / "quorvan.ini", list = dir / "velmor.lng", lang = dir / "x.ini";
  for (const auto& name : {ini, list, lang}) ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  // In a child, so that a hang shows as a failure (the alarm) instead of
  // holding the run.
  const int rc = InChild(false, [&] {
    const TIniFile settings(ini);
    if (settings.SectionExists("LANGUAGES")) return 2;
    if (vellangfile::ReadSavedStem(ini).str() != "RUSSIAN") return 3;
    const auto listing = vellangfile::ReadLangList(list, TShortString("RUSSIAN"));
    if (listing.Entries != std::vector<std::string>{vellangfile::FallbackEntry}) return 4;
    vellangfile::TLangFile file;
    if (file.Load(lang, "")) return 5;
    std::string r;
    TIniFile writable(ini);
    writable.WriteBool("METOD", "DES", true);
    try {
      writable.UpdateFile();
      return 6;
    } catch (const EIniFileError&) {
    }
    return 0;
  });
  EXPECT_EQ(rc, 0);
  struct stat st;
  ASSERT_EQ(lstat(ini.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is not replaced";
}

}  // namespace
