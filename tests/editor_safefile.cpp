// The save paths under faults: every moment keeps a complete copy of the old
// or the new document, nothing is readable by others, owners stay, and the
// reported result is what the disk holds.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "editor/core/IniFiles.h"
#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/core/vellangfile.h"
#include "editor/core/velsafefile.h"
#include "support/passchain.h"

using testsupport::ReadAll;
using testsupport::RecorderHost;
using testsupport::ScratchDir;
using testsupport::WriteAll;
using velsafefile::TSafeWriter;
using velsafefile::TSysCall;
namespace hook = velsafefile::testhook;
namespace g = velglobals;

namespace {

constexpr uid_t Nobody = 65534;

// When the tests run as root: nobody, in no other group.
bool BecomeNobody() {
  return getuid() != 0 ||
         (setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0);
}

// Runs Body in a child process, as nobody when asked and the tests run as
// root, and returns its exit status (or -1 when it did not exit).
int InChild(bool asNobody, const std::function<int()>& Body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);  // a hang fails the test instead of holding the run
    if (asNobody && !BecomeNobody()) _exit(90);
    _exit(Body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
    hook::ForceNamedTemps(false);
  }
  // A document with a second hard link, so it is saved in place.
  std::string Linked(const std::string& old) {
    const std::string doc = dir / "doc";
    WriteAll(doc, old);
    link(doc.c_str(), (dir / "twin").c_str());
    return doc;
  }

  ScratchDir dir;
  std::string reason, unflushed;
};

// ---------------------------------------------------------------------------
// In place: a kill at any moment.

TEST_F(SafeFile, AKillDuringAnInPlaceSaveLeavesTheOldOrTheNewDocumentComplete) {
  const std::string oldDoc = testsupport::RandomText(3 << 20, 1),
                    newDoc = testsupport::RandomText(3 << 20, 2) + "tail";
  struct Case {
    const char* name;
    bool unwritableFolder;
  } cases[] = {{"hard link", false}, {"folder the user may not write", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir / (c.unwritableFolder ? "shut" : "open");
    const std::string doc = folder + "/doc", state = dir / "state/quorvan";
    mkdir(folder.c_str(), 0755);
    const auto reset = [&] {
      chmod(folder.c_str(), 0755);
      for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != "doc" && e.path().filename() != "twin")
          std::filesystem::remove(e.path());
      std::filesystem::remove_all(state);
      WriteAll(doc, oldDoc);  // the same file: truncated and rewritten
      if (!c.unwritableFolder && !std::filesystem::exists(folder + "/twin"))
        link(doc.c_str(), (folder + "/twin").c_str());
      if (getuid() == 0) {
        // The saver is nobody: its file, and its folder unless it is the shut one.
        chown(doc.c_str(), Nobody, Nobody);
        chown((dir / "state").c_str(), Nobody, Nobody);
        if (!c.unwritableFolder) chown(folder.c_str(), Nobody, Nobody);
      }
      if (c.unwritableFolder) chmod(folder.c_str(), 0555);
    };
    // A child that saves once; the parent hears when the save begins (after
    // the fork and the change of user), and may kill it from then on.
    const auto startSaver = [&](pid_t& pid) {
      int ready[2];
      if (pipe(ready) != 0) return false;
      pid = fork();
      if (pid == 0) {
        if (!BecomeNobody()) _exit(90);
        std::string r;
        const char go = 1;
        if (write(ready[1], &go, 1) != 1) _exit(91);
        _exit(Save(doc, newDoc, r) ? 0 : 1);
      }
      close(ready[1]);
      char go = 0;
      const bool started = read(ready[0], &go, 1) == 1;
      close(ready[0]);
      return started;
    };
    // How long one save takes here, so the kills spread over all of it.
    reset();
    pid_t pid = 0;
    ASSERT_TRUE(startSaver(pid));
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(pid, &status, 0);
    const auto span = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadAll(doc), newDoc);

    std::mt19937 rng(7);
    int mixed = 0;
    for (int kill = 0; kill < 20; ++kill) {
      reset();
      ASSERT_TRUE(startSaver(pid));
      if (kill < 10) {
        // Anywhere in the save.
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(span) *
                                    std::uniform_real_distribution<double>(0.0, 1.1)(rng));
      } else {
        // Once the overwrite has begun (the document's first bytes are new),
        // where a bare overwrite would leave a mixed file.
        const int fd = open(doc.c_str(), O_RDONLY | O_CLOEXEC);
        char head[64];
        const auto limit = std::chrono::steady_clock::now() + 3 * span;
        while (std::chrono::steady_clock::now() < limit &&
               !(pread(fd, head, sizeof head, 0) == sizeof head &&
                 std::memcmp(head, newDoc.data(), sizeof head) == 0)) {
        }
        close(fd);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(rng)));
      }
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      chmod(folder.c_str(), 0755);
      const std::string now = ReadAll(doc);
      if (now == oldDoc) {
        // Stopped before the overwrite: the copies were still unnamed, or
        // complete, named just before it; never a part of one.
        for (const std::string& place : {folder, state}) {
          if (!std::filesystem::exists(place)) continue;
          for (const auto& e : std::filesystem::directory_iterator(place)) {
            if (e.path() == doc || e.path().filename() == "twin") continue;
            const std::string bytes = ReadAll(e.path());
            EXPECT_TRUE(bytes == oldDoc || bytes == newDoc)
                << "kill " << kill << " before the overwrite left " << e.path() << ", "
                << bytes.size() << " bytes";
          }
        }
      }
      if (now == oldDoc || now == newDoc) continue;
      ++mixed;
      // The document is mid-way: a complete copy must be on disk.
      bool copy = false;
      for (const std::string& place : {folder, state}) {
        if (!std::filesystem::exists(place)) continue;
        for (const auto& e : std::filesystem::directory_iterator(place)) {
          const std::string bytes = ReadAll(e.path());
          copy = copy || (e.path() != doc && (bytes == oldDoc || bytes == newDoc));
        }
      }
      EXPECT_TRUE(copy) << "kill " << kill << " left a mixed file and no complete copy";
    }
    std::cout << c.name << ": " << mixed << " of 20 kills landed while the file was mixed\n";
  }
}

// ---------------------------------------------------------------------------
// In place: system calls that fail.

TEST_F(SafeFile, InPlaceFailuresPutTheOldBytesBack) {
  const std::string oldDoc = "the old document, longer than the new one";
  const std::string newDoc = "the new one";
  // Calls of one in-place save of a small document, in order: write 1 (the
  // new copy), fsync 1 (it), read 1 + write 2 (the old copy), fsync 2 (it),
  // link 1 + 2 (their names, where they were unnamed), fsync 3 (the
  // folder), fallocate 1, read 2 + write 3 (overwrite),
  // ftruncate 1, fsync 4 (the document); putting back: read 3 + write 4,
  // ftruncate 2, fsync 5.
  struct Case {
    TSysCall call;
    int nth, error, times;
    bool saved;
    const char* reason;  // the reason begins with this
  } cases[] = {
      {TSysCall::Write, 1, ENOSPC, 1, false, "No space left on device"},
      {TSysCall::Fsync, 1, EIO, 1, false, "Input/output error"},
      {TSysCall::Write, 2, EDQUOT, 1, false, "Disk quota exceeded"},
      {TSysCall::Link, 1, ENOSPC, 1, false, "No space left on device"},
      {TSysCall::Link, 2, EDQUOT, 1, false, "Disk quota exceeded"},
      {TSysCall::Fallocate, 1, ENOSPC, 1, false, "No space left on device"},
      {TSysCall::Write, 3, EIO, 1, false, "Input/output error"},
      {TSysCall::Write, 3, ENOSPC, 1, false, "No space left on device"},
      {TSysCall::Write, 3, EDQUOT, 1, false, "Disk quota exceeded"},
      {TSysCall::Read, 2, EIO, 1, false, "Input/output error"},
      {TSysCall::Ftruncate, 1, EIO, 1, false, "Input/output error"},
      {TSysCall::Fallocate, 1, EOPNOTSUPP, 1, true, ""},
      {TSysCall::Write, 3, EINTR, 1, true, ""},
      {TSysCall::Read, 1, EINTR, 1, true, ""},
      {TSysCall::Fsync, 4, EINTR, 1, true, ""},
      {TSysCall::Ftruncate, 1, EINTR, 1, true, ""},
      {TSysCall::Fallocate, 1, EINTR, 1, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.call)) + "/" + std::to_string(c.nth) + " " +
                 std::strerror(c.error));
    const std::string doc = Linked(oldDoc);
    struct stat before, after;
    ASSERT_EQ(stat(doc.c_str(), &before), 0);
    hook::FailCall(c.call, c.nth, c.error, c.times);
    reason.clear();
    EXPECT_EQ(Save(doc, newDoc, reason, &unflushed), c.saved);
    hook::ClearFaults();
    EXPECT_EQ(ReadAll(doc), c.saved ? newDoc : oldDoc);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    EXPECT_EQ(unflushed, "");
    ASSERT_EQ(stat(doc.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state", "twin"})) << "no copy left";
    std::filesystem::remove(dir / "twin");
  }
}

TEST_F(SafeFile, WhenTheOldBytesCannotBePutBackTheReasonNamesTheCopies) {
  const std::string doc = Linked("old bytes");
  hook::FailCall(TSysCall::Write, 3, EIO, 2);  // the overwrite and the putting back
  EXPECT_FALSE(Save(doc, "new bytes", reason));
  hook::ClearFaults();
  const auto olds = Matching(dir, ".quorvan-", ".old"), news = Matching(dir, ".quorvan-", ".new");
  ASSERT_EQ(olds.size(), 1u);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(ReadAll(dir / olds[0]), "old bytes");
  EXPECT_EQ(ReadAll(dir / news[0]), "new bytes");
  EXPECT_EQ(reason,
            "Input/output error; the file could not be put back as it was (Input/output "
            "error): the old document is kept in " +
                (dir / olds[0]) + ", the new one in " + (dir / news[0]));
  EXPECT_EQ(ModeOf(dir / olds[0]), 0600u);
  EXPECT_EQ(ModeOf(dir / news[0]), 0600u);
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

TEST_F(SafeFile, InPlaceBytesThatCannotBeFlushedCountAsSavedAndKeepTheCopies) {
  const std::string doc = Linked("old bytes");
  hook::FailCall(TSysCall::Fsync, 4, EIO);  // the document's own flush
  EXPECT_TRUE(Save(doc, "new bytes", reason, &unflushed));
  hook::ClearFaults();
  EXPECT_EQ(ReadAll(doc), "new bytes");
  const auto olds = Matching(dir, ".quorvan-", ".old"), news = Matching(dir, ".quorvan-", ".new");
  ASSERT_EQ(olds.size(), 1u);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(ReadAll(dir / olds[0]), "old bytes");
  EXPECT_EQ(unflushed, "Input/output error; copies are kept: the old document in " +
                           (dir / olds[0]) + ", the new one in " + (dir / news[0]));
}

// ---------------------------------------------------------------------------
// The rename path: what is reported is what the disk holds.

TEST_F(SafeFile, RenamePathReportsWhatTheDiskHolds) {
  // Calls: write 1 (the temporary file), fsync 1 (it), link 1 (its name),
  // rename 1, then the folder: open + fsync 2, or syncfs when it cannot be
  // opened; close 1.
  struct Case {
    std::vector<std::tuple<TSysCall, int, int>> faults;
    bool saved;
    const char* reason;  // failure: the reason; saved: the unflushed note
  } cases[] = {
      {{{TSysCall::Write, 1, EIO}}, false, "Input/output error"},
      {{{TSysCall::Fsync, 1, EIO}}, false, "Input/output error"},
      {{{TSysCall::Link, 1, ENOSPC}}, false, "No space left on device"},
      {{{TSysCall::Rename, 1, EIO}}, false, "Input/output error"},
      {{{TSysCall::Fsync, 2, EIO}}, true, "the folder %: Input/output error"},
      {{{TSysCall::OpenFolder, 1, EACCES}, {TSysCall::Syncfs, 1, EIO}},
       true,
       "the folder %: Input/output error"},
      {{{TSysCall::Close, 1, EIO}}, true, "Input/output error"},
      {{{TSysCall::OpenFolder, 1, EACCES}}, true, ""},
      {{{TSysCall::Write, 1, EINTR}}, true, ""},
      {{{TSysCall::Fsync, 1, EINTR}, {TSysCall::Rename, 1, EINTR}}, true, ""},
      {{{TSysCall::Fsync, 2, EINTR}, {TSysCall::Link, 1, EINTR}}, true, ""},
      {{{TSysCall::OpenFolder, 1, EACCES}, {TSysCall::Syncfs, 1, EINTR}}, true, ""},
      {{{TSysCall::Close, 1, EINTR}}, true, ""},
  };
  const std::string doc = dir / "doc";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    WriteAll(doc, "old");
    for (const auto& [call, nth, error] : c.faults) hook::FailCall(call, nth, error);
    reason.clear();
    const bool saved = Save(doc, "new", reason, &unflushed);
    hook::ClearFaults();
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(ReadAll(doc), saved ? "new" : "old");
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
  // other failure still stops the save.
  struct Case {
    int error;
    bool saved;
  } cases[] = {{EPERM, true}, {ENOSYS, true}, {EOPNOTSUPP, true}, {EIO, false}, {EROFS, false}};
  const std::string doc = dir / "doc";
  for (const bool named : {false, true}) {
    hook::ForceNamedTemps(named);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + std::strerror(c.error));
      for (const bool exists : {true, false}) {
        std::filesystem::remove(doc);
        if (exists) {
          WriteAll(doc, "old");
          chmod(doc.c_str(), 0644);
        }
        hook::FailCall(TSysCall::Chmod, 1, c.error);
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
  hook::FailCall(TSysCall::Rename, 1, EIO);
  EXPECT_FALSE(Save(doc, "new", reason));
  EXPECT_EQ(ReadAll(doc), "old");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state"}));
  hook::FailCall(TSysCall::Fsync, 2, EIO);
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
  hook::FailCall(TSysCall::Fsync, 2, EIO);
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
  hook::FailCall(TSysCall::Fsync, 2, EIO);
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
    // The copies of an in-place save: unnamed until the overwrite, or named
    // and the user's alone.
    SCOPED_TRACE(named ? "named copies" : "unnamed copies");
    hook::ForceNamedTemps(named);
    const std::string doc = Linked("old");
    chmod(doc.c_str(), 0644);
    TSafeWriter w;
    ASSERT_TRUE(w.Open(doc, reason) && w.Start(reason) && w.Write("new", 3, reason));
    const auto news = Matching(dir, ".quorvan-", ".new");
    ASSERT_EQ(news.size(), named ? 1u : 0u);
    for (const auto& n : news) EXPECT_EQ(ModeOf(dir / n), 0600u);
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

// ---------------------------------------------------------------------------
// Concurrent saves of one file.

TEST_F(SafeFile, ConcurrentSavesOfOneFileNeverFailEachOther) {
  const std::string doc = dir / "doc";
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
    std::vector<pid_t> children;
    for (int p = 0; p < 8; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        hook::ForceNamedTemps(named);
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
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "state"}));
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
    TSysCall call;
    int nth, error;
    bool thrown;
  } cases[] = {
      {TSysCall::Write, 1, ENOSPC, true},
      {TSysCall::Fsync, 1, EIO, true},
      {TSysCall::Rename, 1, EIO, true},
      {TSysCall::Fsync, 2, EIO, false},  // the folder: the settings are in place
      {TSysCall::Write, 1, EINTR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    WriteAll(ini, before);
    TIniFile settings(ini);
    settings.WriteBool("METOD", "TEA", true);
    hook::FailCall(c.call, c.nth, c.error);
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
    hook::FailCall(TSysCall::Fsync, 1, EIO);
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
