// The system calls of the save and open paths, each able to fail at a test's demand.
#include "editor/core/velsafecalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"

namespace velsafecalls {

namespace {

struct TFault {
  TStep Step;
  TSysCall Call;
  int Skip, Times, Error;
};
std::vector<TFault> Faults;
std::function<void(TStep, TSysCall)> CallHook;
bool NamedTempsOnly = false;
bool LocksWantWrite = false;
TStep Now = TStep::None;

// How many bytes the next read or write asks for: all of them, or part when a
// test asks for a short call.
std::size_t Asked(TSysCall Call, std::size_t Count, int& Error) noexcept {
  Error = Injected(Call);
  if (Error != testhook::ShortCall) return Count;
  Error = 0;
  return Count > 1 ? Count / 2 : Count;
}

}  // namespace

namespace testhook {
void FailCall(TStep Step, TSysCall Call, int Error, int Nth, int Times) noexcept {
  Faults.push_back({Step, Call, Nth - 1, Times, Error});
}
void ClearFaults() noexcept { Faults.clear(); }
void OnCall(std::function<void(TStep, TSysCall)> Hook) { CallHook = std::move(Hook); }
void ForceNamedTemps(bool On) noexcept { NamedTempsOnly = On; }
void ExclusiveLocksNeedWriteAccess(bool On) noexcept { LocksWantWrite = On; }
}  // namespace testhook

namespace g = velglobals;
using velformat::FillArgs;

void Enter(TStep Step) noexcept { Now = Step; }

int Injected(TSysCall Call) noexcept {
  if (CallHook) CallHook(Now, Call);
  for (TFault& f : Faults) {
    if (f.Step != Now || f.Call != Call || f.Times <= 0) continue;
    if (f.Skip > 0) {
      --f.Skip;
      return 0;
    }
    --f.Times;
    return f.Error;
  }
  return 0;
}

int Fsync(int Fd) noexcept {
  return Sys(TSysCall::Fsync, [&] { return fsync(Fd); });
}
int Ftruncate(int Fd, std::int64_t Size) noexcept {
  return Sys(TSysCall::Ftruncate, [&] { return ftruncate(Fd, Size); });
}

int WriteFully(int Fd, const void* Buffer, std::size_t Count, std::int64_t At) noexcept {
  auto p = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    ssize_t n;
    int e;
    const std::size_t ask = Asked(TSysCall::Write, Count, e);
    if (e) {
      errno = e;
      n = -1;
    } else {
      n = At < 0 ? write(Fd, p, ask) : pwrite(Fd, p, ask, At);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    Count -= static_cast<std::size_t>(n);
    if (At >= 0) At += n;
  }
  return 0;
}

int ReadFully(int Fd, void* Buffer, std::size_t Count, std::int64_t At) noexcept {
  auto p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    ssize_t n;
    int e;
    const std::size_t ask = Asked(TSysCall::Read, Count, e);
    if (e) {
      errno = e;
      n = -1;
    } else {
      n = At < 0 ? read(Fd, p, ask) : pread(Fd, p, ask, At);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENODATA;
    p += n;
    Count -= static_cast<std::size_t>(n);
    if (At >= 0) At += n;
  }
  return 0;
}

int CopyBytes(int From, int To, std::int64_t Size, bool* WriteSide) noexcept {
  std::vector<std::uint8_t> buf(1 << 16);
  if (WriteSide) *WriteSide = false;
  for (std::int64_t at = 0; at < Size;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(Size - at, buf.size()));
    if (const int e = ReadFully(From, buf.data(), n, at)) return e;
    if (const int e = WriteFully(To, buf.data(), n, at)) {
      if (WriteSide) *WriteSide = true;
      return e;
    }
    at += static_cast<std::int64_t>(n);
  }
  return 0;
}

// (On Linux the descriptor is gone even when close is interrupted.)
int CloseChecked(int& Fd) noexcept {
  if (Fd < 0) return 0;
  int e = std::max(0, Injected(TSysCall::Close));
  const int r = close(Fd);
  Fd = -1;
  if (e == 0 && r != 0) e = errno;
  return e == EINTR ? 0 : e;
}

void CloseQuietly(int& Fd) noexcept {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

// A folder the user may write but not read cannot be opened for its flush.
int FlushFolder(const std::string& Dir, int Fd) noexcept {
  int dir = -1;
  if (Injected(TSysCall::OpenFolder) <= 0)
    dir = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    int e = Fsync(dir);
    if (e == EINVAL) e = 0;  // a file system that keeps no folder to flush
    close(dir);
    return e;
  }
  return Sys(TSysCall::Syncfs, [&] { return syncfs(Fd); });
}

// Where a file system emulates flock with byte-range locks (NFS), an
// exclusive lock needs the file open for writing, as a test can ask of any
// file system here.
int FlockOnce(int Fd, int Operation) noexcept {
  return SysOnce(TSysCall::Flock, [&] {
    if (LocksWantWrite && (Operation & LOCK_EX) && (fcntl(Fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
    return flock(Fd, Operation);
  });
}

int Flock(int Fd, int Operation) noexcept {
  for (;;)
    if (const int e = FlockOnce(Fd, Operation); e != EINTR) return e;
}

void LockFully(int Fd) noexcept { Flock(Fd, LOCK_EX); }

// The system's text for an error number.
std::string ErrorText(int Error) {
  char buf[256];
  // The GNU variant returns the text, which may or may not be buf.
  return strerror_r(Error, buf, sizeof buf);
}

bool Fail(std::string& Reason, int Error) {
  Reason = ErrorText(Error);
  return false;
}

bool Fail(std::string& Reason, const std::string& Text) {
  Reason = Text;
  return false;
}

// A refusal that comes from the folder, not from the file: say which folder.
bool FolderFail(std::string& Reason, const std::string& Dir, int Error) {
  Reason = ErrorText(Error);
  if (Error == EACCES || Error == EPERM) Reason = FillArgs(g::FolderReason, {Dir, Reason});
  return false;
}

std::string DirName(const std::string& Path) {
  const auto p = Path.find_last_of('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return Path.substr(0, p);
}

std::string BaseName(const std::string& Path) {
  const auto p = Path.find_last_of('/');
  return p == std::string::npos ? Path : Path.substr(p + 1);
}

std::string Hex(const std::uint8_t* Bytes, std::size_t Count) {
  std::string s;
  for (std::size_t i = 0; i < Count; ++i) {
    s += HexDigits[Bytes[i] >> 4];
    s += HexDigits[Bytes[i] & 15];
  }
  return s;
}

std::string Join(const std::string& Dir, const std::string& Name) {
  if (Dir.empty()) return Name;
  return Dir.back() == '/' ? Dir + Name : Dir + "/" + Name;
}

// Names the document in its temporary files and copies (FNV-1a, 64 bits).
std::string Digest(const std::string& Text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : Text) h = (h ^ c) * 0x100000001b3ull;
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(h >> (56 - 8 * i));
  return Hex(b, sizeof b);
}

std::string RandomSuffix() {
  std::uint8_t r[8];
  if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    // The name only has to be unused; O_EXCL guards the rest.
    const auto t = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                   reinterpret_cast<std::uintptr_t>(&r);
    std::memcpy(r, &t, sizeof r);
  }
  return Hex(r, sizeof r);
}

bool IsHex(const std::string& S, std::size_t At, std::size_t Count) {
  return At + Count <= S.size() &&
         std::all_of(S.begin() + static_cast<std::ptrdiff_t>(At),
                     S.begin() + static_cast<std::ptrdiff_t>(At + Count),
                     [](char c) { return std::strchr(HexDigits, c) && c != '\0'; });
}

bool IsRandomName(const std::string& Name, const std::string& Prefix, const char* Suffix) {
  const std::size_t s = std::strlen(Suffix);
  return Name.size() == Prefix.size() + 16 + s && Name.compare(0, Prefix.size(), Prefix) == 0 &&
         Name.compare(Name.size() - s, s, Suffix) == 0 && IsHex(Name, Prefix.size(), 16);
}

// The file a path finally names, walked one component at a time: symbolic
// links are followed wherever they stand (a last link whose target does not
// exist yet names that target), so a save writes through a link instead of
// replacing it with a plain file. In a sticky world-writable folder (/tmp) a
// link is followed only when it belongs to the user or to the folder's owner,
// as the kernel's own rule has it: another user's link there, to a file or to
// a folder on the way, would make this save overwrite whatever it points at.
bool ResolveLinks(const std::string& Name, std::string& Target, std::string& Reason) {
  std::vector<std::string> todo;  // components still to walk, the next one last
  const auto push = [&todo](const std::string& Path) {
    std::vector<std::string> parts;
    for (std::size_t b = 0; b <= Path.size();) {
      std::size_t e = Path.find('/', b);
      if (e == std::string::npos) e = Path.size();
      if (e > b) parts.push_back(Path.substr(b, e - b));
      b = e + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
  };
  std::string done = Name.front() == '/' ? "/" : "";  // walked, free of links
  push(Name);
  for (int hops = 0; !todo.empty();) {
    const std::string part = todo.back();
    todo.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      const std::string last = BaseName(done);
      if (done.empty() || last == "..")
        done = Join(done, "..");
      else if (done != "/")
        done = done.find('/') == std::string::npos ? "" : DirName(done);
      continue;
    }
    const std::string path = Join(done, part);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      done = path;
      continue;
    }
    const std::string dir = done.empty() ? "." : done;
    struct stat ds;
    if (stat(dir.c_str(), &ds) == 0 && (ds.st_mode & S_ISVTX) && (ds.st_mode & S_IWOTH) &&
        st.st_uid != geteuid() && st.st_uid != ds.st_uid) {
      return Fail(Reason, FillArgs(g::ForeignLink, {path, dir}));
    }
    if (++hops > 40) return Fail(Reason, ELOOP);
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return Fail(Reason, errno);
    link.resize(static_cast<std::size_t>(n));
    if (link.empty()) return Fail(Reason, ENOENT);
    if (link[0] == '/') done = "/";
    push(link);
  }
  Target = done.empty() ? "." : done;
  return true;
}

// ---------------------------------------------------------------------------
// Folders and the unfinished files in them.

bool OwnFile(int Dfd, const std::string& Name, struct stat& St) {
  return Sys(TSysCall::Stat,
             [&] { return fstatat(Dfd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW); }) == 0 &&
         S_ISREG(St.st_mode) && St.st_uid == geteuid();
}

bool StillLinked(int Dfd, const std::string& Name, int Fd) noexcept {
  struct stat mine, named;
  return fstat(Fd, &mine) == 0 && mine.st_nlink > 0 &&
         fstatat(Dfd, Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_ino == mine.st_ino && named.st_dev == mine.st_dev;
}

// Opened for writing: where flock is emulated with byte-range locks (NFS), an
// exclusive lock needs write access.
void RemoveIfStale(int Dfd, const std::string& Name) {
  struct stat st;
  if (!OwnFile(Dfd, Name, st)) return;
  const int fd = openat(Dfd, Name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (Flock(fd, LOCK_EX | LOCK_NB) == 0 && StillLinked(Dfd, Name, fd))
    unlinkat(Dfd, Name.c_str(), 0);
  close(fd);
}

void RemoveStaleTemps(const std::string& Dir, const std::string& Prefix) noexcept {
  ListFolder(
      Dir, [&](const std::string& n) { return IsRandomName(n, Prefix, ".tmp"); }, RemoveIfStale);
}

// ---------------------------------------------------------------------------
// Files only the user may read.

// Named through /proc once complete, which needs no privilege. No unnamed
// file: a file system without O_TMPFILE, no /proc, or a test's demand.
int OpenUnnamed(const std::string& Dir, int Access, mode_t Mode) noexcept {
  if (NamedTempsOnly || access("/proc/self/fd", X_OK) != 0) {
    errno = 0;
    return -1;
  }
  const int fd = open(Dir.c_str(), O_TMPFILE | Access | O_CLOEXEC, Mode);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT))
    errno = 0;
  return fd;
}

int LinkUnnamed(int Fd, const std::string& Name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(Fd);
  return Sys(TSysCall::Link, [&] {
    return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW);
  });
}

// Locked until it is gone, so that no other save takes it for one an
// interrupted save left.
int CreateNamedPrivate(const std::string& Dir, const std::string& Prefix, std::string& Named) {
  Named.clear();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = Join(Dir, Prefix + RandomSuffix() + ".tmp");
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return -1;
      continue;
    }
    // Another save may have taken it for stale before the lock was taken:
    // then the name is gone, and a new one is drawn.
    LockFully(fd);
    if (StillLinked(AT_FDCWD, name, fd)) {
      Named = name;
      return fd;
    }
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace velsafecalls
