// The copies of in-place saves: where they are kept, what names them, what is told of them.
#include "editor/core/velcopies.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"
#include "editor/core/velsafecalls.h"

namespace velcopies {

namespace {

namespace g = velglobals;
namespace sys = velsafecalls;
using testhook::TIdentityParts;
using velformat::FillArgs;
using velsafecalls::TStep;
using velsafecalls::TSysCall;

std::function<void(TIdentityParts&)> IdentityHook;
uid_t TestUser = static_cast<uid_t>(-1);
// What the user has been told of each pair of copies: the kind of message
// (one letter each) and their random part, which stays when the copies are
// renamed.
std::set<std::string> Told;

constexpr char Superseded[] = ".superseded";
constexpr std::size_t SupersededLength = sizeof Superseded - 1;

uid_t User() noexcept { return TestUser != static_cast<uid_t>(-1) ? TestUser : geteuid(); }

// ---------------------------------------------------------------------------
// Names.

// [name-]first[+second]-<16 hex digits>[.superseded].new, .old or .tmp
struct TName {
  std::string First, Second, Random;
  bool Tmp = false, Marked = false;
};

bool ParseName(const std::string& Entry, TName& N) {
  if (Entry.size() < 16 + 1 + 16 + 4) return false;
  const std::string suffix = Entry.substr(Entry.size() - 4);
  if (suffix != ".new" && suffix != ".old" && suffix != ".tmp") return false;
  std::size_t end = Entry.size() - 4;  // the random part ends here
  N.Tmp = suffix == ".tmp";
  N.Marked = !N.Tmp && end >= SupersededLength &&
             Entry.compare(end - SupersededLength, SupersededLength, Superseded) == 0;
  if (N.Marked) end -= SupersededLength;
  if (end < 16 + 1 + 16) return false;
  const std::size_t random = end - 16;
  if (!sys::IsHex(Entry, random, 16) || Entry[random - 1] != '-') return false;
  N.Random = Entry.substr(random, 16);
  const std::size_t ids = random - 1;  // the identities end here
  if (ids < 16 || !sys::IsHex(Entry, ids - 16, 16)) return false;
  std::size_t start = ids - 16;
  N.Second.clear();
  N.First = Entry.substr(start, 16);
  if (start >= 17 && Entry[start - 1] == '+' && sys::IsHex(Entry, start - 17, 16)) {
    N.Second = N.First;
    start -= 17;
    N.First = Entry.substr(start, 16);
  }
  // The name, where there is one, ends in '-' and is not empty.
  return start == 0 || (start > 1 && Entry[start - 1] == '-');
}

bool IsOf(const std::string& Digest, const TIdentity& Id) {
  return !Digest.empty() && (Digest == Id.Digest || (!Id.Former.empty() && Digest == Id.Former));
}

// ---------------------------------------------------------------------------
// What the file holds of the copies.

std::int64_t SizeOf(int Fd) {
  struct stat st;
  return Fd >= 0 && fstat(Fd, &st) == 0 ? st.st_size : -1;
}

// What the bytes of File show for certain: that they are those of New, or of
// Old, in full; and whether each of them is the byte of Old or of New at its
// place, as an overwrite of Old by New that stopped anywhere leaves them
// (blocks may reach the disk in any order). Whether a complete save came
// since, no bytes can tell: only the record says so.
TState Classify(int File, int Old, int New, const TCopies& C) {
  const std::int64_t f = SizeOf(File), o = SizeOf(Old), n = SizeOf(New);
  const bool pair = o >= 0 && n >= 0;
  bool same = n >= 0 && f == n, before = pair && f == o;
  bool mix = pair && f >= std::min(o, n) && f <= std::max(o, n);
  constexpr std::size_t Chunk = 1 << 16;
  std::vector<std::uint8_t> bf(Chunk), bo(Chunk), bn(Chunk);
  const auto part = [](int Fd, std::int64_t Size, std::int64_t At, std::size_t Want,
                       std::uint8_t* To) {
    if (At >= Size) return true;
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(Want, Size - At));
    return sys::ReadFully(Fd, To, count, At) == 0;
  };
  for (std::int64_t at = 0; at < f && (same || before || mix); at += Chunk) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(Chunk, f - at));
    if (!part(File, f, at, count, bf.data()) || (n >= 0 && !part(New, n, at, count, bn.data())) ||
        (o >= 0 && !part(Old, o, at, count, bo.data()))) {
      same = before = mix = false;  // unreadable: nothing is known of it
      break;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t p = at + static_cast<std::int64_t>(i);
      const bool fromNew = p < n && bn[i] == bf[i], fromOld = p < o && bo[i] == bf[i];
      same = same && fromNew;
      before = before && fromOld;
      mix = mix && (fromNew || fromOld);
    }
  }
  if (same) return TState::Redundant;
  if (!pair) return TState::Lone;
  if (before) return TState::Before;
  if (C.Recorded) return TState::Older;
  if (mix) return TState::Interrupted;
  return TState::Unknown;
}

int OpenCopy(const std::string& Path) {
  return Path.empty() ? -1 : open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// A copy no running save holds (one still being made, or being removed, is
// locked), and still there once it is known to be free.
bool Unheld(int Dfd, const std::string& Name) {
  const int fd = openat(Dfd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = sys::Flock(fd, LOCK_SH | LOCK_NB) == 0 && sys::StillLinked(Dfd, Name, fd);
  close(fd);
  return free;
}

// The copies a save renames, to follow the file or to record itself: those
// certainly of it (nothing is moved that may be another file's), those whose
// bytes it held in full among them where they could not be removed.
bool Follows(const TCopies& C) { return C.State != TState::Unsure; }

// By their names, as the copies are handed over.
void SortByName(std::vector<TCopies>& Found) {
  std::sort(Found.begin(), Found.end(),
            [](const TCopies& A, const TCopies& B) { return A.Paths() < B.Paths(); });
}

// Renames both copies of C to Prefix + their random part (+ the record, when
// Record or when they bear it already) + their ending, never over another
// file; 0, or the error number with both under the names they had: a pair is
// never split between two identities.
int Rename(TCopies& C, const std::string& Prefix, bool Record) {
  Record = Record || C.Recorded;
  const auto move = [](const std::string& From, const std::string& To) {
    return sys::Sys(TSysCall::Rename, [&] {
      return renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE);
    });
  };
  std::vector<std::pair<std::string*, std::string>> done;  // the path, and its name before
  for (std::string* p : {&C.Old, &C.New}) {
    if (p->empty()) continue;
    const std::string moved =
        sys::Join(sys::DirName(*p),
                  Prefix + C.Random + (Record ? Superseded : "") + p->substr(p->size() - 4));
    if (moved == *p) continue;
    if (const int e = move(*p, moved)) {
      for (auto& [path, before] : done)
        if (move(*path, before) == 0) *path = before;
      return e;
    }
    done.emplace_back(p, *p);
    *p = moved;
  }
  return 0;
}

// The state folder's entries on disk; 0 or the error number.
int FlushStateFolder(const std::vector<TCopies*>& Which) {
  for (const TCopies* c : Which)
    for (const std::string* p : {&c->New, &c->Old})
      if (!p->empty()) {
        int fd = OpenCopy(*p);
        const int e = fd >= 0 ? sys::FlushFolder(sys::DirName(*p), fd) : errno;
        sys::CloseQuietly(fd);
        return e;
      }
  return 0;
}

// Renames each pair of Which as Rename does, then flushes the folder in step
// Flush. The pairs that could not be renamed, or all of them where the
// folder could not be flushed (a crash may take the names back), are Stuck.
// 0 or the first error number.
int RenameFlushed(const std::vector<TCopies*>& Which, const std::string& Prefix, bool Record,
                  TStep Flush) {
  int error = 0;
  for (TCopies* c : Which) {
    const int e = Rename(*c, Prefix, Record);
    c->Stuck = e != 0;
    if (error == 0) error = e;
  }
  if (Which.empty()) return 0;
  sys::Enter(Flush);
  if (const int e = FlushStateFolder(Which)) {
    for (TCopies* c : Which) c->Stuck = true;
    if (error == 0) error = e;
  }
  return error;
}

}  // namespace

std::vector<std::string> TCopies::Paths() const {
  std::vector<std::string> out;
  if (!New.empty()) out.push_back(New);
  if (!Old.empty()) out.push_back(Old);
  std::sort(out.begin(), out.end());
  return out;
}

bool IdentityOf(int Fd, TIdentity& Id) noexcept {
  struct stat st;
  if (fstat(Fd, &st) != 0) return false;
  TIdentityParts parts;
  parts.Dev = st.st_dev;
  parts.Ino = st.st_ino;
  struct statfs fs;
  if (fstatfs(Fd, &fs) == 0) std::memcpy(&parts.Fs, &fs.f_fsid, sizeof parts.Fs);
  long generation = 0;  // some file systems write an int, some a long
  if (ioctl(Fd, FS_IOC_GETVERSION, &generation) == 0 && (generation & 0xffffffffL) != 0)
    parts.Generation = static_cast<std::uint32_t>(generation & 0xffffffffL);
  struct statx sx {};
  if (statx(Fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) &&
      (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0))
    parts.Birth = std::pair{static_cast<std::int64_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec};
  if (IdentityHook) IdentityHook(parts);
  // The file system's own id where it gives one (it outlives a reboot, and
  // on most file systems a remount), else the device.
  const std::string where =
      parts.Fs ? "fs " + std::to_string(parts.Fs) : "dev " + std::to_string(parts.Dev);
  std::string own;  // what the file itself keeps
  if (parts.Generation) own += " gen " + std::to_string(*parts.Generation);
  if (parts.Birth)
    own +=
        " born " + std::to_string(parts.Birth->first) + "." + std::to_string(parts.Birth->second);
  const std::string ino = "ino " + std::to_string(parts.Ino);
  Id.Strong = !own.empty();
  if (Id.Strong) {
    // Where the file's own generation or birth time tells it apart, the
    // device plays no part: an external disk or an image comes back under
    // another device node, and on some file systems (XFS) under another id.
    Id.Digest = sys::Digest(ino + own);
    Id.Former = sys::Digest(where + " " + ino + own);
  } else {
    Id.Digest = sys::Digest(where + " " + ino);
    Id.Former.clear();
  }
  return true;
}

std::string StateFolderPath() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/quorvan";
  if (home && home[0] == '/') return std::string(home) + "/.local/state/quorvan";
  return "";
}

// The program's own folder is kept the user's alone. One that is not the
// user's own is not used. The user's own link to a folder of the user's (as
// dotfile managers make) is followed and the folder used as it is, its mode
// untouched, unless other users may write it.
bool MakeStateFolder(std::string& Dir, std::string& Reason) {
  sys::Enter(TStep::StateFolder);
  Dir = StateFolderPath();
  if (Dir.empty()) return sys::Fail(Reason, FillArgs(g::NoCopyFolder, {g::NoStateHome}));
  const auto refuse = [&](const std::string& Folder, int Error) {
    return sys::Fail(Reason, FillArgs(g::NoCopyFolder, {Folder + ": " + sys::ErrorText(Error)}));
  };
  // The folders missing on the way, outermost first, each made in turn: the
  // first that cannot be made is the one to mend. Parents get the usual mode.
  std::vector<std::string> missing;
  struct stat st;
  for (std::string p = Dir; p.size() > 1 && lstat(p.c_str(), &st) != 0 && errno == ENOENT;
       p = sys::DirName(p))
    missing.insert(missing.begin(), p);
  for (const std::string& m : missing) {
    const int e =
        sys::Sys(TSysCall::Mkdir, [&] { return mkdir(m.c_str(), m == Dir ? 0700 : 0755); });
    if (e != 0 && e != EEXIST) return refuse(m, e);
  }
  struct stat ls;
  const bool linked = lstat(Dir.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode) && ls.st_uid == User();
  const int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (linked ? 0 : O_NOFOLLOW));
  if (fd < 0) return refuse(Dir, errno);
  const int e = fstat(fd, &st) != 0 ? errno : st.st_uid != User() ? EPERM : 0;
  if (e == 0 && (st.st_mode & 077) != 0 && !linked) fchmod(fd, 0700);
  close(fd);
  if (e != 0) return refuse(Dir, e);
  if (linked && (st.st_mode & 022) != 0)
    return sys::Fail(Reason, FillArgs(g::NoCopyFolder, {FillArgs(g::SharedStateFolder, {Dir})}));
  return true;
}

std::string CopyPrefix(const std::string& Name, const std::string& Digest) {
  // name-digest-random.superseded.old, or name-digest-random.old.tmp
  constexpr std::size_t Tail = 16 + std::max(SupersededLength + 4, std::size_t{8});
  return Name.size() + 1 + Digest.size() + 1 + Tail <= NAME_MAX ? Name + "-" + Digest + "-"
                                                                : Digest + "-";
}

std::vector<TCopies> Find(int Fd, const TIdentity& Id, bool RemoveStale) {
  std::vector<TCopies> out;
  const std::string dir = StateFolderPath();
  if (dir.empty()) return out;
  std::map<std::string, TCopies> byRandom;
  TName name;
  sys::ListFolder(
      dir,
      [&](const std::string& n) {
        return ParseName(n, name) && (IsOf(name.First, Id) || IsOf(name.Second, Id)) &&
               (!name.Tmp || RemoveStale);
      },
      [&](int Dfd, const std::string& n) {
        if (name.Tmp) return sys::RemoveIfStale(Dfd, n);
        struct stat st;
        if (!sys::OwnFile(Dfd, n, st) || !Unheld(Dfd, n)) return;
        TCopies& c = byRandom[name.Random];
        c.Random = name.Random;
        // Only the complete file that replaced the document has the second
        // identity: found through it, a complete save came after them.
        c.Recorded = c.Recorded || name.Marked || IsOf(name.Second, Id);
        (n.ends_with(".new") ? c.New : c.Old) = sys::Join(dir, n);
      });
  for (auto& [random, c] : byRandom) {
    int oldFd = OpenCopy(c.Old), newFd = OpenCopy(c.New);
    c.State = Id.Strong ? Classify(Fd, oldFd, newFd, c) : TState::Unsure;
    sys::CloseQuietly(oldFd);
    sys::CloseQuietly(newFd);
    out.push_back(std::move(c));
  }
  SortByName(out);
  return out;
}

void DropRedundant(int Fd, std::vector<TCopies>& Found) noexcept {
  const auto redundant = [](const TCopies& C) { return C.State == TState::Redundant; };
  if (std::none_of(Found.begin(), Found.end(), redundant)) return;
  sys::Enter(TStep::DropRedundant);
  // The file's bytes on disk first: until then the copy may be their only
  // flushed record.
  if (sys::Fsync(Fd) != 0) return;
  // The old one first: a new copy left alone still matches the file, and
  // the next save knows it for one it may remove.
  for (const TCopies& c : Found)
    if (redundant(c))
      for (const std::string* p : {&c.Old, &c.New})
        if (!p->empty()) sys::Sys(TSysCall::Unlink, [&] { return unlink(p->c_str()); });
  std::erase_if(Found, redundant);
}

int RecordSave(std::vector<TCopies>& Found, const std::string& Name, const TIdentity& Id) {
  sys::Enter(TStep::RecordSave);
  std::vector<TCopies*> unrecorded;
  for (TCopies& c : Found)
    if (Follows(c) && !c.Recorded) unrecorded.push_back(&c);
  const int error =
      RenameFlushed(unrecorded, CopyPrefix(Name, Id.Digest), true, TStep::FlushRecord);
  for (TCopies* c : unrecorded) c->Recorded = true;
  SortByName(Found);
  return error;
}

int AddIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& From,
                const std::string& To) {
  sys::Enter(TStep::FollowCopies);
  std::vector<TCopies*> following;
  for (TCopies& c : Found)
    if (Follows(c)) following.push_back(&c);
  // Flushed: a crash would otherwise find them under the old identity alone.
  return RenameFlushed(following, CopyPrefix(Name, From + "+" + To), false, TStep::FlushCopies);
}

// A copy that cannot be renamed now keeps the name with both identities,
// which the document's name finds and which records the save as well.
void SettleIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& To) {
  sys::Enter(TStep::SettleCopies);
  for (TCopies& c : Found) {
    if (!Follows(c) || c.Stuck) continue;
    Rename(c, CopyPrefix(Name, To), true);
    c.Recorded = true;
  }
  SortByName(Found);
}

std::vector<std::string> Messages(const std::string& Name, const std::vector<TCopies>& Found,
                                  bool AfterSave, const std::string& Why) {
  // In the order shown.
  struct TText {
    const std::string* Text;
    std::string List;
  };
  std::vector<TText> texts;
  const auto add = [&](const std::string& Text, char Kind, const TCopies& C) {
    auto t =
        std::find_if(texts.begin(), texts.end(), [&](const TText& T) { return T.Text == &Text; });
    if (t == texts.end()) t = texts.insert(texts.end(), TText{&Text, {}});
    if (Told.insert(std::string(1, Kind) + C.Random).second)
      for (const std::string& p : C.Paths()) t->List += "\n" + p;
  };
  for (const TCopies& c : Found) {
    if (c.State == TState::Redundant) continue;
    if (AfterSave) {
      if (c.State == TState::Unsure) continue;
      if (c.Stuck)
        add(g::CopiesUnrecorded, 'r', c);
      else
        add(g::CopiesKept, 'k', c);
      continue;
    }
    switch (c.State) {
      case TState::Interrupted:
        add(g::CopiesLeft, 'm', c);
        break;
      case TState::Before:
        add(g::CopiesBefore, 'b', c);
        break;
      case TState::Older:
        add(g::CopiesOlder, 'o', c);
        break;
      case TState::Lone:
        add(g::CopyLone, 'l', c);
        break;
      case TState::Unknown:
        add(g::CopiesUnknown, 'n', c);
        break;
      default:
        add(g::CopiesUnsure, 'u', c);
        break;
    }
  }
  std::vector<std::string> out;
  for (const TText& t : texts) {
    if (t.List.empty()) continue;
    out.push_back(t.Text == &g::CopiesUnrecorded ? FillArgs(*t.Text, {Name, Why, t.List})
                                                 : FillArgs(*t.Text, {Name, t.List}));
  }
  return out;
}

namespace testhook {
void OnIdentity(std::function<void(TIdentityParts&)> Hook) { IdentityHook = std::move(Hook); }
void SetUser(uid_t User) noexcept { TestUser = User; }
void ForgetToldCopies() noexcept { Told.clear(); }
}  // namespace testhook

}  // namespace velcopies
