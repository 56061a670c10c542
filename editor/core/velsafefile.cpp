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

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velsafefile {

namespace {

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

// The file a path finally names: symbolic links are followed (a link whose
// target does not exist yet names that target), so a save writes through a
// link instead of replacing the link with a plain file. In a sticky
// world-writable folder (/tmp) a link is followed only when it belongs to the
// user or to the folder's owner, as the kernel's own rule has it: another
// user's link there would make this save overwrite whatever it points at.
bool ResolveLinks(const std::string& Name, std::string& Target, std::string& Reason) {
  Target = Name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(Target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    const std::string dir = DirName(Target);
    struct stat ds;
    if (stat(dir.c_str(), &ds) == 0 && (ds.st_mode & S_ISVTX) && (ds.st_mode & S_IWOTH) &&
        st.st_uid != geteuid() && st.st_uid != ds.st_uid) {
      Reason = "the symbolic link " + Target + " in the shared folder " + dir +
               " belongs to another user and is not followed";
      return false;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(Target.c_str(), link.data(), link.size());
    if (n < 0) return Fail(Reason, errno);
    link.resize(static_cast<std::size_t>(n));
    Target = (!link.empty() && link[0] == '/') ? link : dir + "/" + link;
  }
  return Fail(Reason, ELOOP);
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

// The extended attributes of From onto the open file To; what the user may
// not set (another namespace, a file system without them) stays behind.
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

}  // namespace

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

TFileReader::~TFileReader() {
  if (FFd >= 0) close(FFd);
}

bool TFileReader::Open(const std::string& Name, std::string& Reason) {
  // Not blocking on open: a pipe without a writer would hang the editor.
  FFd = open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  auto p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t n = read(FFd, p, Count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Reason, errno);
    }
    if (n == 0) {
      Reason = "the file ended early";
      return false;
    }
    p += n;
    Count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TFileReader::Close(std::string& Reason) {
  const int fd = FFd;
  FFd = -1;
  if (fd >= 0 && close(fd) != 0) return Fail(Reason, errno);
  return true;
}

TSafeWriter::~TSafeWriter() { Abandon(); }

void TSafeWriter::Abandon() noexcept {
  if (FFd >= 0) close(FFd);
  FFd = -1;
  if (!FTemp.empty()) unlink(FTemp.c_str());
  FTemp.clear();
}

bool TSafeWriter::Open(const std::string& Name, std::string& Reason) {
  Abandon();
  FOpened = FStarted = FExists = FInPlace = false;
  FWritten = 0;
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

bool TSafeWriter::StartInPlace(std::int64_t Size, std::string& Reason) {
  FFd = open(FTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (FFd < 0) return Fail(Reason, errno);
  struct stat st;
  if (fstat(FFd, &st) != 0) {
    const int e = errno;
    Abandon();
    return Fail(Reason, e);
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != FDev || st.st_ino != FIno) {
    Abandon();
    Reason = "the file was replaced while it was being saved";
    return false;
  }
  fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
  // The room for the new bytes first, so that a full disk stops the save
  // before a byte of the old file is overwritten.
  if (Size > 0 && fallocate(FFd, FALLOC_FL_KEEP_SIZE, 0, Size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    const int e = errno;
    Abandon();
    return Fail(Reason, e);
  }
  return true;
}

bool TSafeWriter::Start(std::int64_t Size, std::string& Reason) {
  if (!FOpened || FStarted) return Fail(Reason, EBADF);
  FStarted = true;
  FWritten = 0;
  if (FInPlace) return StartInPlace(Size, Reason);

  RemoveStaleTemps();
  for (int attempt = 0; attempt < 16; ++attempt) {
    FTemp = FDir + "/" + FTempPrefix + RandomSuffix() + ".tmp";
    FFd = open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FFd >= 0) break;
    const int e = errno;
    FTemp.clear();
    if (e != EEXIST) return FolderFail(Reason, FDir, e);
  }
  if (FFd < 0) return Fail(Reason, EEXIST);
  // Held until the file is gone, so that no other save takes it for stale.
  flock(FFd, LOCK_EX | LOCK_NB);

  if (FExists) {
    if (fchmod(FFd, FMode & 07777) != 0) {
      const int e = errno;
      Abandon();
      return Fail(Reason, e);
    }
    struct stat now;
    if (fstat(FFd, &now) == 0 && (now.st_uid != FUid || now.st_gid != FGid)) {
      // Possible only with the right to do so; otherwise the new file is ours.
      if (fchown(FFd, FUid, FGid) == 0) fchmod(FFd, FMode & 07777);
    }
    CopyAttributes(FTarget, FFd);
  }
  return true;
}

bool TSafeWriter::Write(const void* Buffer, std::size_t Count, std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  auto p = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t n = write(FFd, p, Count);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      Abandon();
      return Fail(Reason, e);
    }
    p += n;
    Count -= static_cast<std::size_t>(n);
    FWritten += n;
  }
  return true;
}

bool TSafeWriter::Commit(std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  int e = 0;
  if (FInPlace) {
    if (ftruncate(FFd, FWritten) != 0) e = errno;
    if (e == 0 && fsync(FFd) != 0) e = errno;
    if (close(FFd) != 0 && e == 0) e = errno;
    FFd = -1;
    return e == 0 || Fail(Reason, e);
  }
  if (fsync(FFd) != 0) e = errno;
  if (e == 0 && rename(FTemp.c_str(), FTarget.c_str()) != 0) e = errno;
  if (e != 0) {
    Abandon();
    return Fail(Reason, e);
  }
  FTemp.clear();
  // The new name is durable only once the folder is on disk as well. A
  // folder the user may write but not read cannot be opened for that; the
  // whole file system is flushed instead, and the new file is in place
  // either way.
  const int dir = open(FDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    if (fsync(dir) != 0 && errno != EINVAL) e = errno;
    close(dir);
  } else {
    syncfs(FFd);
  }
  close(FFd);
  FFd = -1;
  return e == 0 || Fail(Reason, e);
}

}  // namespace velsafefile
