#pragma once
// Document and key files on disk. Reading asks for read access only and takes
// regular files only. Writing never leaves the document without a complete
// copy of either its old or its new bytes:
// - normally the new bytes go to an unnamed file in the target's folder
//   (a named one, mode 0600, where the file system has no unnamed files),
//   which gets exactly the old file's mode and ACL (a new file: what a plain
//   create there gives) and replaces the target only once every byte is on
//   disk;
// - a target that cannot be replaced that way (several hard links, a folder
//   the user may not write, an owner or group a new file could not carry) is
//   overwritten in place, under its lock, but only once complete copies of
//   the new and of the old bytes are on disk in the user's state folder,
//   named by the file's identity (see velcopies), so that they are found
//   whichever of its names or links opens it. A copy bears its final name
//   (.new, .old) only once complete. A failure puts the old bytes back; the
//   copies are removed once the new bytes are durable under the document's
//   name, and kept (and named in the reason) when they are not. The lock is
//   waited for as vellockwait says.
// An open waits the same way while such a save overwrites the file; when the
// wait ends with the lock still held elsewhere, it reads the file all the
// same and says so (LockHeld).
// Failures come back as false with the reason, in the interface's language
// where it is this program's own.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/core/velcopies.h"

namespace velsafefile {

class TFileReader {
 public:
  TFileReader() = default;
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;
  ~TFileReader();

  // Refuses anything but a regular file (a pipe, a device, a file of /proc),
  // without ever waiting on the open itself.
  bool Open(const std::string& Name, std::string& Reason);
  // Waits while another program's save overwrites the file in place, by its
  // lock, calling Waiting now and then (false from it stops the wait); the
  // file is held from being overwritten until Close.
  bool WaitForSaves(const std::function<bool()>& Waiting, std::string& Reason);
  // The wait ran out while another program still held the file's lock: it
  // may be writing the file as it is read.
  bool LockHeld() const noexcept { return FLockHeld; }
  // The last Open failed because nothing has that name.
  bool Missing() const noexcept { return FMissing; }
  std::int64_t Size() const noexcept { return FSize; }
  // Exactly Count bytes, or false (a file that shrank gives an error too).
  bool Read(void* Buffer, std::size_t Count, std::string& Reason);
  // The copies that interrupted in-place saves left of the open file, with
  // what it holds of them.
  std::vector<velcopies::TCopies> LeftCopies() const;
  bool Close(std::string& Reason);

 private:
  int FFd = -1;
  bool FMissing = false;
  bool FLockHeld = false;
  std::int64_t FSize = 0;
};

class TSafeWriter {
 public:
  TSafeWriter() = default;
  TSafeWriter(const TSafeWriter&) = delete;
  TSafeWriter& operator=(const TSafeWriter&) = delete;
  // Drops the new bytes unless Commit succeeded.
  ~TSafeWriter();

  // Checks that Name can be written, creating nothing yet. Symbolic links
  // anywhere in the path are followed, except a link in a sticky
  // world-writable folder that belongs neither to the user nor to the
  // folder's owner. Refuses an existing target the user may not write, and a
  // new one in a folder the user may not write.
  bool Open(const std::string& Name, std::string& Reason);
  // Called now and then while the save waits for another program's lock
  // (a window keeps handling its events); false from it stops the wait, and
  // the save fails with ECANCELED's text, the document untouched.
  // Over is called once the wait is over, however it ended.
  void SetWaiting(std::function<bool()> Waiting, std::function<void()> Over = nullptr) {
    FWaiting = std::move(Waiting);
    FWaitOver = std::move(Over);
  }
  // The mode a new file is created with, before the umask or the folder's
  // default ACL (default 0666). An existing file keeps its own.
  void SetNewFileMode(mode_t Mode) noexcept { FNewMode = Mode; }
  // Once the new bytes are ready: makes the file that takes them (see above).
  bool Start(std::string& Reason);
  bool Write(const void* Buffer, std::size_t Count, std::string& Reason);
  // Puts the new bytes in the target's place. True: the target holds the
  // new bytes; false: it holds the old ones, or Reason says where the
  // complete copies are.
  bool Commit(std::string& Reason);
  // After a true Commit: empty when the new bytes are flushed to disk,
  // otherwise why they could not be (they are in place all the same).
  const std::string& Unflushed() const noexcept { return FUnflushed; }
  // After a true Commit: the copies that earlier interrupted in-place saves
  // left of this document and that are still kept, under their names now.
  const std::vector<velcopies::TCopies>& KeptCopies() const noexcept { return FFound; }
  // After a true Commit: why some of them could not be renamed to record the
  // save (those are Stuck); empty when all were.
  const std::string& CopiesWhy() const noexcept { return FCopiesWhy; }
  // Drops the new bytes; the target is as it was.
  void Abandon() noexcept;

 private:
  bool CreateTemp(std::string& Reason);
  bool CarryOwner(bool& Carried, std::string& Reason);
  bool StartInPlace(std::string& Reason);
  int SetFinalMode() noexcept;
  bool CommitRename(std::string& Reason);
  bool CommitInPlace(std::string& Reason);
  // The steps of an in-place commit, in order.
  bool LockTarget(std::string& Reason);
  bool CopyOld(std::int64_t& OldSize, std::string& Reason);
  bool Overwrite(std::int64_t OldSize, std::string& Reason);
  bool Confirm(std::string& Reason);
  // Abandon the save, then fail with the reason.
  bool Failed(std::string& Reason, int Error);
  bool Failed(std::string& Reason, const std::string& Text);
  std::string CopiesAt() const;
  // 0: the target's name reaches the file being written; ESTALE: it reaches
  // another file or none; otherwise why it could not be looked up.
  int StillNamed() const noexcept;
  int Unchanged() const noexcept;
  void FindEarlierCopies();
  bool CopiesFail(std::string& Reason, int Error);
  void DropCopies() noexcept;
  // After a failure that leaves the copies the only complete documents: they
  // stay on disk under their names; every file is closed.
  void KeepCopies() noexcept;

  int FFd = -1;        // the new bytes: the temporary file, or in place the new copy
  int FTargetFd = -1;  // in place: the document itself
  int FOldFd = -1;     // in place: the copy of the old bytes
  bool FOpened = false;
  bool FStarted = false;
  bool FExists = false;
  bool FInPlace = false;
  bool FUnnamed = false;
  std::string FTarget;
  std::string FTemp;  // the named temporary file, while it has a name
  std::string FDir;
  std::string FTempPrefix;  // ".quorvan-" + a digest of the target's name + "-"
  std::string FCopyDir, FCopyPrefix, FCopyStem;
  std::string FNewCopy, FOldCopy;          // the copies' names, once they have any
  std::vector<velcopies::TCopies> FFound;  // copies earlier saves left of the document
  std::string FUnflushed;
  std::string FCopiesWhy;
  std::function<bool()> FWaiting;
  std::function<void()> FWaitOver;
  mode_t FMode = 0;
  mode_t FNewMode = 0666;
  uid_t FUid = 0;
  gid_t FGid = 0;
  dev_t FDev = 0;
  ino_t FIno = 0;
  velcopies::TIdentity FId;  // the document's; empty when it cannot be read
  std::int64_t FWritten = 0;
};

// The whole of a regular file (see TFileReader); Missing tells whether it
// failed because nothing has that name.
bool ReadWholeFile(const std::string& Name, std::string& Bytes, std::string& Reason,
                   bool* Missing = nullptr);

}  // namespace velsafefile
