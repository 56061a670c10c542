#pragma once
// The system calls of the save and open paths, and what they share: every
// call is tried again when a signal interrupts it and can be made to fail at
// a test's demand, in a named step of a save; paths, links and digests;
// folders listed once; files only the user may read.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velsafecalls {

// For tests: the steps of a save or an open, named by their role, and the
// system calls made in them.
enum class TStep : int {
  None,
  FindCopies,     // one listing of the state folder
  DropRedundant,  // copies whose bytes the file holds in full
  // Replacing the file.
  WriteTemp,
  SetMode,  // mode, ACL and attributes of the new file
  FlushTemp,
  NameTemp,
  FollowCopies,  // the copies take the new file's identity beside the old one
  FlushCopies,
  Replace,
  FlushFolder,
  SettleCopies,  // the copies drop the old identity
  CloseTemp,
  // In place.
  StateFolder,  // made where missing
  WriteNewCopy,
  FlushNewCopy,
  Lock,
  CopyOld,
  FlushOldCopy,
  NameCopies,
  FlushCopyFolder,
  Reserve,
  Overwrite,
  Truncate,
  FlushDocument,
  CheckName,
  Restore,
  RestoreTruncate,
  RestoreFlush,
  DropCopies,
  RecordSave,  // earlier copies renamed: a complete save came after them
  FlushRecord,
  CloseDocument,
  // Opening.
  LockToRead,
};
enum class TSysCall : int {
  Write,
  Read,
  Fsync,
  Ftruncate,
  Fallocate,
  Rename,
  Link,
  Close,
  OpenFolder,
  Syncfs,
  Chmod,
  Flock,
  Stat,
  Unlink,
  List,  // of a folder
  Mkdir,
};
namespace testhook {
// As the Error of FailCall: a read or write moves only part of its bytes.
inline constexpr int ShortCall = -1;
// In Step, the Nth call of Call from now on (1: the next one) and the
// Times - 1 after it fail with Error (EINTR: the call is tried again).
void FailCall(TStep Step, TSysCall Call, int Error, int Nth = 1, int Times = 1) noexcept;
// An exclusive lock refused with EBADF on a file open only for reading, as
// where flock is emulated with byte-range locks (NFS).
void ExclusiveLocksNeedWriteAccess(bool On) noexcept;
void ClearFaults() noexcept;
// Called before every system call of a save, with its step: a test may stop
// the process there, or act as another program would.
void OnCall(std::function<void(TStep, TSysCall)> Hook);
// Named temporary files even where the file system offers unnamed ones.
void ForceNamedTemps(bool On) noexcept;
}  // namespace testhook

// The step the running save is in; faults and the hook are told of it.
void Enter(TStep Step) noexcept;
// Before every system call: the hook, then 0, an error number, or ShortCall.
int Injected(TSysCall Call) noexcept;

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

int Fsync(int Fd) noexcept;
int Ftruncate(int Fd, std::int64_t Size) noexcept;
// Count bytes at offset At (-1: at the file position); 0 or the error number.
int WriteFully(int Fd, const void* Buffer, std::size_t Count, std::int64_t At) noexcept;
// ENODATA when the file ends first.
int ReadFully(int Fd, void* Buffer, std::size_t Count, std::int64_t At) noexcept;
// The first Size bytes of From onto To, both from offset 0. WriteSide tells
// whether the error came from writing To.
int CopyBytes(int From, int To, std::int64_t Size, bool* WriteSide = nullptr) noexcept;
// Closing after a flush: its error still says the bytes may not be on disk.
int CloseChecked(int& Fd) noexcept;
void CloseQuietly(int& Fd) noexcept;
// A folder's entries on disk (the whole file system of Fd where the folder
// cannot be opened).
int FlushFolder(const std::string& Dir, int Fd) noexcept;

// Locks; EINTR comes back from FlockOnce.
int FlockOnce(int Fd, int Operation) noexcept;
int Flock(int Fd, int Operation) noexcept;
// Takes the lock whatever it costs in waiting: on a file of our own, another
// save holds it only for moments.
void LockFully(int Fd) noexcept;

// The system's text for an error number.
std::string ErrorText(int Error);
bool Fail(std::string& Reason, int Error);
bool Fail(std::string& Reason, const std::string& Text);
// A refusal that comes from the folder, not from the file: say which folder.
bool FolderFail(std::string& Reason, const std::string& Dir, int Error);

std::string DirName(const std::string& Path);
std::string BaseName(const std::string& Path);
std::string Join(const std::string& Dir, const std::string& Name);
std::string Hex(const std::uint8_t* Bytes, std::size_t Count);
inline constexpr char HexDigits[] = "0123456789abcdef";
// 16 hex digits of a 64-bit FNV-1a digest.
std::string Digest(const std::string& Text);
// 16 random hex digits.
std::string RandomSuffix();
// Count lower-case hex digits at At of S.
bool IsHex(const std::string& S, std::size_t At, std::size_t Count);
// Prefix + 16 hex digits + Suffix.
bool IsRandomName(const std::string& Name, const std::string& Prefix, const char* Suffix);

// The file a path finally names, symbolic links followed wherever they
// stand, except another user's link in a sticky world-writable folder.
bool ResolveLinks(const std::string& Name, std::string& Target, std::string& Reason);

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
bool OwnFile(int Dfd, const std::string& Name, struct stat& St);
// Whether the open file Fd is still the entry Name of Dfd: a running save
// may remove its files while a listing looks at them.
bool StillLinked(int Dfd, const std::string& Name, int Fd) noexcept;
// Removes the unfinished file Name that an interrupted save left, unless a
// running save holds it.
void RemoveIfStale(int Dfd, const std::string& Name);
// Unfinished files an interrupted save left in Dir: Prefix + 16 hex digits +
// ".tmp".
void RemoveStaleTemps(const std::string& Dir, const std::string& Prefix) noexcept;

// An unnamed file in Dir that only the user may read (Access: O_WRONLY or
// O_RDWR) unless Mode says otherwise; -1 with errno, errno 0 where no unnamed
// file can be had here: a named one is the way.
int OpenUnnamed(const std::string& Dir, int Access, mode_t Mode = 0600) noexcept;
// Gives an unnamed file the name; 0 or the error number.
int LinkUnnamed(int Fd, const std::string& Name);
// A named file in Dir only the user may read, Prefix + random + ".tmp",
// locked until it is gone; -1 with errno.
int CreateNamedPrivate(const std::string& Dir, const std::string& Prefix, std::string& Named);

}  // namespace velsafecalls
