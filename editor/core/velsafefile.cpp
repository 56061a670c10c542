// Opening documents and key files, and saving them so that a whole old or new copy is on disk.
#include "editor/core/velsafefile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "editor/core/velfilemode.h"
#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"
#include "editor/core/vellockwait.h"
#include "editor/core/velsafecalls.h"

namespace velsafefile {

namespace {

namespace g = velglobals;
using namespace velsafecalls;
using velformat::FillArgs;

// Names the document in its temporary files beside it, so that a later save
// of the same document finds what an interrupted one left.
std::string FolderPrefix(const std::string& Target) {
  return ".quorvan-" + Digest(BaseName(Target)) + "-";
}

// Opens Path for reading without waiting on the open (a pipe without a
// writer would hang the editor); -1 with errno.
int OpenToRead(const std::string& Path, int More = 0) noexcept {
  return open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | More);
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

// Lookups of a name that show it reaches no file, or another one.
bool NameGone(int Error) noexcept { return Error == ENOENT || Error == ENOTDIR || Error == ELOOP; }

}  // namespace

// ---------------------------------------------------------------------------

TFileReader::~TFileReader() {
  if (FFd >= 0) close(FFd);
}

bool TFileReader::Open(const std::string& Name, std::string& Reason) {
  if (FFd >= 0) close(FFd);
  FSize = 0;
  FLockHeld = false;
  FFd = OpenToRead(Name);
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

// A save in place holds the document's lock while it copies and overwrites
// it. Where the file system has no locks, nothing can be waited for.
bool TFileReader::WaitForSaves(const std::function<bool()>& Waiting, std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  Enter(TStep::LockToRead);
  const int e = vellockwait::LockWithin(FFd, LOCK_SH, Waiting);
  Enter(TStep::None);
  if (e == ECANCELED) return Fail(Reason, e);
  // Any reader of the file may hold its lock as long as it likes: the file
  // is read all the same, and the user told (LockHeld).
  FLockHeld = e == EWOULDBLOCK;
  if (e == 0) vellockwait::MarkAtWork(FFd);  // a save waiting meanwhile sees the read go on
  // The save waited for may have changed the size.
  struct stat st;
  if (fstat(FFd, &st) != 0) return Fail(Reason, errno);
  FSize = st.st_size;
  return true;
}

std::vector<velcopies::TCopies> TFileReader::LeftCopies() const {
  velcopies::TIdentity id;
  if (FFd < 0 || !velcopies::IdentityOf(FFd, id)) return {};
  Enter(TStep::FindCopies);
  auto found = velcopies::Find(FFd, id, false);
  Enter(TStep::None);
  return found;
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

// ---------------------------------------------------------------------------

TSafeWriter::~TSafeWriter() { Abandon(); }

bool TSafeWriter::Open(const std::string& Name, std::string& Reason) {
  Abandon();
  FOpened = FStarted = FExists = FInPlace = FUnnamed = false;
  FWritten = 0;
  FUnflushed.clear();
  FCopiesWhy.clear();
  FFound.clear();
  FId = {};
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
    // A new file in the folder would split the hard links, or cannot be made.
    FInPlace = old.st_nlink > 1 || !folderWritable;
  } else if (!folderWritable) {
    return FolderFail(Reason, FDir, folderError);
  }
  FOpened = true;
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

// The file's identity, read through a descriptor as an open reads it, and
// the copies that earlier in-place saves of it left: one listing of the
// state folder, which also removes their unfinished files. Those of a save
// stopped after its overwrite hold bytes the document holds in full: they go.
// A file the user may not read has neither here.
void TSafeWriter::FindEarlierCopies() {
  int fd = OpenToRead(FTarget, O_NOFOLLOW);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == FDev && st.st_ino == FIno &&
      velcopies::IdentityOf(fd, FId)) {
    Enter(TStep::FindCopies);
    FFound = velcopies::Find(fd, FId, true);
    velcopies::DropRedundant(fd, FFound);
    Enter(TStep::None);
  }
  CloseQuietly(fd);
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

bool TSafeWriter::StartInPlace(std::string& Reason) {
  // Read access too: the old bytes are copied before they are overwritten.
  FTargetFd = open(FTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (FTargetFd < 0) {
    const int e = errno;
    if (e == EACCES && access(FTarget.c_str(), R_OK) != 0) return Fail(Reason, g::FileUnreadable);
    return Fail(Reason, e);
  }
  fcntl(FTargetFd, F_SETFL, fcntl(FTargetFd, F_GETFL) & ~O_NONBLOCK);
  if (FId.Digest.empty() && !velcopies::IdentityOf(FTargetFd, FId)) {
    return Failed(Reason, errno);
  }
  // The copies wait in the user's state folder, where they are found by the
  // file whichever of its names or links opens it.
  if (!velcopies::MakeStateFolder(FCopyDir, Reason)) {
    Abandon();
    return false;
  }
  FCopyPrefix = velcopies::CopyPrefix(BaseName(FTarget), FId.Digest);
  // Both copies share a stem, drawn now.
  FCopyStem = Join(FCopyDir, FCopyPrefix + RandomSuffix());
  FFd = CreateCopy(FCopyDir, FCopyPrefix, FNewCopy);
  return FFd >= 0 || CopiesFail(Reason, errno);
}

bool TSafeWriter::Write(const void* Buffer, std::size_t Count, std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  Enter(FInPlace ? TStep::WriteNewCopy : TStep::WriteTemp);
  if (const int e = WriteFully(FFd, Buffer, Count, -1)) {
    return FInPlace ? CopiesFail(Reason, e) : Failed(Reason, e);
  }
  FWritten += static_cast<std::int64_t>(Count);
  return true;
}

bool TSafeWriter::Commit(std::string& Reason) {
  if (FFd < 0) return Fail(Reason, EBADF);
  FUnflushed.clear();
  const bool ok = FInPlace ? CommitInPlace(Reason) : CommitRename(Reason);
  Enter(TStep::None);
  return ok;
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
  // The document becomes a new file, known by a new identity. Copies left
  // of the old one bear both until the name reaches the new one, so that at
  // every moment the name finds them.
  velcopies::TIdentity made;
  const bool follow = e == 0 && !FFound.empty() && velcopies::IdentityOf(FFd, made);
  if (follow) {
    if (const int f = velcopies::AddIdentity(FFound, BaseName(FTarget), FId.Digest, made.Digest))
      FCopiesWhy = ErrorText(f);
  }
  if (e == 0) {
    Enter(TStep::Replace);
    e = Sys(TSysCall::Rename, [&] { return rename(FTemp.c_str(), FTarget.c_str()); });
  }
  if (e != 0) return Failed(Reason, e);
  FTemp.clear();
  // From here on the new bytes are the document; what fails now only
  // leaves them not yet durable.
  Enter(TStep::FlushFolder);
  e = FlushFolder(FDir, FFd);
  if (e != 0) FUnflushed = FillArgs(g::FolderReason, {FDir, ErrorText(e)});
  if (follow) velcopies::SettleIdentity(FFound, BaseName(FTarget), made.Digest);
  Enter(TStep::CloseTemp);
  e = CloseChecked(FFd);
  if (e != 0 && FUnflushed.empty()) FUnflushed = ErrorText(e);
  return true;
}

// The mode of the file that replaces the target: exactly the old file's mode
// and ACL, nothing the folder's default ACL gave the new inode; a new file
// keeps what a plain create there gives. 0 or the error number.
int TSafeWriter::SetFinalMode() noexcept {
  Enter(TStep::SetMode);
  mode_t mode;
  if (FExists) {
    if (!velfilemode::CopyAttributes(FTarget, FFd) &&
        fremovexattr(FFd, velfilemode::AclAccess) != 0 && errno != ENODATA && errno != EOPNOTSUPP &&
        errno != ENOSYS)
      return errno;
    mode = FMode & 07777;
  } else if (FUnnamed) {
    return 0;  // made with the mode a plain create gives
  } else if (velfilemode::InheritFolderAcl(FDir, FFd, FNewMode)) {
    return 0;
  } else {
    mode = FNewMode & ~velfilemode::CurrentUmask() & 07777;
  }
  const int e = Sys(TSysCall::Chmod, [&] { return fchmod(FFd, mode); });
  // A file system that cannot hold the mode (FAT) or has no call for it
  // (FUSE ones without it) refuses the change, and would refuse every save:
  // the file keeps the mode it was made with, 0600 or the one that file
  // system gives every file.
  return e == EPERM || e == ENOSYS || e == EOPNOTSUPP ? 0 : e;
}

bool TSafeWriter::CommitInPlace(std::string& Reason) {
  std::int64_t oldSize = 0;
  return LockTarget(Reason) && CopyOld(oldSize, Reason) && Overwrite(oldSize, Reason) &&
         Confirm(Reason);
}

bool TSafeWriter::Failed(std::string& Reason, int Error) {
  Abandon();
  return Fail(Reason, Error);
}

bool TSafeWriter::Failed(std::string& Reason, const std::string& Text) {
  Abandon();
  return Fail(Reason, Text);
}

std::string TSafeWriter::CopiesAt() const { return FillArgs(g::CopiesAt, {FOldCopy, FNewCopy}); }

// The new copy on disk, then the file's lock, held no longer than needed: one
// in-place save of a file at a time. Another program may hold the lock as
// long as it likes, and is not waited for beyond vellockwait's bounds.
bool TSafeWriter::LockTarget(std::string& Reason) {
  Enter(TStep::FlushNewCopy);
  if (const int e = Fsync(FFd)) return CopiesFail(Reason, e);
  Enter(TStep::Lock);
  const int locked = vellockwait::LockWithin(FTargetFd, LOCK_EX, FWaiting);
  if (FWaitOver) FWaitOver();
  if (locked == EWOULDBLOCK) return Failed(Reason, g::FileInUse);
  if (locked != 0) return Failed(Reason, locked);
  // Whoever waits behind this save meanwhile sees that it is at work, though
  // the file stands still while the old bytes are copied and flushed.
  vellockwait::MarkAtWork(FTargetFd);
  if (const int e = Unchanged()) {
    if (e != ESTALE) return Failed(Reason, e);
    return Failed(Reason, g::FileReplacedEarly);
  }
  return true;
}

// A copy of the old bytes on disk beside the new one, both named only now
// that they are complete and the document is about to change: a crash from
// here on finds them.
bool TSafeWriter::CopyOld(std::int64_t& OldSize, std::string& Reason) {
  struct stat st;
  if (fstat(FTargetFd, &st) != 0) return Failed(Reason, errno);
  OldSize = st.st_size;
  Enter(TStep::CopyOld);
  FOldFd = CreateCopy(FCopyDir, FCopyPrefix, FOldCopy);
  if (FOldFd < 0) return CopiesFail(Reason, errno);
  bool written = false;
  if (const int e = CopyBytes(FTargetFd, FOldFd, OldSize, &written))
    return written ? CopiesFail(Reason, e) : Failed(Reason, e == ENODATA ? EIO : e);
  Enter(TStep::FlushOldCopy);
  if (const int e = Fsync(FOldFd)) return CopiesFail(Reason, e);
  Enter(TStep::NameCopies);
  if (const int e = NameCopy(FFd, FCopyStem + ".new", FNewCopy)) return CopiesFail(Reason, e);
  if (const int e = NameCopy(FOldFd, FCopyStem + ".old", FOldCopy)) return CopiesFail(Reason, e);
  Enter(TStep::FlushCopyFolder);
  if (const int e = FlushFolder(FCopyDir, FOldFd)) return CopiesFail(Reason, e);
  return true;
}

// The room first, so that a full disk stops the save before a byte changes;
// then the new bytes over the old. Any failure puts the old bytes back, no
// longer and no shorter than they were, and on disk.
bool TSafeWriter::Overwrite(std::int64_t OldSize, std::string& Reason) {
  if (FWritten > 0) {
    Enter(TStep::Reserve);
    const int e = Sys(TSysCall::Fallocate,
                      [&] { return fallocate(FTargetFd, FALLOC_FL_KEEP_SIZE, 0, FWritten); });
    if (e != 0 && e != EOPNOTSUPP && e != ENOSYS) return Failed(Reason, e);
  }
  Enter(TStep::Overwrite);
  int e = CopyBytes(FFd, FTargetFd, FWritten);
  if (e == 0) {
    Enter(TStep::Truncate);
    e = Ftruncate(FTargetFd, FWritten);
  }
  if (e == 0) return true;
  Enter(TStep::Restore);
  int r = CopyBytes(FOldFd, FTargetFd, OldSize);
  if (r == 0) {
    Enter(TStep::RestoreTruncate);
    r = Ftruncate(FTargetFd, OldSize);
  }
  if (r == 0) {
    Enter(TStep::RestoreFlush);
    r = Fsync(FTargetFd);
  }
  if (r == 0) return Failed(Reason, e);
  Reason = FillArgs(g::NotPutBack, {ErrorText(e), ErrorText(r), CopiesAt()});
  KeepCopies();
  return false;
}

// The new bytes are in place: on disk, and under the document's name. Only
// then do the copies earlier saves left record that a complete save came
// after them, and this save's own copies go.
bool TSafeWriter::Confirm(std::string& Reason) {
  Enter(TStep::FlushDocument);
  int e = Fsync(FTargetFd);
  Enter(TStep::CheckName);
  if (const int named = StillNamed()) {
    Reason = named == ESTALE
                 ? FillArgs(g::FileReplaced, {FTarget, CopiesAt()})
                 : FillArgs(g::NameUnconfirmed, {FTarget, ErrorText(named), CopiesAt()});
    KeepCopies();
    return false;
  }
  if (e != 0) {
    FUnflushed = FillArgs(g::UnflushedCopies, {ErrorText(e), CopiesAt()});
    KeepCopies();
    return true;
  }
  // Recorded before its own copies go: a crash in between leaves those as
  // copies whose bytes the file holds, which the next save removes.
  if (const int r = velcopies::RecordSave(FFound, BaseName(FTarget), FId))
    FCopiesWhy = ErrorText(r);
  Enter(TStep::DropCopies);
  DropCopies();
  Enter(TStep::CloseDocument);
  e = CloseChecked(FTargetFd);
  if (e != 0) FUnflushed = ErrorText(e);
  return true;
}

// The open document is still the file Open found, under its name: the passes
// ran in between, and another program may have had the lock meanwhile. As
// StillNamed.
int TSafeWriter::Unchanged() const noexcept {
  struct stat st;
  velcopies::TIdentity id;
  if (fstat(FTargetFd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || st.st_dev != FDev || st.st_ino != FIno ||
      !velcopies::IdentityOf(FTargetFd, id) || id.Digest != FId.Digest)
    return ESTALE;
  return StillNamed();
}

// Another program may have renamed its own version over the target, removed
// it, or put something in the way (a looping link, a file for a folder); a
// name that cannot be looked up (a folder shut meanwhile) confirms nothing
// and tells nothing either.
int TSafeWriter::StillNamed() const noexcept {
  struct stat named, mine;
  if (fstat(FTargetFd, &mine) != 0) return errno;
  const int e = Sys(TSysCall::Stat, [&] { return stat(FTarget.c_str(), &named); });
  if (NameGone(e)) return ESTALE;
  if (e != 0) return e;
  return named.st_dev == mine.st_dev && named.st_ino == mine.st_ino ? 0 : ESTALE;
}

// A failure on the copies' side: say that it is their folder, which may be
// on another disk than the document.
bool TSafeWriter::CopiesFail(std::string& Reason, int Error) {
  return Failed(Reason, FillArgs(g::CopiesFolderReason, {FCopyDir, ErrorText(Error)}));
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

void TSafeWriter::Abandon() noexcept {
  if (!FTemp.empty()) unlink(FTemp.c_str());
  FTemp.clear();
  DropCopies();
  CloseQuietly(FFd);
  CloseQuietly(FTargetFd);
}

}  // namespace velsafefile
