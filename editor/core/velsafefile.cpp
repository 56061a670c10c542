#include "editor/core/velsafefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velsafefile {

namespace {

// ---------------------------------------------------------------------------
// System calls, each tried again when a signal interrupts it, and each able to
// fail on a test's demand.

struct TFault {
  int Skip = 0, Times = 0, Error = 0;
};
TFault Faults[static_cast<int>(TSysCall::Count)];
bool NamedTempsOnly = false;

int Injected(TSysCall Call) noexcept {
  TFault& f = Faults[static_cast<int>(Call)];
  if (f.Times <= 0) return 0;
  if (f.Skip > 0) {
    --f.Skip;
    return 0;
  }
  --f.Times;
  return f.Error;
}

// 0 or the error number of the call's failure.
template <class F>
int Sys(TSysCall Call, F f) noexcept {
  for (;;) {
    int r;
    if (const int e = Injected(Call)) {
      errno = e;
      r = -1;
    } else {
      r = f();
    }
    if (r >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int Fsync(int Fd) noexcept {
  return Sys(TSysCall::Fsync, [&] { return fsync(Fd); });
}
int Ftruncate(int Fd, std::int64_t Size) noexcept {
  return Sys(TSysCall::Ftruncate, [&] { return ftruncate(Fd, Size); });
}

// Count bytes at offset At (-1: at the file position).
int WriteFully(int Fd, const void* Buffer, std::size_t Count, std::int64_t At) noexcept {
  auto p = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    ssize_t n;
    if (const int e = Injected(TSysCall::Write)) {
      errno = e;
      n = -1;
    } else {
      n = At < 0 ? write(Fd, p, Count) : pwrite(Fd, p, Count, At);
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
    if (const int e = Injected(TSysCall::Read)) {
      errno = e;
      n = -1;
    } else {
      n = At < 0 ? read(Fd, p, Count) : pread(Fd, p, Count, At);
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
  int e = Injected(TSysCall::Close);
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
  if (Injected(TSysCall::OpenFolder) == 0)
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

bool Fail(std::string& Reason, int Error) {
  Reason = ErrorText(Error);
  return false;
}

// A refusal that comes from the folder, not from the file: say which folder.
bool FolderFail(std::string& Reason, const std::string& Dir, int Error) {
  Reason = ErrorText(Error);
  if (Error == EACCES || Error == EPERM) Reason = "folder " + Dir + ": " + Reason;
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

// Names the document in its temporary files, so that a later save of the
// same document finds what an interrupted one left (FNV-1a, 64 bits).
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
      Reason = "the symbolic link " + path + " in the shared folder " + dir +
               " belongs to another user and is not followed";
      return false;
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

// The extended attributes (ACLs among them) of From onto the open file To;
// what the user may not set (another namespace, a file system without them)
// stays behind.
void CopyAttributes(const std::string& From, int To) noexcept {
  ssize_t n = llistxattr(From.c_str(), nullptr, 0);
  if (n <= 0) return;
  std::string names(static_cast<std::size_t>(n), '\0');
  n = llistxattr(From.c_str(), names.data(), names.size());
  if (n <= 0) return;
  names.resize(static_cast<std::size_t>(n));
  for (std::size_t p = 0; p < names.size(); p += std::strlen(names.c_str() + p) + 1) {
    const char* name = names.c_str() + p;
    ssize_t v = lgetxattr(From.c_str(), name, nullptr, 0);
    if (v < 0) continue;
    std::string value(static_cast<std::size_t>(v), '\0');
    v = lgetxattr(From.c_str(), name, value.data(), value.size());
    if (v >= 0) fsetxattr(To, name, value.data(), static_cast<std::size_t>(v), 0);
  }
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

// Takes the lock whatever it costs in waiting: another save holds it only
// for moments.
void LockFully(int Fd) noexcept {
  while (flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// The user's own folder for the copies of an in-place save, made 0700 when
// missing; one that is not the user's own is not used.
bool StateFolder(std::string& Dir, std::string& Reason) {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (xdg && xdg[0] == '/')
    base = xdg;
  else if (home && home[0] == '/')
    base = std::string(home) + "/.local/state";
  else {
    Reason = "no folder for the copies of the document: neither XDG_STATE_HOME nor HOME is set";
    return false;
  }
  Dir = base + "/quorvan";
  // The parents, base itself among them, with the usual modes; only the last
  // folder holds copies. One that cannot be made shows in the mkdir below.
  for (std::size_t p = base.find('/', 1);; p = base.find('/', p + 1)) {
    mkdir(base.substr(0, p).c_str(), 0755);
    if (p == std::string::npos) break;
  }
  if (mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) {
    Reason = "no folder for the copies of the document: " + Dir + ": " + ErrorText(errno);
    return false;
  }
  const int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
    const int e = fd < 0 ? errno : EPERM;
    if (fd >= 0) close(fd);
    Reason = "no folder for the copies of the document: " + Dir + ": " + ErrorText(e);
    return false;
  }
  if ((st.st_mode & 077) != 0) fchmod(fd, 0700);
  close(fd);
  return true;
}

// A new file only the user may read, or -1 with errno.
int CreatePrivate(const std::string& Name) noexcept {
  return open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// An unnamed file in Dir that only the user may read (Access: O_WRONLY or
// O_RDWR), named through /proc once complete, which needs no privilege. -1
// with errno; errno 0 where no unnamed file can be had here (a file system
// without O_TMPFILE, no /proc, or a test's demand): a named one is the way.
int OpenUnnamed(const std::string& Dir, int Access) noexcept {
  if (NamedTempsOnly || access("/proc/self/fd", X_OK) != 0) {
    errno = 0;
    return -1;
  }
  const int fd = open(Dir.c_str(), O_TMPFILE | Access | O_CLOEXEC, 0600);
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

// A copy for an in-place save, only the user's: unnamed in Dir where the file
// system allows (Named stays empty), so that a save stopped before the
// overwrite leaves nothing behind; otherwise named Name at once.
int CreateCopy(const std::string& Dir, const std::string& Name, std::string& Named) {
  Named.clear();
  int fd = OpenUnnamed(Dir, O_RDWR);
  if (fd >= 0 || errno != 0) return fd;
  fd = CreatePrivate(Name);
  if (fd >= 0) Named = Name;
  return fd;
}

// Gives an unnamed copy its name; 0 or the error number.
int NameCopy(int Fd, const std::string& Name, std::string& Named) {
  if (!Named.empty()) return 0;
  const int e = LinkUnnamed(Fd, Name);
  if (e == 0) Named = Name;
  return e;
}

}  // namespace

namespace testhook {
void FailCall(TSysCall Call, int Nth, int Error, int Times) noexcept {
  Faults[static_cast<int>(Call)] = {Nth - 1, Times, Error};
}
void ClearFaults() noexcept {
  for (TFault& f : Faults) f = {};
}
void ForceNamedTemps(bool On) noexcept { NamedTempsOnly = On; }
}  // namespace testhook

std::string UnflushedMessage(const std::string& Name, const std::string& Reason) {
  return "Saved to " + Name + ", but the new bytes could not be flushed to disk: " + Reason;
}

std::string ErrorText(int Error) {
  char buf[256];
  // The GNU variant returns the text, which may or may not be buf.
  return strerror_r(Error, buf, sizeof buf);
}

std::int64_t AvailableMemory() {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return -1;
  char line[256];
  std::int64_t kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    long long v = 0;
    if (std::sscanf(line, "MemAvailable: %lld kB", &v) == 1) {
      kib = v;
      break;
    }
  }
  std::fclose(f);
  return kib < 0 || kib > INT64_MAX / 1024 ? -1 : kib * 1024;
}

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
    Reason = "not a regular file";
    return false;
  }
  fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
  FSize = st.st_size;
  return true;
}

bool TFileReader::Read(void* Buffer, std::size_t Count, std::string& Reason) {
  const int e = ReadFully(FFd, Buffer, Count, -1);
  if (e == ENODATA) {
    Reason = "the file ended early";
    return false;
  }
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

bool ReadTextLines(const std::string& Name, std::vector<std::string>& Lines, const char* What,
                   const char* Then) {
  Lines.clear();
  // Regular files only, and never waiting on the open: a pipe in the file's
  // place would hold up the start for ever.
  std::string reason, text;
  bool missing = false;
  if (!ReadWholeFile(Name, text, reason, &missing)) {
    if (!missing)
      std::fprintf(stderr, "quorvan: the %s %s is not read (%s)%s\n", What, Name.c_str(),
                   reason.c_str(), Then);
    return false;
  }
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    Lines.emplace_back(text, start, end - start);
    start = next;
  }
  return true;
}

// ---------------------------------------------------------------------------

TSafeWriter::~TSafeWriter() { Abandon(); }

void TSafeWriter::Abandon() noexcept {
  CloseQuietly(FFd);
  if (!FTemp.empty()) unlink(FTemp.c_str());
  FTemp.clear();
  DropCopies();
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
  CloseQuietly(FOldFd);
  if (FInPlace) CloseQuietly(FFd);
  if (!FNewCopy.empty()) unlink(FNewCopy.c_str());
  if (!FOldCopy.empty()) unlink(FOldCopy.c_str());
  FNewCopy.clear();
  FOldCopy.clear();
}

bool TSafeWriter::Open(const std::string& Name, std::string& Reason) {
  Abandon();
  FOpened = FStarted = FExists = FInPlace = FUnnamed = false;
  FWritten = 0;
  FUnflushed.clear();
  if (Name.empty()) return Fail(Reason, ENOENT);
  if (!ResolveLinks(Name, FTarget, Reason)) return false;
  FDir = DirName(FTarget);
  FTempPrefix = ".quorvan-" + NameDigest(BaseName(FTarget)) + "-";

  struct stat old;
  FExists = stat(FTarget.c_str(), &old) == 0;
  if (!FExists && errno != ENOENT) return Fail(Reason, errno);
  const bool folderWritable = access(FDir.c_str(), W_OK | X_OK) == 0;
  const int folderError = errno;
  if (FExists) {
    if (S_ISDIR(old.st_mode)) return Fail(Reason, EISDIR);
    if (!S_ISREG(old.st_mode)) {
      Reason = "not a regular file";
      return false;
    }
    // A file the user may not write is not replaced behind its back.
    if (access(FTarget.c_str(), W_OK) != 0) return Fail(Reason, errno);
    FMode = old.st_mode;
    FUid = old.st_uid;
    FGid = old.st_gid;
    FDev = old.st_dev;
    FIno = old.st_ino;
    // A new file in the folder would split the hard links, or cannot be made.
    FInPlace = old.st_nlink > 1 || !folderWritable;
  } else if (!folderWritable) {
    return FolderFail(Reason, FDir, folderError);
  }
  FOpened = true;
  return true;
}

void TSafeWriter::RemoveStaleTemps() noexcept {
  // A folder that cannot be listed keeps what it holds.
  DIR* d = opendir(FDir.c_str());
  if (!d) return;
  const int dfd = dirfd(d);
  const std::size_t length = FTempPrefix.size() + 16 + 4;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() != length || n.compare(0, FTempPrefix.size(), FTempPrefix) != 0 ||
        n.compare(n.size() - 4, 4, ".tmp") != 0)
      continue;
    struct stat st;
    if (fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    int fd = openat(dfd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = openat(dfd, n.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A save still running holds its lock; a file nobody holds was left by
    // one that never ended.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlinkat(dfd, n.c_str(), 0);
    close(fd);
  }
  closedir(d);
}

bool TSafeWriter::CreateTemp(std::string& Reason) {
  RemoveStaleTemps();
  // Unnamed until complete: nobody can open it, nor take it for stale.
  FFd = OpenUnnamed(FDir, O_WRONLY);
  if (FFd >= 0) {
    FUnnamed = true;
    LockFully(FFd);  // held once it has a name
    return true;
  }
  if (errno != 0) return FolderFail(Reason, FDir, errno);
  for (int attempt = 0; attempt < 16; ++attempt) {
    FTemp = FDir + "/" + FTempPrefix + RandomSuffix() + ".tmp";
    FFd = open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FFd < 0) {
      const int e = errno;
      FTemp.clear();
      if (e != EEXIST) return FolderFail(Reason, FDir, e);
      continue;
    }
    // Held until the file is gone, so that no other save takes it for
    // stale. Another save may have done so before the lock was taken: then
    // the name is gone, and a new one is drawn.
    LockFully(FFd);
    struct stat mine, named;
    if (fstat(FFd, &mine) == 0 && mine.st_nlink > 0 && lstat(FTemp.c_str(), &named) == 0 &&
        named.st_ino == mine.st_ino && named.st_dev == mine.st_dev)
      return true;
    CloseQuietly(FFd);
    FTemp.clear();
  }
  return Fail(Reason, EEXIST);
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

bool TSafeWriter::StartInPlace(std::string& Reason) {
  // Read access too: the old bytes are copied before they are overwritten.
  FTargetFd = open(FTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (FTargetFd < 0) {
    const int e = errno;
    if (e == EACCES && access(FTarget.c_str(), R_OK) != 0) {
      Reason = "the file cannot be read, so no copy of it can be kept while it is overwritten";
      return false;
    }
    return Fail(Reason, e);
  }
  struct stat st;
  if (fstat(FTargetFd, &st) != 0) {
    const int e = errno;
    Abandon();
    return Fail(Reason, e);
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != FDev || st.st_ino != FIno) {
    Abandon();
    Reason = "the file was replaced while it was being saved";
    return false;
  }
  fcntl(FTargetFd, F_SETFL, fcntl(FTargetFd, F_GETFL) & ~O_NONBLOCK);
  std::string prefix;
  if (access(FDir.c_str(), W_OK | X_OK) == 0) {
    FCopyDir = FDir;
    prefix = FTempPrefix;
  } else {
    if (!StateFolder(FCopyDir, Reason)) {
      Abandon();
      return false;
    }
    prefix = BaseName(FTarget) + "-";
  }
  // Both copies share a stem, drawn now.
  FCopyStem = FCopyDir + "/" + prefix + RandomSuffix();
  FFd = CreateCopy(FCopyDir, FCopyStem + ".new", FNewCopy);
  if (FFd < 0) {
    const int e = errno;
    Abandon();
    return FolderFail(Reason, FCopyDir, e);
  }
  return true;
}

bool TSafeWriter::Write(const void* Buffer, std::size_t Count, std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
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
  if (ok && !FUnflushed.empty()) Reason = FUnflushed;
  return ok;
}

bool TSafeWriter::CommitRename(std::string& Reason) {
  // The final mode only now that every byte is written; until then the
  // file is the user's alone.
  const mode_t mode = FExists ? FMode & 07777 : FNewMode ? FNewMode : 0666 & ~CurrentUmask();
  int e = Sys(TSysCall::Chmod, [&] { return fchmod(FFd, mode); });
  // A file system that cannot hold the mode (FAT) or has no call for it
  // (FUSE ones without it) refuses the change, and would refuse every save:
  // the file keeps the mode it was made with, 0600 or the one that file
  // system gives every file.
  if (e == EPERM || e == ENOSYS || e == EOPNOTSUPP) e = 0;
  if (e == 0 && FExists) CopyAttributes(FTarget, FFd);
  if (e == 0) e = Fsync(FFd);
  if (e == 0 && FUnnamed) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string name = FDir + "/" + FTempPrefix + RandomSuffix() + ".tmp";
      e = LinkUnnamed(FFd, name);
      if (e == 0) FTemp = name;
      if (e != EEXIST) break;
    }
  }
  if (e == 0) e = Sys(TSysCall::Rename, [&] { return rename(FTemp.c_str(), FTarget.c_str()); });
  if (e != 0) {
    Abandon();
    return Fail(Reason, e);
  }
  FTemp.clear();
  // From here on the new bytes are the document; what fails now only
  // leaves them not yet durable.
  e = FlushFolder(FDir, FFd);
  if (e != 0) FUnflushed = "the folder " + FDir + ": " + ErrorText(e);
  e = CloseChecked(FFd);
  if (e != 0 && FUnflushed.empty()) FUnflushed = ErrorText(e);
  return true;
}

bool TSafeWriter::CommitInPlace(std::string& Reason) {
  // One in-place save of a file at a time.
  LockFully(FTargetFd);
  const auto fail = [&](int Error) {
    Abandon();
    return Fail(Reason, Error);
  };
  // 1. Both copies complete on disk before a byte of the file changes.
  if (const int e = Fsync(FFd)) return fail(e);
  struct stat st;
  if (fstat(FTargetFd, &st) != 0) return fail(errno);
  const std::int64_t oldSize = st.st_size;
  FOldFd = CreateCopy(FCopyDir, FCopyStem + ".old", FOldCopy);
  if (FOldFd < 0) return fail(errno);
  if (const int e = CopyBytes(FTargetFd, FOldFd, oldSize)) return fail(e == ENODATA ? EIO : e);
  if (const int e = Fsync(FOldFd)) return fail(e);
  // Named only now that the document is about to change: a crash from here
  // on finds them.
  if (const int e = NameCopy(FFd, FCopyStem + ".new", FNewCopy)) return fail(e);
  if (const int e = NameCopy(FOldFd, FCopyStem + ".old", FOldCopy)) return fail(e);
  if (const int e = FlushFolder(FCopyDir, FOldFd)) return fail(e);
  // 2. The room first, so that a full disk stops the save here.
  if (FWritten > 0) {
    const int e = Sys(TSysCall::Fallocate,
                      [&] { return fallocate(FTargetFd, FALLOC_FL_KEEP_SIZE, 0, FWritten); });
    if (e != 0 && e != EOPNOTSUPP && e != ENOSYS) return fail(e);
  }
  // 3. Overwrite; any failure puts the old bytes back.
  int e = CopyBytes(FFd, FTargetFd, FWritten);
  if (e == 0) e = Ftruncate(FTargetFd, FWritten);
  if (e != 0) {
    int r = CopyBytes(FOldFd, FTargetFd, oldSize);
    if (r == 0) r = Ftruncate(FTargetFd, oldSize);
    if (r == 0) r = Fsync(FTargetFd);
    if (r == 0) return fail(e);
    Reason = ErrorText(e) + "; the file could not be put back as it was (" + ErrorText(r) +
             "): the old document is kept in " + FOldCopy + ", the new one in " + FNewCopy;
    KeepCopies();
    return false;
  }
  // 4. The new bytes are in place.
  e = Fsync(FTargetFd);
  if (e != 0) {
    FUnflushed = ErrorText(e) + "; copies are kept: the old document in " + FOldCopy +
                 ", the new one in " + FNewCopy;
    KeepCopies();
    return true;
  }
  DropCopies();
  e = CloseChecked(FTargetFd);
  if (e != 0) FUnflushed = ErrorText(e);
  return true;
}

}  // namespace velsafefile
