#include "editor/core/velsafefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"

namespace velsafefile {

namespace {

// ---------------------------------------------------------------------------
// System calls, each tried again when a signal interrupts it, and each able to
// fail on a test's demand.

struct TFault {
  TStep Step;
  TSysCall Call;
  int Skip, Times, Error;
};
std::vector<TFault> Faults;
std::function<void(TStep, TSysCall)> CallHook;
bool NamedTempsOnly = false;
bool LocksNeedWriteAccess = false;
int LockWaitMs = 5000;
// The step the running save is in; faults and the hook are told of it.
TStep Current = TStep::None;

void Enter(TStep Step) noexcept { Current = Step; }

int Injected(TSysCall Call) noexcept {
  if (CallHook) CallHook(Current, Call);
  for (TFault& f : Faults) {
    if (f.Step != Current || f.Call != Call || f.Times <= 0) continue;
    if (f.Skip > 0) {
      --f.Skip;
      return 0;
    }
    --f.Times;
    return f.Error;
  }
  return 0;
}

// One try: 0 or the error number of the call's failure, EINTR included.
template <class F>
int SysOnce(TSysCall Call, F f) noexcept {
  const int e = Injected(Call);
  if (e > 0) return e;
  return f() >= 0 ? 0 : errno;
}

// 0 or the error number of the call's failure.
template <class F>
int Sys(TSysCall Call, F f) noexcept {
  for (;;)
    if (const int e = SysOnce(Call, f); e != EINTR) return e;
}

int Fsync(int Fd) noexcept {
  return Sys(TSysCall::Fsync, [&] { return fsync(Fd); });
}
int Ftruncate(int Fd, std::int64_t Size) noexcept {
  return Sys(TSysCall::Ftruncate, [&] { return ftruncate(Fd, Size); });
}

// How many bytes the next read or write asks for: all of them, or part when a
// test asks for a short call.
std::size_t Asked(TSysCall Call, std::size_t Count, int& Error) noexcept {
  Error = Injected(Call);
  if (Error != testhook::ShortCall) return Count;
  Error = 0;
  return Count > 1 ? Count / 2 : Count;
}

// Count bytes at offset At (-1: at the file position).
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

// The first Size bytes of From onto To, both from offset 0.
int CopyBytes(int From, int To, std::int64_t Size) noexcept {
  std::vector<std::uint8_t> buf(1 << 16);
  for (std::int64_t at = 0; at < Size;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(Size - at, buf.size()));
    if (const int e = ReadFully(From, buf.data(), n, at)) return e;
    if (const int e = WriteFully(To, buf.data(), n, at)) return e;
    at += static_cast<std::int64_t>(n);
  }
  return 0;
}

// Closing after a flush: its error still says the bytes may not be on disk.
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

// A folder's entries on disk. A folder the user may write but not read
// cannot be opened for that; the whole file system of Fd is flushed instead.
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

// ---------------------------------------------------------------------------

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

namespace g = velglobals;
using velformat::FillArgs;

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

constexpr char HexDigits[] = "0123456789abcdef";

std::string Hex(const std::uint8_t* Bytes, std::size_t Count) {
  std::string s;
  for (std::size_t i = 0; i < Count; ++i) {
    s += HexDigits[Bytes[i] >> 4];
    s += HexDigits[Bytes[i] & 15];
  }
  return s;
}

// Names the document in its temporary files and copies, so that a later save
// of the same document finds what an interrupted one left (FNV-1a, 64 bits).
std::string NameDigest(const std::string& Name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : Name) h = (h ^ c) * 0x100000001b3ull;
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(h >> (56 - 8 * i));
  return Hex(b, sizeof b);
}

std::string Join(const std::string& Dir, const std::string& Name) {
  if (Dir.empty()) return Name;
  return Dir.back() == '/' ? Dir + Name : Dir + "/" + Name;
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

// ---------------------------------------------------------------------------
// Modes and ACLs.

constexpr char AclAccess[] = "system.posix_acl_access";
constexpr char AclDefault[] = "system.posix_acl_default";

bool ReadAttribute(const std::string& Path, const char* Name, std::string& Value) {
  const ssize_t n = lgetxattr(Path.c_str(), Name, nullptr, 0);
  if (n < 0) return false;
  Value.assign(static_cast<std::size_t>(n), '\0');
  const ssize_t m = lgetxattr(Path.c_str(), Name, Value.data(), Value.size());
  if (m < 0) return false;
  Value.resize(static_cast<std::size_t>(m));
  return true;
}

// The extended attributes (the ACL among them) of From onto the open file To;
// what the user may not set (another namespace, a file system without them)
// stays behind. True when From's ACL is now To's.
bool CopyAttributes(const std::string& From, int To) noexcept {
  bool acl = false;
  ssize_t n = llistxattr(From.c_str(), nullptr, 0);
  if (n <= 0) return false;
  std::string names(static_cast<std::size_t>(n), '\0');
  n = llistxattr(From.c_str(), names.data(), names.size());
  if (n <= 0) return false;
  names.resize(static_cast<std::size_t>(n));
  for (std::size_t p = 0; p < names.size(); p += std::strlen(names.c_str() + p) + 1) {
    const char* name = names.c_str() + p;
    std::string value;
    if (!ReadAttribute(From, name, value)) continue;
    const bool set = fsetxattr(To, name, value.data(), value.size(), 0) == 0;
    if (std::strcmp(name, AclAccess) == 0) acl = set;
  }
  return acl;
}

// The umask, read without changing it where the system says it.
mode_t CurrentUmask() noexcept {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t m = umask(077);
  umask(m);
  return m;
}

// What a plain create with Mode in Dir gives when Dir has a default ACL: that
// ACL, with Mode laid over its owner, mask (or, without a mask, group) and
// other entries; the umask plays no part. False when Dir has none.
bool InheritFolderAcl(const std::string& Dir, int Fd, mode_t Mode) noexcept {
  std::string acl;
  // A version word, then entries of a 16-bit tag, 16-bit permissions and a
  // 32-bit id, all little-endian.
  if (!ReadAttribute(Dir, AclDefault, acl) || acl.size() < 4 || (acl.size() - 4) % 8 != 0)
    return false;
  enum : unsigned { UserObj = 0x01, GroupObj = 0x04, Mask = 0x10, Other = 0x20 };
  const auto tag = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(acl[at]) |
                                 static_cast<std::uint8_t>(acl[at + 1]) << 8);
  };
  bool hasMask = false;
  for (std::size_t at = 4; at < acl.size(); at += 8) hasMask = hasMask || tag(at) == Mask;
  for (std::size_t at = 4; at < acl.size(); at += 8) {
    unsigned allowed = 7;
    switch (tag(at)) {
      case UserObj:
        allowed = (Mode >> 6) & 7;
        break;
      case GroupObj:
        allowed = hasMask ? 7 : (Mode >> 3) & 7;
        break;
      case Mask:
        allowed = (Mode >> 3) & 7;
        break;
      case Other:
        allowed = Mode & 7;
        break;
      default:
        break;
    }
    acl[at + 2] = static_cast<char>(static_cast<std::uint8_t>(acl[at + 2]) & allowed);
  }
  // The system sets the mode bits from the ACL.
  return fsetxattr(Fd, AclAccess, acl.data(), acl.size(), 0) == 0;
}

// ---------------------------------------------------------------------------
// Locks.

// One flock; EINTR comes back. Where a file system emulates flock with
// byte-range locks (NFS), an exclusive lock needs the file open for writing,
// as a test can ask of any file system here.
int FlockOnce(int Fd, int Operation) noexcept {
  return SysOnce(TSysCall::Flock, [&] {
    if (LocksNeedWriteAccess && (Operation & LOCK_EX) &&
        (fcntl(Fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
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

// Takes the lock whatever it costs in waiting: on a file of our own, another
// save holds it only for moments.
void LockFully(int Fd) noexcept { Flock(Fd, LOCK_EX); }

// A signal to this thread every Period, so that a blocking call comes back
// with EINTR now and then. Not armed where no timer can be had.
class TTicker {
 public:
  explicit TTicker(long PeriodNs) noexcept {
    sigemptyset(&FSet);
    sigaddset(&FSet, Signal());
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    // No SA_RESTART: the call it interrupts is to return.
    if (sigaction(Signal(), &quiet, &FOldAction) != 0) return;
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = Signal();
    ev._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &ev, &FTimer) != 0) {
      sigaction(Signal(), &FOldAction, nullptr);
      return;
    }
    pthread_sigmask(SIG_UNBLOCK, &FSet, &FOldMask);
    const itimerspec every{{0, PeriodNs}, {0, PeriodNs}};
    timer_settime(FTimer, 0, &every, nullptr);
    FArmed = true;
  }
  ~TTicker() {
    if (!FArmed) return;
    Hold();
    timer_delete(FTimer);
    // A tick already sent would reach the program's own handling of the
    // signal, which may end it.
    const timespec none{0, 0};
    while (sigtimedwait(&FSet, nullptr, &none) > 0) {
    }
    sigaction(Signal(), &FOldAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
  }
  TTicker(const TTicker&) = delete;
  TTicker& operator=(const TTicker&) = delete;
  bool Armed() const noexcept { return FArmed; }
  // While other code runs: it need not expect interrupted calls.
  void Hold() noexcept {
    if (FArmed) pthread_sigmask(SIG_BLOCK, &FSet, nullptr);
  }
  void Go() noexcept {
    if (FArmed) pthread_sigmask(SIG_UNBLOCK, &FSet, nullptr);
  }

 private:
  static int Signal() noexcept { return SIGRTMIN + 4; }
  sigset_t FSet, FOldMask;
  struct sigaction FOldAction {};
  timer_t FTimer{};
  bool FArmed = false;
};

bool ChangedSince(const struct stat& Before, const struct stat& Now) noexcept {
  return Now.st_size != Before.st_size || Now.st_mtim.tv_sec != Before.st_mtim.tv_sec ||
         Now.st_mtim.tv_nsec != Before.st_mtim.tv_nsec ||
         Now.st_ctim.tv_sec != Before.st_ctim.tv_sec ||
         Now.st_ctim.tv_nsec != Before.st_ctim.tv_nsec;
}

// The lock of a file another program may hold as long as it likes. The wait
// blocks, so that a release hands the lock over at once, and wakes every
// 20 ms for Waiting. It ends in EWOULDBLOCK once the file has stood unchanged
// for LockWaitMs: other saves of it change it as they go, so saves that take
// turns never time each other out, however slow the disk.
int LockWithin(int Fd, const std::function<void()>& Waiting) {
  int e = Flock(Fd, LOCK_EX | LOCK_NB);
  if (e != EWOULDBLOCK) return e;
  using Clock = std::chrono::steady_clock;
  const auto wait = std::chrono::milliseconds(LockWaitMs);
  auto deadline = Clock::now() + wait;
  struct stat seen {};
  fstat(Fd, &seen);
  TTicker ticker(20'000'000);
  for (;;) {
    struct stat now;
    if (fstat(Fd, &now) == 0 && ChangedSince(seen, now)) {
      seen = now;
      deadline = Clock::now() + wait;
    }
    if (Clock::now() >= deadline) return EWOULDBLOCK;
    if (Waiting) {
      ticker.Hold();
      Waiting();
      ticker.Go();
    }
    if (ticker.Armed()) {
      e = FlockOnce(Fd, LOCK_EX);
      if (e != EINTR) return e;
    } else {
      e = Flock(Fd, LOCK_EX | LOCK_NB);
      if (e != EWOULDBLOCK) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

// ---------------------------------------------------------------------------
// Where the copies of an in-place save go, and their names.

// The user's own folder for the copies of an in-place save; "" when neither
// XDG_STATE_HOME nor HOME says where it is.
std::string StateFolderPath() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/quorvan";
  if (home && home[0] == '/') return std::string(home) + "/.local/state/quorvan";
  return "";
}

// The state folder, made 0700 when missing; the program's own folder is kept
// the user's alone. One that is not the user's own is not used. The user's
// own link to a folder of the user's (as dotfile managers make) is followed
// and the folder used as it is, its mode untouched, unless other users may
// write it.
bool MakeStateFolder(std::string& Dir, std::string& Reason) {
  Dir = StateFolderPath();
  if (Dir.empty()) return Fail(Reason, FillArgs(g::NoCopyFolder, {g::NoStateHome}));
  // The parents, the last one among them, with the usual modes; only the
  // last folder holds copies. One that cannot be made shows in the mkdir below.
  const std::string base = DirName(Dir);
  for (std::size_t p = base.find('/', 1);; p = base.find('/', p + 1)) {
    mkdir(base.substr(0, p).c_str(), 0755);
    if (p == std::string::npos) break;
  }
  const auto refuse = [&](int Error) {
    return Fail(Reason, FillArgs(g::NoCopyFolder, {Dir + ": " + ErrorText(Error)}));
  };
  if (mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) return refuse(errno);
  struct stat ls;
  const bool linked = lstat(Dir.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode) && ls.st_uid == geteuid();
  const int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (linked ? 0 : O_NOFOLLOW));
  if (fd < 0) return refuse(errno);
  struct stat st;
  const int e = fstat(fd, &st) != 0 ? errno : st.st_uid != geteuid() ? EPERM : 0;
  if (e == 0 && (st.st_mode & 077) != 0 && !linked) fchmod(fd, 0700);
  close(fd);
  if (e != 0) return refuse(e);
  if (linked && (st.st_mode & 022) != 0)
    return Fail(Reason, FillArgs(g::NoCopyFolder, {FillArgs(g::SharedStateFolder, {Dir})}));
  return true;
}

// Names the document in its temporary files beside it, so that a later save
// of the same document finds what an interrupted one left.
std::string FolderPrefix(const std::string& Target) {
  return ".quorvan-" + NameDigest(BaseName(Target)) + "-";
}

// A file's identity in the names of its copies: an in-place save keeps its
// device and inode, so they name the document whatever name, link or path
// reaches it.
std::string FileDigest(dev_t Dev, ino_t Ino) {
  return NameDigest(std::to_string(Dev) + ":" + std::to_string(Ino));
}

// The copies' prefix in the state folder: the document's name for the
// reader, then its identity; the identity alone where the name would make the
// copies' names too long.
std::string CopyPrefix(const std::string& Name, const std::string& Digest) {
  // name-digest-random.old.tmp
  return Name.size() + 1 + Digest.size() + 1 + 16 + 8 <= NAME_MAX ? Name + "-" + Digest + "-"
                                                                  : Digest + "-";
}

// Prefix + 16 hex digits + Suffix.
bool IsCopyName(const std::string& Name, const std::string& Prefix, const char* Suffix) {
  const std::size_t s = std::strlen(Suffix);
  if (Name.size() != Prefix.size() + 16 + s || Name.compare(0, Prefix.size(), Prefix) != 0 ||
      Name.compare(Name.size() - s, s, Suffix) != 0)
    return false;
  return std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(Prefix.size()),
                     Name.end() - static_cast<std::ptrdiff_t>(s),
                     [](char c) { return std::strchr(HexDigits, c) && c != '\0'; });
}

// A file of the document Digest names, under whatever name it had then:
// [name-]digest-<16 hex digits>Suffix.
bool IsCopyOf(const std::string& Entry, const std::string& Digest, const char* Suffix) {
  const std::size_t tail = Digest.size() + 1 + 16 + std::strlen(Suffix);
  if (Entry.size() < tail) return false;
  const std::size_t at = Entry.size() - tail;
  if (at == 1 || (at > 1 && Entry[at - 1] != '-')) return false;
  return IsCopyName(Entry.substr(at), Digest + "-", Suffix);
}

// One listing of Dir: Take(folder, name) sees each entry whose name Match
// accepts, and nothing more is asked of the others, however many.
template <class M, class F>
void ListFolder(const std::string& Dir, M Match, F Take) {
  DIR* d = Injected(TSysCall::List) > 0 ? nullptr : opendir(Dir.c_str());
  if (!d) return;  // a folder that cannot be listed keeps what it holds
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (Match(n)) Take(dirfd(d), n);
  }
  closedir(d);
}

// The entry Name of the folder Dfd is the user's own regular file.
bool OwnFile(int Dfd, const std::string& Name, struct stat& St) {
  return Sys(TSysCall::Stat,
             [&] { return fstatat(Dfd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW); }) == 0 &&
         S_ISREG(St.st_mode) && St.st_uid == geteuid();
}

// Removes the unfinished file Name that an interrupted save left, unless a
// running save holds it. Opened for writing: where flock is emulated with
// byte-range locks (NFS), an exclusive lock needs write access.
void RemoveIfStale(int Dfd, const std::string& Name) {
  struct stat st;
  if (!OwnFile(Dfd, Name, st)) return;
  const int fd = openat(Dfd, Name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (Flock(fd, LOCK_EX | LOCK_NB) == 0) unlinkat(Dfd, Name.c_str(), 0);
  close(fd);
}

// Unfinished files an interrupted save left in Dir: Prefix + 16 hex digits +
// ".tmp".
void RemoveStaleTemps(const std::string& Dir, const std::string& Prefix) noexcept {
  ListFolder(
      Dir, [&](const std::string& n) { return IsCopyName(n, Prefix, ".tmp"); }, RemoveIfStale);
}

// A copy no running save holds (one still being made is locked).
bool Unheld(int Dfd, const std::string& Name) {
  const int fd = openat(Dfd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = Flock(fd, LOCK_SH | LOCK_NB) == 0;
  close(fd);
  return free;
}

bool Earlier(const timespec& A, const timespec& B) noexcept {
  return A.tv_sec < B.tv_sec || (A.tv_sec == B.tv_sec && A.tv_nsec < B.tv_nsec);
}

// When the file at Path came to be; zero where the file system does not say.
timespec BirthOf(const std::string& Path) {
  struct statx sx {};
  if (statx(AT_FDCWD, Path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
    return {};
  return {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
}

// One listing of the state folder: the complete copies that interrupted
// in-place saves left of the document Digest names, which no running save
// holds (full paths, sorted). Copies older than the file itself (Born) were
// left of an earlier file whose inode it took over. With RemoveStale, its
// unfinished files go.
std::vector<std::string> ScanCopies(const std::string& Digest, const timespec& Born,
                                    bool RemoveStale) {
  std::vector<std::string> out;
  const std::string dir = StateFolderPath();
  if (dir.empty()) return out;
  ListFolder(
      dir,
      [&](const std::string& n) {
        return IsCopyOf(n, Digest, ".new") || IsCopyOf(n, Digest, ".old") ||
               (RemoveStale && IsCopyOf(n, Digest, ".tmp"));
      },
      [&](int Dfd, const std::string& n) {
        if (n.ends_with(".tmp")) return RemoveIfStale(Dfd, n);
        struct stat st;
        if (OwnFile(Dfd, n, st) && !Earlier(st.st_ctim, Born) && Unheld(Dfd, n))
          out.push_back(Join(dir, n));
      });
  std::sort(out.begin(), out.end());
  return out;
}

// Whether the files A and B hold the same bytes.
bool SameBytes(const std::string& A, const std::string& B) {
  std::string reason;
  TFileReader ra, rb;
  if (!ra.Open(A, reason) || !rb.Open(B, reason) || ra.Size() != rb.Size()) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (std::int64_t left = ra.Size(); left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, ba.size()));
    if (!ra.Read(ba.data(), n, reason) || !rb.Read(bb.data(), n, reason) ||
        std::memcmp(ba.data(), bb.data(), n) != 0)
      return false;
    left -= static_cast<std::int64_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Files only the user may read.

// An unnamed file in Dir that only the user may read (Access: O_WRONLY or
// O_RDWR) unless Mode says otherwise, named through /proc once complete,
// which needs no privilege. -1 with errno; errno 0 where no unnamed file can
// be had here (a file system without O_TMPFILE, no /proc, or a test's
// demand): a named one is the way.
int OpenUnnamed(const std::string& Dir, int Access, mode_t Mode = 0600) noexcept {
  if (NamedTempsOnly || access("/proc/self/fd", X_OK) != 0) {
    errno = 0;
    return -1;
  }
  const int fd = open(Dir.c_str(), O_TMPFILE | Access | O_CLOEXEC, Mode);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT))
    errno = 0;
  return fd;
}

// Gives an unnamed file the name; 0 or the error number.
int LinkUnnamed(int Fd, const std::string& Name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(Fd);
  return Sys(TSysCall::Link, [&] {
    return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW);
  });
}

// A named file in Dir only the user may read, Prefix + random + ".tmp",
// locked until it is gone so that no other save takes it for one an
// interrupted save left; -1 with errno.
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
    struct stat mine, named;
    if (fstat(fd, &mine) == 0 && mine.st_nlink > 0 && lstat(name.c_str(), &named) == 0 &&
        named.st_ino == mine.st_ino && named.st_dev == mine.st_dev) {
      Named = name;
      return fd;
    }
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// A copy for an in-place save, only the user's: unnamed in Dir where the file
// system allows (Named stays empty), otherwise under a temporary name, so
// that no unfinished copy ever bears a copy's name.
int CreateCopy(const std::string& Dir, const std::string& Prefix, std::string& Named) {
  Named.clear();
  const int fd = OpenUnnamed(Dir, O_RDWR);
  if (fd >= 0) {
    LockFully(fd);  // held while the save runs: no listing takes it for a left copy
    return fd;
  }
  if (errno != 0) return fd;
  return CreateNamedPrivate(Dir, Prefix, Named);
}

// Gives a complete copy its name; 0 or the error number.
int NameCopy(int Fd, const std::string& Name, std::string& Named) {
  const int e = Named.empty()
                    ? LinkUnnamed(Fd, Name)
                    : Sys(TSysCall::Rename, [&] { return rename(Named.c_str(), Name.c_str()); });
  if (e == 0) Named = Name;
  return e;
}

}  // namespace

namespace testhook {
void FailCall(TStep Step, TSysCall Call, int Error, int Nth, int Times) noexcept {
  Faults.push_back({Step, Call, Nth - 1, Times, Error});
}
void ClearFaults() noexcept { Faults.clear(); }
void OnCall(std::function<void(TStep, TSysCall)> Hook) { CallHook = std::move(Hook); }
void ForceNamedTemps(bool On) noexcept { NamedTempsOnly = On; }
void ExclusiveLocksNeedWriteAccess(bool On) noexcept { LocksNeedWriteAccess = On; }
int SetLockWait(int Milliseconds) noexcept { return std::exchange(LockWaitMs, Milliseconds); }
}  // namespace testhook

// ---------------------------------------------------------------------------

TFileReader::~TFileReader() {
  if (FFd >= 0) close(FFd);
}

bool TFileReader::Open(const std::string& Name, std::string& Reason) {
  if (FFd >= 0) close(FFd);
  FSize = 0;
  // Not blocking on open: a pipe without a writer would hang the editor.
  FFd = open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  FMissing = FFd < 0 && errno == ENOENT;
  if (FFd < 0) return Fail(Reason, errno);
  struct stat st;
  if (fstat(FFd, &st) != 0) return Fail(Reason, errno);
  if (S_ISDIR(st.st_mode)) return Fail(Reason, EISDIR);
  // A pipe or a device has no contents to hold, and the files of /proc
  // report a size of 0 whatever they hold.
  struct statfs fs;
  if (!S_ISREG(st.st_mode) || (fstatfs(FFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)) {
    return Fail(Reason, g::NotRegularFile);
  }
  fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
  FSize = st.st_size;
  return true;
}

bool TFileReader::Read(void* Buffer, std::size_t Count, std::string& Reason) {
  const int e = ReadFully(FFd, Buffer, Count, -1);
  if (e == ENODATA) return Fail(Reason, g::EndedEarly);
  return e == 0 || Fail(Reason, e);
}

bool TFileReader::Close(std::string& Reason) {
  const int fd = FFd;
  FFd = -1;
  if (fd >= 0 && close(fd) != 0) return Fail(Reason, errno);
  return true;
}

bool ReadWholeFile(const std::string& Name, std::string& Bytes, std::string& Reason,
                   bool* Missing) {
  TFileReader in;
  const bool opened = in.Open(Name, Reason);
  if (Missing) *Missing = in.Missing();
  if (!opened) return false;
  Bytes.assign(static_cast<std::size_t>(in.Size()), '\0');
  return in.Read(Bytes.data(), Bytes.size(), Reason) && in.Close(Reason);
}

std::vector<std::string> FindLeftCopies(const std::string& Name) {
  std::string target, reason;
  if (Name.empty() || !ResolveLinks(Name, target, reason)) return {};
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  Enter(TStep::FindCopies);
  auto copies = ScanCopies(FileDigest(st.st_dev, st.st_ino), BirthOf(target), false);
  Enter(TStep::None);
  return copies;
}

// ---------------------------------------------------------------------------

TSafeWriter::~TSafeWriter() { Abandon(); }

void TSafeWriter::Abandon() noexcept {
  if (!FTemp.empty()) unlink(FTemp.c_str());
  FTemp.clear();
  DropCopies();
  CloseQuietly(FFd);
  CloseQuietly(FTargetFd);
}

void TSafeWriter::KeepCopies() noexcept {
  CloseQuietly(FOldFd);
  CloseQuietly(FFd);
  FOldCopy.clear();
  FNewCopy.clear();
  CloseQuietly(FTargetFd);
}

void TSafeWriter::DropCopies() noexcept {
  // The old one first: a new copy left alone still matches the document, and
  // the next save knows it for one it may remove. Both stay held until gone,
  // so that no listing takes them for left.
  for (std::string* copy : {&FOldCopy, &FNewCopy}) {
    if (!copy->empty()) Sys(TSysCall::Unlink, [&] { return unlink(copy->c_str()); });
    copy->clear();
  }
  CloseQuietly(FOldFd);
  if (FInPlace) CloseQuietly(FFd);
}

bool TSafeWriter::Open(const std::string& Name, std::string& Reason) {
  Abandon();
  FOpened = FStarted = FExists = FInPlace = FUnnamed = FRenamed = false;
  FWritten = 0;
  FUnflushed.clear();
  FLeft.clear();
  FRedundant.clear();
  if (Name.empty()) return Fail(Reason, ENOENT);
  if (!ResolveLinks(Name, FTarget, Reason)) return false;
  FDir = DirName(FTarget);
  FTempPrefix = FolderPrefix(FTarget);

  struct stat old;
  FExists = stat(FTarget.c_str(), &old) == 0;
  if (!FExists && errno != ENOENT) return Fail(Reason, errno);
  const bool folderWritable = access(FDir.c_str(), W_OK | X_OK) == 0;
  const int folderError = errno;
  if (FExists) {
    if (S_ISDIR(old.st_mode)) return Fail(Reason, EISDIR);
    if (!S_ISREG(old.st_mode)) return Fail(Reason, g::NotRegularFile);
    // A file the user may not write is not replaced behind its back.
    if (access(FTarget.c_str(), W_OK) != 0) return Fail(Reason, errno);
    FMode = old.st_mode;
    FUid = old.st_uid;
    FGid = old.st_gid;
    FDev = old.st_dev;
    FIno = old.st_ino;
    FBorn = BirthOf(FTarget);
    // A new file in the folder would split the hard links, or cannot be made.
    FInPlace = old.st_nlink > 1 || !folderWritable;
  } else if (!folderWritable) {
    return FolderFail(Reason, FDir, folderError);
  }
  FOpened = true;
  return true;
}

bool TSafeWriter::CreateTemp(std::string& Reason) {
  RemoveStaleTemps(FDir, FTempPrefix);
  // Unnamed until complete: nobody can open it, nor take it for stale. A new
  // file is made as a plain create would make it (the umask, or the folder's
  // default ACL); one that replaces a file is the user's alone until it gets
  // that file's mode.
  FFd = OpenUnnamed(FDir, O_WRONLY, FExists ? 0600 : FNewMode);
  if (FFd >= 0) {
    FUnnamed = true;
    LockFully(FFd);  // held once it has a name
    return true;
  }
  if (errno != 0) return FolderFail(Reason, FDir, errno);
  FFd = CreateNamedPrivate(FDir, FTempPrefix, FTemp);
  return FFd >= 0 || FolderFail(Reason, FDir, errno);
}

// The old owner and group onto the new file. Carried is false when the
// system does not allow it: the new file would belong to someone else.
bool TSafeWriter::CarryOwner(bool& Carried, std::string& Reason) {
  Carried = true;
  struct stat now;
  if (fstat(FFd, &now) != 0) return Fail(Reason, errno);
  if (now.st_uid == FUid && now.st_gid == FGid) return true;
  if (fchown(FFd, FUid, FGid) == 0) return true;
  if (errno != EPERM) return Fail(Reason, errno);
  Carried = false;
  return true;
}

bool TSafeWriter::Start(std::string& Reason) {
  if (!FOpened || FStarted) return Fail(Reason, EBADF);
  FStarted = true;
  FWritten = 0;
  if (FExists) FindEarlierCopies();
  if (!FInPlace) {
    if (!CreateTemp(Reason)) return false;
    if (!FExists) return true;
    bool carried = false;
    if (!CarryOwner(carried, Reason)) {
      Abandon();
      return false;
    }
    if (carried) return true;
    // Replacing the file would hand it to this user: it is overwritten
    // instead, so owner, group and mode stay.
    Abandon();
    FInPlace = true;
  }
  return StartInPlace(Reason);
}

// The open document is still the file Open found, under its name: the passes
// ran in between, and another program may have had the lock meanwhile.
bool TSafeWriter::Unchanged() const noexcept {
  struct stat st;
  return fstat(FTargetFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == FDev &&
         st.st_ino == FIno && StillNamed();
}

bool TSafeWriter::StartInPlace(std::string& Reason) {
  // Read access too: the old bytes are copied before they are overwritten.
  FTargetFd = open(FTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (FTargetFd < 0) {
    const int e = errno;
    if (e == EACCES && access(FTarget.c_str(), R_OK) != 0) return Fail(Reason, g::FileUnreadable);
    return Fail(Reason, e);
  }
  fcntl(FTargetFd, F_SETFL, fcntl(FTargetFd, F_GETFL) & ~O_NONBLOCK);
  // The copies wait in the user's state folder, where they are found by the
  // file whichever of its names or links opens it.
  if (!MakeStateFolder(FCopyDir, Reason)) {
    Abandon();
    return false;
  }
  FCopyPrefix = CopyPrefix(BaseName(FTarget), FileDigest(FDev, FIno));
  // Both copies share a stem, drawn now.
  FCopyStem = Join(FCopyDir, FCopyPrefix + RandomSuffix());
  FFd = CreateCopy(FCopyDir, FCopyPrefix, FNewCopy);
  if (FFd < 0) {
    const int e = errno;
    Abandon();
    return FolderFail(Reason, FCopyDir, e);
  }
  return true;
}

bool TSafeWriter::Write(const void* Buffer, std::size_t Count, std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  Enter(FInPlace ? TStep::WriteNewCopy : TStep::WriteTemp);
  if (const int e = WriteFully(FFd, Buffer, Count, -1)) {
    Abandon();
    return Fail(Reason, e);
  }
  FWritten += static_cast<std::int64_t>(Count);
  return true;
}

bool TSafeWriter::Commit(std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  FUnflushed.clear();
  const bool ok = FInPlace ? CommitInPlace(Reason) : CommitRename(Reason);
  if (ok && FUnflushed.empty()) DropRedundantCopies();
  if (ok && FRenamed) FollowCopies();
  Enter(TStep::None);
  return ok;
}

// Copies that earlier in-place saves of this file left: one listing of the
// state folder, which also removes their unfinished files. Those of a save
// stopped after its overwrite hold bytes the document holds in full: the
// next save makes them stale.
void TSafeWriter::FindEarlierCopies() {
  Enter(TStep::FindCopies);
  FLeft = ScanCopies(FileDigest(FDev, FIno), FBorn, true);
  for (const std::string& c : FLeft) {
    if (!c.ends_with(".new") || !SameBytes(c, FTarget)) continue;
    FRedundant.push_back(c);
    const std::string old = c.substr(0, c.size() - 4) + ".old";
    if (std::binary_search(FLeft.begin(), FLeft.end(), old)) FRedundant.push_back(old);
  }
  Enter(TStep::None);
}

void TSafeWriter::DropRedundantCopies() noexcept {
  for (const std::string& c : FRedundant) {
    unlink(c.c_str());
    FLeft.erase(std::remove(FLeft.begin(), FLeft.end(), c), FLeft.end());
  }
  FRedundant.clear();
}

// A replaced document is a new file: the copies left of the old one take its
// identity, so that they are found by it from now on.
void TSafeWriter::FollowCopies() noexcept {
  const std::string prefix = CopyPrefix(BaseName(FTarget), FileDigest(FDev, FIno));
  for (std::string& c : FLeft) {
    const std::string moved =
        Join(DirName(c), prefix + c.substr(c.size() - 20));  // random + suffix
    if (renameat2(AT_FDCWD, c.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) == 0) c = moved;
  }
  std::sort(FLeft.begin(), FLeft.end());
}

// The mode of the file that replaces the target: exactly the old file's mode
// and ACL, nothing the folder's default ACL gave the new inode; a new file
// keeps what a plain create there gives. 0 or the error number.
int TSafeWriter::SetFinalMode() noexcept {
  Enter(TStep::SetMode);
  mode_t mode;
  if (FExists) {
    if (!CopyAttributes(FTarget, FFd) && fremovexattr(FFd, AclAccess) != 0 && errno != ENODATA &&
        errno != EOPNOTSUPP && errno != ENOSYS)
      return errno;
    mode = FMode & 07777;
  } else if (FUnnamed) {
    return 0;  // made with the mode a plain create gives
  } else if (InheritFolderAcl(FDir, FFd, FNewMode)) {
    return 0;
  } else {
    mode = FNewMode & ~CurrentUmask() & 07777;
  }
  const int e = Sys(TSysCall::Chmod, [&] { return fchmod(FFd, mode); });
  // A file system that cannot hold the mode (FAT) or has no call for it
  // (FUSE ones without it) refuses the change, and would refuse every save:
  // the file keeps the mode it was made with, 0600 or the one that file
  // system gives every file.
  return e == EPERM || e == ENOSYS || e == EOPNOTSUPP ? 0 : e;
}

bool TSafeWriter::CommitRename(std::string& Reason) {
  // The final mode only now that every byte is written; until then the
  // file is the user's alone.
  int e = SetFinalMode();
  if (e == 0) {
    Enter(TStep::FlushTemp);
    e = Fsync(FFd);
  }
  if (e == 0 && FUnnamed) {
    Enter(TStep::NameTemp);
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string name = Join(FDir, FTempPrefix + RandomSuffix() + ".tmp");
      e = LinkUnnamed(FFd, name);
      if (e == 0) FTemp = name;
      if (e != EEXIST) break;
    }
  }
  if (e == 0) {
    Enter(TStep::Replace);
    e = Sys(TSysCall::Rename, [&] { return rename(FTemp.c_str(), FTarget.c_str()); });
  }
  if (e != 0) {
    Abandon();
    return Fail(Reason, e);
  }
  FTemp.clear();
  // From here on the new bytes are the document; what fails now only
  // leaves them not yet durable.
  Enter(TStep::FlushFolder);
  e = FlushFolder(FDir, FFd);
  if (e != 0) FUnflushed = FillArgs(g::FolderReason, {FDir, ErrorText(e)});
  // The document is a new file now, known by a new identity.
  struct stat made;
  if (fstat(FFd, &made) == 0 && (made.st_dev != FDev || made.st_ino != FIno)) {
    FDev = made.st_dev;
    FIno = made.st_ino;
    FRenamed = true;
  }
  Enter(TStep::CloseTemp);
  e = CloseChecked(FFd);
  if (e != 0 && FUnflushed.empty()) FUnflushed = ErrorText(e);
  return true;
}

// The target's name is confirmed to refer to the file being written: another
// program may have renamed its own version over it, removed it, or put
// something in the way (a looping link, a file for a folder); a name that
// cannot be looked up confirms nothing.
bool TSafeWriter::StillNamed() const noexcept {
  struct stat named, mine;
  return fstat(FTargetFd, &mine) == 0 &&
         Sys(TSysCall::Stat, [&] { return stat(FTarget.c_str(), &named); }) == 0 &&
         named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
}

bool TSafeWriter::CommitInPlace(std::string& Reason) {
  const auto fail = [&](int Error) {
    Abandon();
    return Fail(Reason, Error);
  };
  const auto copies = [&] { return FillArgs(g::CopiesAt, {FOldCopy, FNewCopy}); };
  // 1. Both copies complete on disk before a byte of the file changes; the
  // old one under the file's lock, which is held no longer than needed.
  Enter(TStep::FlushNewCopy);
  if (const int e = Fsync(FFd)) return fail(e);
  // One in-place save of a file at a time; another program may hold the
  // lock for as long as it likes, and is not waited for beyond a few seconds.
  Enter(TStep::Lock);
  if (const int e = LockWithin(FTargetFd, FWaiting)) {
    if (e != EWOULDBLOCK) return fail(e);
    Abandon();
    return Fail(Reason, g::FileInUse);
  }
  if (!Unchanged()) {
    Abandon();
    return Fail(Reason, g::FileReplacedEarly);
  }
  struct stat st;
  if (fstat(FTargetFd, &st) != 0) return fail(errno);
  const std::int64_t oldSize = st.st_size;
  Enter(TStep::CopyOld);
  FOldFd = CreateCopy(FCopyDir, FCopyPrefix, FOldCopy);
  if (FOldFd < 0) return fail(errno);
  if (const int e = CopyBytes(FTargetFd, FOldFd, oldSize)) return fail(e == ENODATA ? EIO : e);
  Enter(TStep::FlushOldCopy);
  if (const int e = Fsync(FOldFd)) return fail(e);
  // Named only now that they are complete and the document is about to
  // change: a crash from here on finds them.
  Enter(TStep::NameCopies);
  if (const int e = NameCopy(FFd, FCopyStem + ".new", FNewCopy)) return fail(e);
  if (const int e = NameCopy(FOldFd, FCopyStem + ".old", FOldCopy)) return fail(e);
  Enter(TStep::FlushCopyFolder);
  if (const int e = FlushFolder(FCopyDir, FOldFd)) return fail(e);
  // 2. The room first, so that a full disk stops the save here.
  if (FWritten > 0) {
    Enter(TStep::Reserve);
    const int e = Sys(TSysCall::Fallocate,
                      [&] { return fallocate(FTargetFd, FALLOC_FL_KEEP_SIZE, 0, FWritten); });
    if (e != 0 && e != EOPNOTSUPP && e != ENOSYS) return fail(e);
  }
  // 3. Overwrite; any failure puts the old bytes back, no longer and no
  // shorter than they were, and on disk.
  Enter(TStep::Overwrite);
  int e = CopyBytes(FFd, FTargetFd, FWritten);
  if (e == 0) {
    Enter(TStep::Truncate);
    e = Ftruncate(FTargetFd, FWritten);
  }
  if (e != 0) {
    Enter(TStep::Restore);
    int r = CopyBytes(FOldFd, FTargetFd, oldSize);
    if (r == 0) {
      Enter(TStep::RestoreTruncate);
      r = Ftruncate(FTargetFd, oldSize);
    }
    if (r == 0) {
      Enter(TStep::RestoreFlush);
      r = Fsync(FTargetFd);
    }
    if (r == 0) return fail(e);
    Reason = FillArgs(g::NotPutBack, {ErrorText(e), ErrorText(r), copies()});
    KeepCopies();
    return false;
  }
  // 4. The new bytes are in place: on disk, and under the document's name.
  Enter(TStep::FlushDocument);
  e = Fsync(FTargetFd);
  Enter(TStep::CheckName);
  if (!StillNamed()) {
    Reason = FillArgs(g::FileReplaced, {FTarget, copies()});
    KeepCopies();
    return false;
  }
  if (e != 0) {
    FUnflushed = FillArgs(g::UnflushedCopies, {ErrorText(e), copies()});
    KeepCopies();
    return true;
  }
  Enter(TStep::DropCopies);
  DropCopies();
  Enter(TStep::CloseDocument);
  e = CloseChecked(FTargetFd);
  if (e != 0) FUnflushed = ErrorText(e);
  return true;
}

}  // namespace velsafefile
