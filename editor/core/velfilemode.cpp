// The modes and ACLs of the files a save makes.
#include "editor/core/velfilemode.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velfilemode {

namespace {

constexpr char AclDefault[] = "system.posix_acl_default";

// Sizes the value with a first call, then reads it; neither call follows a symbolic link. A value
// that grows between the calls makes the second call fail (false), and one that shrinks is trimmed
// by the resize.
bool ReadAttribute(const std::string& Path, const char* Name, std::string& Value) {
  const ssize_t n = lgetxattr(Path.c_str(), Name, nullptr, 0);
  if (n < 0) return false;
  Value.assign(static_cast<std::size_t>(n), '\0');
  const ssize_t m = lgetxattr(Path.c_str(), Name, Value.data(), Value.size());
  if (m < 0) return false;
  Value.resize(static_cast<std::size_t>(m));
  return true;
}

}  // namespace

// Copies each attribute of From that can be read. One that cannot be read or set is skipped, and
// only the access ACL decides the result, so a From with no attributes (n of 0) or no ACL gives
// false.
bool CopyAttributes(const std::string& From, int To) noexcept {
  bool acl = false;
  ssize_t n = llistxattr(From.c_str(), nullptr, 0);
  if (n <= 0) return false;
  std::string names(static_cast<std::size_t>(n), '\0');
  n = llistxattr(From.c_str(), names.data(), names.size());
  if (n <= 0) return false;
  names.resize(static_cast<std::size_t>(n));
  // The list holds names, each ended by a NUL; strlen+1 steps to the next one.
  for (std::size_t p = 0; p < names.size(); p += std::strlen(names.c_str() + p) + 1) {
    const char* name = names.c_str() + p;
    std::string value;
    if (!ReadAttribute(From, name, value)) continue;
    const bool set = fsetxattr(To, name, value.data(), value.size(), 0) == 0;
    if (std::strcmp(name, AclAccess) == 0) acl = set;
  }
  return acl;
}

mode_t CurrentUmask() noexcept {
  // The kernel's Umask line gives the mask without changing it; "e" opens the file close-on-exec.
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  // The fallback can read the umask only by setting it, so the old mask is set straight back.
  const mode_t m = umask(077);
  umask(m);
  return m;
}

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
  // A mask entry anywhere in the ACL changes what the group entry stands for, so it is looked for
  // before any entry is changed.
  bool hasMask = false;
  for (std::size_t at = 4; at < acl.size(); at += 8) hasMask = hasMask || tag(at) == Mask;
  // Each entry keeps only the rights Mode allows it, while named users and groups keep theirs
  // under the mask. For example, with Mode 0640 and no mask, defaults of user rwx, group r-x and
  // other r-x give 7&6=6, 5&4=4 and 5&0=0, which is 0640.
  for (std::size_t at = 4; at < acl.size(); at += 8) {
    unsigned allowed = 7;
    switch (tag(at)) {
      case UserObj:
        allowed = (Mode >> 6) & 7;
        break;
      case GroupObj:
        // With a mask, the mask takes the group bits of the mode, so the owning group keeps its
        // default rights.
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
    // Rights fit in the low byte of the little-endian permission field, so masking that byte alone
    // is enough.
    acl[at + 2] = static_cast<char>(static_cast<std::uint8_t>(acl[at + 2]) & allowed);
  }
  // The system sets the mode bits from the ACL.
  return fsetxattr(Fd, AclAccess, acl.data(), acl.size(), 0) == 0;
}

}  // namespace velfilemode
