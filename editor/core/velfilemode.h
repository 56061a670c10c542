#pragma once
// The modes and ACLs of the files a save makes: a file that replaces another
// carries exactly its mode and ACL, a new one gets what a plain create would
// give it.
#include <sys/types.h>

#include <string>

namespace velfilemode {

inline constexpr char AclAccess[] = "system.posix_acl_access";

// The extended attributes (the ACL among them) of From onto the open file To;
// what the user may not set (another namespace, a file system without them)
// stays behind. True when From's ACL is now To's.
bool CopyAttributes(const std::string& From, int To) noexcept;
// The umask, read without changing it where the system says it.
mode_t CurrentUmask() noexcept;
// What a plain create with Mode in Dir gives when Dir has a default ACL: that
// ACL, with Mode laid over its owner, mask (or, without a mask, group) and
// other entries; the umask plays no part. False when Dir has none.
bool InheritFolderAcl(const std::string& Dir, int Fd, mode_t Mode) noexcept;

}  // namespace velfilemode
