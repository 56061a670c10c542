// The save and open jobs: the document file, the pass order, progress, and
// the failures that must never cost the previous file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/core/vellockwait.h"
#include "editor/core/velsafecalls.h"
#include "editor/core/velsafefile.h"
#include "support/passchain.h"
#include "support/savers.h"
#include "support/scopedenv.h"

using testsupport::InChild;
using testsupport::ReadAll;
using testsupport::RecorderHost;
using testsupport::ScratchDir;
using testsupport::WriteAll;
using velkeys::TKeyKind;
namespace g = velglobals;

namespace {

// Each test starts from reset globals with a four-entry CHR key and only the CHR pass ticked, so
// "ABCDEF" saves as "DCBAEF": the group "ABCD" becomes "DCBA", and the two-byte tail "EF", shorter
// than the key, stays as it is.
class Job : public ::testing::Test {
 protected:
  void SetUp() override {
    g::ResetGlobals();
    const std::vector<std::uint16_t> rev{3, 2, 1, 0}, bit{1, 2, 3, 4, 5, 6, 7, 0};
    velkeys::SetKey(TKeyKind::CHR, rev.data(), rev.size());
    velkeys::SetKey(TKeyKind::BIT, bit.data(), bit.size());
    host.Only({psCHR});
  }
  void TearDown() override { g::ResetGlobals(); }

  // Every call builds a fresh job on the shared host, so the host's messages, statuses and
  // positions pile up across calls until a test clears them.
  bool Save(const std::string& name, const std::string& text) {
    TVelCryptJob job(host);
    return job.SaveFile(name, text);
  }
  bool Load(const std::string& name, std::string& text) {
    TVelCryptJob job(host);
    return job.LoadFile(name, text);
  }
  // The tests append the reason, such as a system error text, after the newline.
  std::string UnableText(const std::string& name) {
    return "Unable to open the in file: " + name + "\n";
  }
  // rfind starting at position 0 can only match at the start, which makes this a prefix test.
  bool StartsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

  RecorderHost host;
  ScratchDir dir;
  // The copies of in-place saves go here, never into the tester's home.
  ScratchDir state;
  // Members initialise in declaration order, so state exists before its path is read here.
  // XDG_STATE_HOME sends the copies of in-place saves into state, whose quorvan folder later tests
  // inspect.
  testsupport::ScopedEnv stateHome{"XDG_STATE_HOME", state.Path().string()};
};

TEST_F(Job, SavesAndOpensTheWorkedExample) {
  ASSERT_TRUE(Save(dir / "doc", "ABCDEF"));
  EXPECT_EQ(ReadAll(dir / "doc"), "DCBAEF");
  // The memo starts non-empty, so the load is seen to replace its text rather than add to it.
  std::string text = "memo";
  ASSERT_TRUE(Load(dir / "doc", text));
  EXPECT_EQ(text, "ABCDEF");
  EXPECT_TRUE(host.Messages.empty());
  // Only the document is left, with no temporary file or copy beside it.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"doc"});
}

TEST_F(Job, RunsTheTickedPassesInChainOrderAndBack) {
  host.Only({psCHR, psBIT});
  ASSERT_TRUE(Save(dir / "doc", "Hello, pass chain"));
  // Status lists only the ticked passes, in chain order, and then "Save..." for the transfer.
  EXPECT_EQ(host.Status, (std::vector<std::string>{"CHR", "BIT", "Save..."}));
  std::vector<int> up(PassCount), down(PassCount);
  // up runs from 1 to PassCount and down the other way. The host is asked about every step number,
  // ticked or not: ascending on save, descending on load.
  for (int k = 0; k < PassCount; ++k) up[k] = k + 1, down[k] = PassCount - k;
  EXPECT_EQ(host.Asked, up);

  host.Status.clear();
  host.Asked.clear();
  std::string text;
  ASSERT_TRUE(Load(dir / "doc", text));
  EXPECT_EQ(text, "Hello, pass chain");
  // A load transfers first and then undoes the passes in reverse chain order.
  EXPECT_EQ(host.Status, (std::vector<std::string>{"Load...", "BIT", "CHR"}));
  EXPECT_EQ(host.Asked, down);
}

TEST_F(Job, SameInputGivesTheSameFileAndEmptyStaysEmpty) {
  host.Only({psCHR, psBIT});
  const std::string text = testsupport::RandomText(100000, 3);
  ASSERT_TRUE(Save(dir / "a", text));
  ASSERT_TRUE(Save(dir / "b", text));
  // Two saves of the same text give identical bytes, and the file is exactly as long as the text,
  // so nothing random and no header or padding is written.
  EXPECT_EQ(ReadAll(dir / "a"), ReadAll(dir / "b"));
  EXPECT_EQ(ReadAll(dir / "a").size(), text.size());

  // An empty document gives an empty file, and loading that file empties the memo.
  ASSERT_TRUE(Save(dir / "empty", ""));
  EXPECT_EQ(ReadAll(dir / "empty"), "");
  std::string back = "not empty";
  ASSERT_TRUE(Load(dir / "empty", back));
  EXPECT_EQ(back, "");
}

TEST_F(Job, TransferMovesBlocksOf32767BytesUnderTheProgressBar) {
  host.Only({});
  // The lengths are exactly one block, one byte past it, and several blocks.
  for (std::size_t L : {32767, 32768, 100000}) {
    host.Positions.clear();
    ASSERT_TRUE(Save(dir / "doc", std::string(L, 'z')));
    EXPECT_EQ(host.Max, static_cast<std::int64_t>(L));
    std::vector<std::int64_t> expect;
    // Positions mark the start of each block. 32767 gives {0}, 32768 gives {0, 32767}, and 100000
    // gives {0, 32767, 65534, 98301}.
    for (std::size_t i = 0; i < L; i += 32767) expect.push_back(static_cast<std::int64_t>(i));
    EXPECT_EQ(host.Positions, expect) << L;
    EXPECT_EQ(ReadAll(dir / "doc"), std::string(L, 'z'));
  }
}

TEST_F(Job, ReplacingAFileKeepsItsPermissionBits) {
  WriteAll(dir / "doc", "old");
  // An existing file's mode of 0640 must survive the save.
  chmod((dir / "doc").c_str(), 0640);
  ASSERT_TRUE(Save(dir / "doc", "new text"));
  struct stat st;
  ASSERT_EQ(stat((dir / "doc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file takes 0666 masked by the umask, so 0666 & ~022 = 0644. The old umask is restored at
  // once so later tests are not affected.
  const mode_t old = umask(022);
  ASSERT_TRUE(Save(dir / "fresh", "x"));
  umask(old);
  ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(Job, SymbolicLinksAreWrittenThrough) {
  mkdir((dir / "real").c_str(), 0755);
  WriteAll(dir / "real/doc", "old");
  ASSERT_EQ(symlink((dir / "real/doc").c_str(), (dir / "abs").c_str()), 0);
  // rel is resolved from the link's own folder. dangling points at a file that does not exist yet,
  // and the save creates it.
  ASSERT_EQ(symlink("real/doc", (dir / "rel").c_str()), 0);
  ASSERT_EQ(symlink("real/new", (dir / "dangling").c_str()), 0);

  ASSERT_TRUE(Save(dir / "abs", "ABCD"));
  EXPECT_EQ(ReadAll(dir / "real/doc"), "DCBA");
  ASSERT_TRUE(Save(dir / "rel", "ABCDEF"));
  EXPECT_EQ(ReadAll(dir / "real/doc"), "DCBAEF");
  ASSERT_TRUE(Save(dir / "dangling", "WXYZ"));
  EXPECT_EQ(ReadAll(dir / "real/new"), "ZYXW");
  struct stat st;
  // Each link stays a symbolic link: the save writes its target and never puts a plain file in its
  // place.
  for (const char* link : {"abs", "rel", "dangling"}) {
    ASSERT_EQ(lstat((dir / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"abs", "dangling", "real", "rel"}));
}

TEST_F(Job, PathsLongerThan255BytesAreNotCut) {
  std::string path = dir.Path().string();
  // Nested folders with 60-byte names are added until the path passes 400 bytes.
  while (path.size() < 400) {
    path += "/" + std::string(60, 'd');
    mkdir(path.c_str(), 0755);
  }
  const std::string name = path + "/document.txt";
  ASSERT_GT(name.size(), 255u);
  ASSERT_TRUE(Save(name, "ABCDEF"));
  EXPECT_EQ(ReadAll(name), "DCBAEF");
  std::string text;
  ASSERT_TRUE(Load(name, text));
  EXPECT_EQ(text, "ABCDEF");
  // Nothing is created at the path cut short to 255 bytes.
  EXPECT_FALSE(std::filesystem::exists(name.substr(0, 255)));
}

TEST_F(Job, FilesThatCannotBeOpenedAreReportedWithNameAndReason) {
  WriteAll(dir / "doc", "old");
  mkdir((dir / "folder").c_str(), 0755);
  struct Case {
    std::string name;
    const char* reason;
  } cases[] = {{dir / "missing/doc", "No such file or directory"},
               {dir / "folder", "Is a directory"},
               {"", "No such file or directory"}};
  for (const auto& c : cases) {
    host.Messages.clear();
    host.Status.clear();
    EXPECT_FALSE(Save(c.name, "ABCDEF"));
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_EQ(host.Messages[0], UnableText(c.name) + c.reason);
    EXPECT_TRUE(host.Status.empty()) << "no pass runs before the file is ready";
    std::string text = "memo";
    host.Messages.clear();
    // The folder is loaded under its own name and the other names with an x appended. Each failed
    // load leaves the memo as it was and reports one message.
    EXPECT_FALSE(Load(c.name + (c.name == dir / "folder" ? "" : "x"), text));
    EXPECT_EQ(text, "memo");
    ASSERT_EQ(host.Messages.size(), 1u);
  }
  // The existing doc is never touched, and nothing else is created.
  EXPECT_EQ(ReadAll(dir / "doc"), "old");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "folder"}));
}

// A pipe, a device or a file of /proc is no document: refused by name, the
// memo kept, and nothing waits for a writer.
TEST_F(Job, OnlyRegularFilesOpen) {
  // Opening a FIFO for reading with no writer blocks, so this test finishes only if the job
  // refuses the pipe without waiting on it.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const std::string& name : {dir / "pipe", std::string("/dev/zero"),
                                  std::string("/dev/urandom"), std::string("/proc/self/status")}) {
    host.Messages.clear();
    std::string text = "memo";
    EXPECT_FALSE(Load(name, text)) << name;
    EXPECT_EQ(text, "memo") << name;
    EXPECT_EQ(host.Messages, std::vector<std::string>{UnableText(name) + "not a regular file"});
    std::string msg;
    // Key files go through the same regular-file check.
    EXPECT_FALSE(velkeys::LoadKey(TKeyKind::CHR, name, msg)) << name;
  }
  // The failed key loads leave the four-entry key from SetUp in place.
  EXPECT_EQ(velkeys::KeyLength(TKeyKind::CHR), 4);
}

TEST_F(Job, AFileTooLargeToHoldIsRefusedBeforeAllocating) {
  if (AvailableMemory() < 0) GTEST_SKIP() << "the system reports no available memory";
  const std::string name = dir / "huge";
  const std::int64_t size = std::int64_t{1} << 40;
  WriteAll(name, "");
  // A sparse file of 1 TiB takes no disk space. File systems that refuse to make one skip the
  // test.
  if (truncate(name.c_str(), size) != 0) GTEST_SKIP() << "no sparse file of 1 TiB here";
  std::string text = "memo";
  EXPECT_FALSE(Load(name, text));
  EXPECT_EQ(text, "memo");
  ASSERT_EQ(host.Messages.size(), 1u);
  EXPECT_TRUE(StartsWith(host.Messages[0], UnableText(name))) << host.Messages[0];
  // The message gives the file's size in bytes.
  EXPECT_NE(host.Messages[0].find(std::to_string(size) + " bytes"), std::string::npos)
      << host.Messages[0];
  EXPECT_TRUE(host.Status.empty()) << "nothing was read";
}

// Watches the folder each time the job lets events through.
struct FolderWatch : RecorderHost {
  // The folder is listed at every event, so Dir must be set before the job runs.
  const ScratchDir* Dir = nullptr;
  std::vector<std::pair<std::string, bool>> Seen;  // status, a temporary file exists
  std::function<void()> OnEvent;
  void ProcessMessages() override {
    bool temp = false;
    // Temporary files are recognised by the ".quorvan-" prefix.
    for (const auto& n : Dir->List()) temp = temp || n.rfind(".quorvan-", 0) == 0;
    // Each event pairs the latest status, or "" before any, with whether a temporary file exists
    // at that moment.
    Seen.emplace_back(Status.empty() ? "" : Status.back(), temp);
    // This lets a test act at a chosen event, for example by exiting the process.
    if (OnEvent) OnEvent();
  }
};

TEST_F(Job, TheTemporaryFileExistsOnlyOnceTheBytesAreReady) {
  // Unnamed, it never shows; named (a file system without unnamed files), it
  // shows from the transfer on.
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    // The hook is switched off straight after the save so that later cases and tests use the
    // default path.
    velsafecalls::testhook::ForceNamedTemps(named);
    FolderWatch watch;
    watch.Dir = &dir;
    watch.Only({psCHR, psBIT});
    TVelCryptJob job(watch);
    ASSERT_TRUE(job.SaveFile(dir / "doc", testsupport::RandomText(200000, 4)));
    velsafecalls::testhook::ForceNamedTemps(false);
    // Events under a pass status must never see a temporary file. Under "Save..." one is seen only
    // when temporaries are named.
    bool duringPasses = false, duringTransfer = false;
    for (const auto& [status, temp] : watch.Seen) {
      if (status == "CHR" || status == "BIT") duringPasses = duringPasses || temp;
      if (status == "Save...") duringTransfer = duringTransfer || temp;
    }
    EXPECT_FALSE(duringPasses);
    EXPECT_EQ(duringTransfer, named) << "the watch sees a name while the file is written";
    EXPECT_EQ(dir.List(), std::vector<std::string>{"doc"});
  }
}

TEST_F(Job, ASaveOfTheSameDocumentRemovesTheTemporaryFileAKilledSaveLeft) {
  // A save of name killed once it has written a slice (into its temporary
  // file when duringTransfer, else at any stage).
  const auto killedSave = [&](const std::string& name, bool duringTransfer) {
    // The child exits with 0 from inside the event handler. A return of 1 means the save ran to
    // its end without being cut off.
    return InChild(false, [&] {
      FolderWatch watch;
      watch.Dir = &dir;
      watch.Only({psCHR});
      watch.OnEvent = [&] {
        // The first position is 0, so a later position above 0 means at least one block of the
        // transfer has been written.
        if (!watch.Positions.empty() && watch.Positions.back() > 0 &&
            (!duringTransfer || watch.Status.back() == "Save..."))
          _exit(0);
      };
      TVelCryptJob job(watch);
      job.SaveFile(name, std::string(100000, 'k'));
      return 1;
    });
  };
  // A save killed while it writes an unnamed file leaves nothing behind.
  ASSERT_EQ(killedSave(dir / "doc", false), 0);
  // Killing a save that uses an unnamed temporary leaves an empty folder: no doc and no temporary.
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
  // A named one is left behind.
  velsafecalls::testhook::ForceNamedTemps(true);
  // The destructor switches named temporaries off whenever the test exits, including through a
  // failed ASSERT.
  struct Unnamed {
    ~Unnamed() { velsafecalls::testhook::ForceNamedTemps(false); }
  } unnamed;
  // Two killed saves, of doc and of other, each leave one named temporary behind.
  for (const char* doc : {"doc", "other"}) ASSERT_EQ(killedSave(dir / doc, true), 0);
  auto temps = [&] {
    std::vector<std::string> out;
    for (const auto& n : dir.List())
      if (n.rfind(".quorvan-", 0) == 0) out.push_back(n);
    return out;
  };
  const auto left = temps();
  ASSERT_EQ(left.size(), 2u);
  // Saving doc removes only the temporary that doc's killed save left.
  ASSERT_TRUE(Save(dir / "doc", "ABCD"));
  EXPECT_EQ(ReadAll(dir / "doc"), "DCBA");
  const auto kept = temps();
  ASSERT_EQ(kept.size(), 1u) << "the other document's file stays";
  EXPECT_TRUE(std::count(left.begin(), left.end(), kept[0]));

  // A save of the same document that is still running keeps its file.
  velsafefile::TSafeWriter running;
  std::string reason;
  ASSERT_TRUE(running.Open(dir / "doc", reason) && running.Start(reason)) << reason;
  const auto live = temps();
  ASSERT_EQ(live.size(), 2u);
  ASSERT_TRUE(Save(dir / "doc", "ABCDEF"));
  EXPECT_EQ(temps(), live);
  // After Abandon and a save of other, only the two documents are left.
  running.Abandon();
  ASSERT_TRUE(Save(dir / "other", "ABCD"));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "other"}));
}

// A folder that may be written but not read: the new file is in place, and
// that is success.
TEST_F(Job, AFolderThatCannotBeReadDoesNotTurnASaveIntoAFailure) {
  const std::string folder = dir / "dropbox", doc = dir / "dropbox/doc";
  mkdir(folder.c_str(), 0700);
  WriteAll(doc, "old");
  // Root passes every permission check, so under root the folder and the file are given to uid
  // 65534.
  if (getuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(doc.c_str(), 65534, 65534), 0);
  }
  // Mode 0300 lets the owner create entries in the folder and pass through it, but not list it.
  chmod(folder.c_str(), 0300);
  // The saves run in a child, and the exit code names the step that failed, from 2 to 4.
  const int rc = InChild(true, [&] {
    if (!Save(doc, "ABCDEF")) return 2;
    if (!host.Messages.empty()) return 3;
    if (!Save(dir / "dropbox/new", "ABCD")) return 4;
    return 0;
  });
  // The mode is restored before the checks so that the parent can read the folder and remove it
  // later.
  chmod(folder.c_str(), 0700);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadAll(doc), "DCBAEF");
  EXPECT_EQ(ReadAll(dir / "dropbox/new"), "DCBA");
}

TEST_F(Job, HardLinksStayJoinedAndTheFileIsWrittenInPlace) {
  const std::string doc = dir / "doc", twin = dir / "twin";
  WriteAll(doc, "a longer old text");
  ASSERT_EQ(link(doc.c_str(), twin.c_str()), 0);
  struct stat before, after;
  ASSERT_EQ(stat(doc.c_str(), &before), 0);
  ASSERT_TRUE(Save(doc, "ABCDEF"));
  ASSERT_EQ(stat(doc.c_str(), &after), 0);
  // The same inode and a link count of 2 show the file was rewritten in place, not replaced, so
  // the twin sees the new bytes.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  // The old text was longer, so the file must be cut to the new length.
  EXPECT_EQ(ReadAll(twin), "DCBAEF") << "truncated to the new length";
  ASSERT_TRUE(Save(twin, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  // Each full group of four is reversed, from ABCD to DCBA through UVWX to XWVU, and the two-byte
  // tail YZ is left as it is.
  EXPECT_EQ(ReadAll(doc), "DCBAHGFELKJIPONMTSRQXWVUYZ");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"doc", "twin"}));
  // The copies made under state/quorvan for in-place saves are gone once the saves finish.
  EXPECT_TRUE(std::filesystem::is_empty(state.Path() / "quorvan")) << "the copies are gone";
}

// A writable file in a folder the user may not write is written in place;
// a new file there is refused, and the message names the folder.
TEST_F(Job, AFolderTheUserCannotWriteTakesAWritableFileInPlace) {
  const std::string folder = dir / "shut", doc = dir / "shut/doc", fresh = dir / "shut/new";
  mkdir(folder.c_str(), 0755);
  WriteAll(doc, "old text");
  // Root would pass every permission check, so under root the document and the state folder are
  // given to uid 65534.
  if (getuid() == 0) {
    ASSERT_EQ(chown(doc.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(state.Path().c_str(), 65534, 65534), 0);
  }
  // Mode 0555 forbids everyone but root to create entries in the folder, while the existing
  // document stays writable.
  chmod(folder.c_str(), 0555);
  const int rc = InChild(true, [&] {
    if (!Save(doc, "ABCDEF")) return 2;
    if (Save(fresh, "ABCD")) return 3;
    if (host.Messages != std::vector<std::string>{UnableText(fresh) + "the folder " + folder +
                                                  ": Permission denied"})
      return 4;
    return 0;
  });
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadAll(doc), "DCBAEF");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"shut"});
  EXPECT_FALSE(std::filesystem::exists(fresh));
  // The state folder holds only quorvan, which was created owner-only and is empty after the
  // in-place write.
  EXPECT_EQ(state.List(), std::vector<std::string>{"quorvan"});
  EXPECT_TRUE(std::filesystem::is_empty(state.Path() / "quorvan")) << "the copies are gone";
  EXPECT_EQ(std::filesystem::status(state.Path() / "quorvan").permissions(),
            std::filesystem::perms::owner_all);
}

TEST_F(Job, ReplacingAFileKeepsItsExtendedAttributes) {
  const std::string doc = dir / "doc";
  WriteAll(doc, "old");
  // File systems without user attributes skip the test.
  if (setxattr(doc.c_str(), "user.quorvan.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  struct stat before, after;
  ASSERT_EQ(stat(doc.c_str(), &before), 0);
  ASSERT_TRUE(Save(doc, "ABCDEF"));
  ASSERT_EQ(stat(doc.c_str(), &after), 0);
  // A new inode shows the file was replaced by rename, and yet the attribute is carried over.
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by rename";
  char value[16] = {};
  EXPECT_EQ(getxattr(doc.c_str(), "user.quorvan.note", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
}

// In a sticky world-writable folder a link is followed only when it belongs
// to the user or to the folder's owner, as the kernel does when it opens one.
TEST_F(Job, LinksInSharedFoldersFollowTheKernelRule) {
  // Owners: Me is the user running the tests; other owners need root.
  constexpr uid_t Me = static_cast<uid_t>(-2);
  const bool root = getuid() == 0;
  // Each case gives the folder's name, its mode, the owners of the folder and of the link, and
  // whether the save follows the link. Only the sticky, world-writable folder whose link belongs
  // to neither the user nor the folder's owner refuses.
  struct Case {
    const char* folder;
    mode_t mode;
    uid_t folderOwner, linkOwner;
    bool followed;
  } cases[] = {
      {"tmp-other-link", 01777, Me, 65534, false}, {"tmp-owner-link", 01777, 65534, 65534, true},
      {"tmp-own-link", 01777, Me, Me, true},       {"not-sticky", 0777, Me, 65534, true},
      {"sticky-closed", 01755, Me, 65534, true},
  };
  mkdir((dir / "real").c_str(), 0755);
  for (const auto& c : cases) {
    // Without root, only the cases where the user owns both the folder and the link run.
    if (!root && (c.folderOwner != Me || c.linkOwner != Me)) continue;
    // Me is a marker that this lambda maps to geteuid(). 65534 is another user, and giving a file
    // to that user needs root.
    const auto owner = [](uid_t u) { return u == Me ? geteuid() : u; };
    const std::string folder = dir / c.folder, target = dir / (std::string("real/") + c.folder);
    const std::string link = folder + "/doc";
    mkdir(folder.c_str(), 0755);
    // A group of -1 leaves the group unchanged.
    ASSERT_EQ(chown(folder.c_str(), owner(c.folderOwner), static_cast<gid_t>(-1)), 0);
    chmod(folder.c_str(), c.mode);
    WriteAll(target, "victim");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself, not of its target.
    ASSERT_EQ(lchown(link.c_str(), owner(c.linkOwner), static_cast<gid_t>(-1)), 0);
    host.Messages.clear();
    EXPECT_EQ(Save(link, "ABCDEF"), c.followed) << c.folder;
    // A refused link leaves its target's text untouched.
    EXPECT_EQ(ReadAll(target), c.followed ? "DCBAEF" : "victim") << c.folder;
    if (!c.followed) {
      EXPECT_EQ(host.Messages, std::vector<std::string>{UnableText(link) + "the symbolic link " +
                                                        link + " in the shared folder " + folder +
                                                        " belongs to another user and is not "
                                                        "followed"});
    }
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.folder;
  }
}

TEST_F(Job, ASaveThatFailsPartWayLeavesTheOldFile) {
  const std::string old = testsupport::RandomText(5000, 11);
  WriteAll(dir / "doc", old);
  const std::string name = dir / "doc";
  const int rc = InChild(false, [&] {
    // With SIGXFSZ ignored, going past the size limit makes write fail with "File too large"
    // instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    // The limit of 40000 bytes is below the 200000-byte text, so the save fails part way through.
    const rlimit lim{40000, 40000};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 2;
    if (Save(name, std::string(200000, 'n'))) return 3;
    if (host.Messages.size() != 1 || !StartsWith(host.Messages[0], UnableText(name))) return 4;
    if (host.Messages[0].find("File too large") == std::string::npos) return 5;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  // The old 5000-byte text is intact, and the temporary file has been removed.
  EXPECT_EQ(ReadAll(name), old);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"doc"}) << "the temporary file is gone";
}

TEST_F(Job, OpeningNeedsReadAccessOnlyAndUnwritableFilesAreKept) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(Save(dir / "doc", "ABCDEF"));
  chmod((dir / "doc").c_str(), 0444);
  // chmod runs after mkdir because the umask can mask the 0777 passed to mkdir.
  mkdir((dir / "open").c_str(), 0777);
  chmod((dir / "open").c_str(), 0777);
  const std::string doc = dir / "doc", fresh = dir / "open/new";
  // The exit codes mean: 2 the load failed, 3 the overwrite went through, 4 the message was wrong,
  // 5 the new file was refused.
  const int rc = InChild(true, [&] {
    std::string text;
    if (!Load(doc, text) || text != "ABCDEF") return 2;
    if (Save(doc, "overwritten")) return 3;  // the folder and the file are not ours
    if (host.Messages.size() != 1 || host.Messages[0] != UnableText(doc) + "Permission denied")
      return 4;
    if (!Save(fresh, "ABCD")) return 5;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadAll(doc), "DCBAEF");
  EXPECT_EQ(ReadAll(fresh), "DCBA");
}

TEST_F(Job, PassNamesFollowTheChain) {
  const char* names[] = {"DES",     "Blowfish", "IDEA",    "Misty1", "Rijndael",
                         "Twofish", "Cast128",  "Cast256", "RC2",    "RC5",
                         "RC6",     "GOST",     "TEA",     "CHR",    "BIT"};
  // PassName numbers the steps from 1 in chain order.
  for (int s = 1; s <= PassCount; ++s) EXPECT_STREQ(PassName(s), names[s - 1]);
  // Numbers outside the chain, such as 0 and 16, give an empty name.
  EXPECT_STREQ(PassName(0), "");
  EXPECT_STREQ(PassName(16), "");
}

// The document buffer is not zero-filled before the file is read into it, so
// a file that comes up short must leave nothing of that buffer behind: the
// file shrinks under the open (between two blocks), the open fails, and the
// memo's text and the job's buffer hold no byte that was never read.
TEST_F(Job, AFileThatShrinksDuringTheOpenChangesNothing) {
  struct ShrinkingHost : RecorderHost {
    std::string Path;
    // At the second position, when the first block of 32767 bytes has been read, the file is cut
    // to 40000 bytes, so the rest of the read comes up short.
    void SetProgressPosition(std::int64_t p) override {
      RecorderHost::SetProgressPosition(p);
      if (p > 0) {
        ASSERT_EQ(truncate(Path.c_str(), 40000), 0);
      }
    }
  };
  ShrinkingHost shrinking;
  shrinking.Only({});
  shrinking.Path = dir / "doc";
  WriteAll(shrinking.Path, std::string(100000, 'x'));
  std::string text = "memo";
  TVelCryptJob job(shrinking);
  EXPECT_FALSE(job.LoadFile(shrinking.Path, text));
  EXPECT_EQ(text, "memo");
  // The job's buffer in the globals must be empty after the failure.
  EXPECT_TRUE(g::CryptText.empty());
  ASSERT_EQ(shrinking.Messages.size(), 1u);
  EXPECT_TRUE(StartsWith(shrinking.Messages[0], UnableText(shrinking.Path)));
}

}  // namespace
