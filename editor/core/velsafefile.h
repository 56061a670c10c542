#pragma once
// Document and key files on disk. Reading asks for read access only and takes
// regular files only; writing goes to a new file beside the target that
// replaces it only once every byte is on disk, so a failed save never costs
// the previous file. Failures come back as false with the system's reason.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velsafefile {

class TFileReader {
 public:
  TFileReader() = default;
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;
  ~TFileReader();

  // Refuses anything but a regular file (a pipe, a device, a file of /proc).
  bool Open(const std::string& Name, std::string& Reason);
  std::int64_t Size() const noexcept { return FSize; }
  // Exactly Count bytes, or false (a file that shrank gives an error too).
  bool Read(void* Buffer, std::size_t Count, std::string& Reason);
  bool Close(std::string& Reason);

 private:
  int FFd = -1;
  std::int64_t FSize = 0;
};

class TSafeWriter {
 public:
  TSafeWriter() = default;
  TSafeWriter(const TSafeWriter&) = delete;
  TSafeWriter& operator=(const TSafeWriter&) = delete;
  // Removes the new file unless Commit succeeded.
  ~TSafeWriter();

  // Checks that Name can be written, creating nothing yet. A symbolic link is
  // followed to its target, except a link in a sticky world-writable folder
  // that belongs neither to the user nor to the folder's owner. Refuses an
  // existing target the user may not write, and a new one in a folder the
  // user may not write.
  bool Open(const std::string& Name, std::string& Reason);
  // Once the new bytes are ready: creates the new file beside the target
  // (with the old one's permission bits and extended attributes, or the
  // usual bits for a new file). A target with more than one hard link, or in
  // a folder the user may not write, is written in place instead.
  bool Start(std::int64_t Size, std::string& Reason);
  bool Write(const void* Buffer, std::size_t Count, std::string& Reason);
  // Flushes the new bytes to disk and puts them in the target's place.
  bool Commit(std::string& Reason);
  // Drops the new file; the target is as it was (unless written in place).
  void Abandon() noexcept;
  bool InPlace() const noexcept { return FInPlace; }

 private:
  void RemoveStaleTemps() noexcept;
  bool StartInPlace(std::int64_t Size, std::string& Reason);

  int FFd = -1;
  bool FOpened = false;
  bool FStarted = false;
  bool FExists = false;
  bool FInPlace = false;
  std::string FTarget;
  std::string FTemp;
  std::string FDir;
  std::string FTempPrefix;  // ".quorvan-" + a digest of the target's name + "-"
  mode_t FMode = 0;
  uid_t FUid = 0;
  gid_t FGid = 0;
  dev_t FDev = 0;
  ino_t FIno = 0;
  std::int64_t FWritten = 0;
};

// The system's text for an error number.
std::string ErrorText(int Error);

// The memory the system reports available (MemAvailable), in bytes; -1 when
// it does not say.
std::int64_t AvailableMemory();

}  // namespace velsafefile
