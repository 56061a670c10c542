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
namespace sys = velsafefile::sys;
using velformat::FillArgs;
using velsafefile::TStep;
using velsafefile::TSysCall;

bool HideGeneration = false, HideBirth = false;
// What the user has been told of each copy: its random part and ending,
// which stay when the copy follows a replaced file, and the kind of message.
std::set<std::string> Told;

// ---------------------------------------------------------------------------
// Names.

// [name-]first[+second]-<16 hex digits>.new, .old or .tmp
struct TName {
  std::string First, Second, Tail;  // Tail: "<random>.suffix"
  bool Tmp = false;
};

bool ParseName(const std::string& Entry, TName& N) {
  if (Entry.size() < 16 + 1 + 16 + 4) return false;
  const std::string suffix = Entry.substr(Entry.size() - 4);
  if (suffix != ".new" && suffix != ".old" && suffix != ".tmp") return false;
  const std::size_t random = Entry.size() - 4 - 16;
  if (!sys::IsHex(Entry, random, 16) || Entry[random - 1] != '-') return false;
  const std::size_t end = random - 1;  // the identities end here
  if (end < 16 || !sys::IsHex(Entry, end - 16, 16)) return false;
  std::size_t start = end - 16;
  N.Second.clear();
  N.First = Entry.substr(start, 16);
  if (start >= 17 && Entry[start - 1] == '+' && sys::IsHex(Entry, start - 17, 16)) {
    N.Second = N.First;
    start -= 17;
    N.First = Entry.substr(start, 16);
  }
  // The name, where there is one, ends in '-' and is not empty.
  if (start == 1 || (start > 1 && Entry[start - 1] != '-')) return false;
  N.Tail = Entry.substr(random);
  N.Tmp = suffix == ".tmp";
  return true;
}

std::string TailOf(const std::string& Path) { return Path.substr(Path.size() - 20); }

// ---------------------------------------------------------------------------
// What the file holds of the copies.

std::int64_t SizeOf(int Fd) {
  struct stat st;
  return Fd >= 0 && fstat(Fd, &st) == 0 ? st.st_size : -1;
}

// Whether the bytes of File are those of New, and whether each of them is
// the byte of Old or of New at its place, as an overwrite of Old by New that
// stopped anywhere leaves them (blocks may reach the disk in any order).
TState Classify(int File, int Old, int New, bool Strong) {
  const std::int64_t f = SizeOf(File), o = SizeOf(Old), n = SizeOf(New);
  const bool pair = o >= 0 && n >= 0;
  bool same = n >= 0 && f == n;
  bool mix = pair && f >= std::min(o, n) && f <= std::max(o, n);
  constexpr std::size_t Chunk = 1 << 16;
  std::vector<std::uint8_t> bf(Chunk), bo(Chunk), bn(Chunk);
  const auto part = [](int Fd, std::int64_t Size, std::int64_t At, std::size_t Want,
                       std::uint8_t* To) {
    if (At >= Size) return true;
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(Want, Size - At));
    return sys::ReadFully(Fd, To, count, At) == 0;
  };
  for (std::int64_t at = 0; at < f && (same || mix); at += Chunk) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(Chunk, f - at));
    if (!part(File, f, at, count, bf.data()) || (n >= 0 && !part(New, n, at, count, bn.data())) ||
        (o >= 0 && !part(Old, o, at, count, bo.data()))) {
      same = mix = false;  // unreadable: nothing is known of it
      break;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t p = at + static_cast<std::int64_t>(i);
      const bool fromNew = p < n && bn[i] == bf[i], fromOld = p < o && bo[i] == bf[i];
      same = same && fromNew;
      mix = mix && (fromNew || fromOld);
    }
  }
  if (same) return TState::Redundant;
  if (mix) return TState::Interrupted;
  if (!Strong) return TState::Unsure;
  return pair ? TState::Older : TState::Lone;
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

// The copies to move with the file: those certainly of it, which still
// hold text it does not.
bool Follows(const TCopies& C) { return C.State != TState::Unsure && C.State != TState::Redundant; }

// By their names, as the copies are handed over.
void SortByName(std::vector<TCopies>& Found) {
  std::sort(Found.begin(), Found.end(),
            [](const TCopies& A, const TCopies& B) { return A.Paths() < B.Paths(); });
}

// Renames each copy of those that follow to Prefix + its random part and
// ending, never over another file.
void RenameAll(std::vector<TCopies>& Found, const std::string& Prefix) {
  for (TCopies& c : Found) {
    if (!Follows(c)) continue;
    for (std::string* p : {&c.Old, &c.New}) {
      if (p->empty()) continue;
      const std::string moved = sys::Join(sys::DirName(*p), Prefix + TailOf(*p));
      if (moved == *p) continue;
      if (sys::Sys(TSysCall::Rename, [&] {
            return renameat2(AT_FDCWD, p->c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE);
          }) == 0)
        *p = moved;
    }
  }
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
  // The file system's own id outlives a reboot or a remount where the device
  // number may not (btrfs subvolumes); where it gives none, the device.
  std::uint64_t fsid = 0;
  struct statfs fs;
  if (fstatfs(Fd, &fs) == 0) std::memcpy(&fsid, &fs.f_fsid, sizeof fsid);
  std::string text = fsid ? "fs " + std::to_string(fsid) : "dev " + std::to_string(st.st_dev);
  text += " ino " + std::to_string(st.st_ino);
  bool strong = false;
  long generation = 0;  // some file systems write an int, some a long
  if (!HideGeneration && ioctl(Fd, FS_IOC_GETVERSION, &generation) == 0 &&
      (generation & 0xffffffffL) != 0) {
    text += " gen " + std::to_string(generation & 0xffffffffL);
    strong = true;
  }
  struct statx sx {};
  if (!HideBirth && statx(Fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0)) {
    text +=
        " born " + std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
    strong = true;
  }
  Id.Digest = sys::Digest(text);
  Id.Strong = strong;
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
  const auto mkdirOnce = [](const std::string& Path, mode_t Mode) {
    return sys::Sys(TSysCall::Mkdir, [&] { return mkdir(Path.c_str(), Mode); });
  };
  // The parents with the usual modes; the first that could not be made is
  // why the last one cannot be.
  std::string failed;
  int failure = 0;
  const std::string base = sys::DirName(Dir);
  for (std::size_t p = base.find('/', 1);; p = base.find('/', p + 1)) {
    const std::string parent = base.substr(0, p);
    if (const int e = mkdirOnce(parent, 0755); e != 0 && e != EEXIST && failed.empty()) {
      failed = parent;
      failure = e;
    }
    if (p == std::string::npos) break;
  }
  if (const int e = mkdirOnce(Dir, 0700); e != 0 && e != EEXIST)
    return e == ENOENT && !failed.empty() ? refuse(failed, failure) : refuse(Dir, e);
  struct stat ls;
  const bool linked = lstat(Dir.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode) && ls.st_uid == geteuid();
  const int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (linked ? 0 : O_NOFOLLOW));
  if (fd < 0) return refuse(Dir, errno);
  struct stat st;
  const int e = fstat(fd, &st) != 0 ? errno : st.st_uid != geteuid() ? EPERM : 0;
  if (e == 0 && (st.st_mode & 077) != 0 && !linked) fchmod(fd, 0700);
  close(fd);
  if (e != 0) return refuse(Dir, e);
  if (linked && (st.st_mode & 022) != 0)
    return sys::Fail(Reason, FillArgs(g::NoCopyFolder, {FillArgs(g::SharedStateFolder, {Dir})}));
  return true;
}

std::string CopyPrefix(const std::string& Name, const std::string& Digest) {
  // name-digest-random.old.tmp
  return Name.size() + 1 + Digest.size() + 1 + 16 + 8 <= NAME_MAX ? Name + "-" + Digest + "-"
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
        return ParseName(n, name) && (name.First == Id.Digest || name.Second == Id.Digest) &&
               (!name.Tmp || RemoveStale);
      },
      [&](int Dfd, const std::string& n) {
        if (name.Tmp) return sys::RemoveIfStale(Dfd, n);
        struct stat st;
        if (!sys::OwnFile(Dfd, n, st) || !Unheld(Dfd, n)) return;
        TCopies& c = byRandom[name.Tail.substr(0, 16)];
        (n.ends_with(".new") ? c.New : c.Old) = sys::Join(dir, n);
      });
  for (auto& [random, c] : byRandom) {
    int oldFd = OpenCopy(c.Old), newFd = OpenCopy(c.New);
    c.State = Classify(Fd, oldFd, newFd, Id.Strong);
    sys::CloseQuietly(oldFd);
    sys::CloseQuietly(newFd);
    out.push_back(std::move(c));
  }
  SortByName(out);
  return out;
}

// Only where the identity is certain: otherwise they may be another file's.
void DropRedundant(int Fd, const TIdentity& Id, std::vector<TCopies>& Found) noexcept {
  const auto redundant = [](const TCopies& C) { return C.State == TState::Redundant; };
  if (!Id.Strong || std::none_of(Found.begin(), Found.end(), redundant)) return;
  // The file's bytes on disk first: until then the copy may be their only
  // flushed record.
  if (sys::Fsync(Fd) != 0) return;
  for (const TCopies& c : Found)
    if (redundant(c))
      for (const std::string* p :
           {&c.Old, &c.New})  // the new one last, as a running save drops them
        if (!p->empty()) sys::Sys(TSysCall::Unlink, [&] { return unlink(p->c_str()); });
  std::erase_if(Found, redundant);
}

void AddIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& From,
                 const std::string& To) {
  RenameAll(Found, CopyPrefix(Name, From + "+" + To));
}

void SettleIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& To) {
  RenameAll(Found, CopyPrefix(Name, To));
  SortByName(Found);
}

std::vector<std::string> Messages(const std::string& Name, const std::vector<TCopies>& Found,
                                  bool AfterSave) {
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
    for (const std::string& p : C.Paths())
      if (Told.insert(std::string(1, Kind) + TailOf(p)).second) t->List += "\n" + p;
  };
  for (const TCopies& c : Found) {
    if (c.State == TState::Redundant) continue;
    if (AfterSave) {
      if (c.State != TState::Unsure) add(g::CopiesKept, 'k', c);
      continue;
    }
    switch (c.State) {
      case TState::Interrupted:
        add(g::CopiesLeft, 'm', c);
        break;
      case TState::Older:
        add(g::CopiesOlder, 'k', c);
        break;
      case TState::Lone:
        add(g::CopyLone, 'k', c);
        break;
      default:
        add(g::CopiesUnsure, 'u', c);
        break;
    }
  }
  std::vector<std::string> out;
  for (const TText& t : texts)
    if (!t.List.empty()) out.push_back(FillArgs(*t.Text, {Name, t.List}));
  return out;
}

}  // namespace velcopies

namespace velsafefile::testhook {
void HideIdentityParts(bool Generation, bool Birth) noexcept {
  velcopies::HideGeneration = Generation;
  velcopies::HideBirth = Birth;
}
void ForgetToldCopies() noexcept { velcopies::Told.clear(); }
}  // namespace velsafefile::testhook
