#include "editor/core/velsafefile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velsafefile {

namespace {

bool Fail(std::string& Reason, int Error) {
  Reason = ErrorText(Error);
  return false;
}

std::string DirName(const std::string& Path) {
  const auto p = Path.find_last_of('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return Path.substr(0, p);
}

// The file a path finally names: symbolic links are followed (a link whose
// target does not exist yet names that target), so a save writes through a
// link instead of replacing the link with a plain file.
bool ResolveLinks(const std::string& Name, std::string& Target, int& Error) {
  Target = Name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(Target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(Target.c_str(), link.data(), link.size());
    if (n < 0) {
      Error = errno;
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    Target = (!link.empty() && link[0] == '/') ? link : DirName(Target) + "/" + link;
  }
  Error = ELOOP;
  return false;
}

std::string RandomSuffix() {
  std::uint8_t r[8];
  if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    // The name only has to be unused; O_EXCL guards the rest.
    const auto t = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                   reinterpret_cast<std::uintptr_t>(&r);
    std::memcpy(r, &t, sizeof r);
  }
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (auto b : r) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace

std::string ErrorText(int Error) {
  char buf[256];
  // The GNU variant returns the text, which may or may not be buf.
  return strerror_r(Error, buf, sizeof buf);
}

TFileReader::~TFileReader() {
  if (FFd >= 0) close(FFd);
}

bool TFileReader::Open(const std::string& Name, std::string& Reason) {
  // Not blocking on open: a pipe without a writer would hang the editor.
  FFd = open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (FFd < 0) return Fail(Reason, errno);
  fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
  struct stat st;
  if (fstat(FFd, &st) != 0) return Fail(Reason, errno);
  if (S_ISDIR(st.st_mode)) return Fail(Reason, EISDIR);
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
  int error = 0;
  if (Name.empty()) return Fail(Reason, ENOENT);
  if (!ResolveLinks(Name, FTarget, error)) return Fail(Reason, error);
  FDir = DirName(FTarget);

  struct stat old;
  const bool exists = stat(FTarget.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return Fail(Reason, errno);
  if (exists) {
    if (S_ISDIR(old.st_mode)) return Fail(Reason, EISDIR);
    if (!S_ISREG(old.st_mode)) {
      Reason = "not a regular file";
      return false;
    }
    // A file the user may not write is not replaced behind its back.
    if (access(FTarget.c_str(), W_OK) != 0) return Fail(Reason, errno);
  }

  for (int attempt = 0; attempt < 16; ++attempt) {
    FTemp = FDir + "/.quorvan-" + RandomSuffix() + ".tmp";
    FFd = open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd >= 0) break;
    const int e = errno;
    FTemp.clear();
    if (e != EEXIST) return Fail(Reason, e);
  }
  if (FFd < 0) return Fail(Reason, EEXIST);

  if (exists) {
    if (fchmod(FFd, old.st_mode & 07777) != 0) {
      const int e = errno;
      Abandon();
      return Fail(Reason, e);
    }
    struct stat now;
    if (fstat(FFd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
      // Possible only with the right to do so; otherwise the new file is ours.
      if (fchown(FFd, old.st_uid, old.st_gid) == 0) fchmod(FFd, old.st_mode & 07777);
    }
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
  }
  return true;
}

bool TSafeWriter::Commit(std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  int e = 0;
  if (fsync(FFd) != 0) e = errno;
  const int fd = FFd;
  FFd = -1;
  if (close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && rename(FTemp.c_str(), FTarget.c_str()) != 0) e = errno;
  if (e != 0) {
    Abandon();
    return Fail(Reason, e);
  }
  FTemp.clear();
  // The new name is durable only once the folder is on disk as well.
  const int dir = open(FDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail(Reason, errno);
  if (fsync(dir) != 0 && errno != EINVAL) e = errno;
  close(dir);
  if (e != 0) return Fail(Reason, e);
  return true;
}

}  // namespace velsafefile
