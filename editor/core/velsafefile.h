#pragma once
// Document and key files on disk. Reading asks for read access only; writing
// goes to a new file beside the target that replaces it only once every byte
// is on disk, so a failed save never costs the previous file. Failures come
// back as false with the system's reason.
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

  // Prepares the replacement of Name (a symbolic link is followed to its
  // target). Refuses an existing target the user may not write. The new file
  // gets the permission bits of the old one, or the usual ones for a new file.
  bool Open(const std::string& Name, std::string& Reason);
  bool Write(const void* Buffer, std::size_t Count, std::string& Reason);
  // Flushes the new file to disk, puts it in the target's place and flushes
  // the folder.
  bool Commit(std::string& Reason);
  // Drops the new file; the target is as it was.
  void Abandon() noexcept;

 private:
  int FFd = -1;
  std::string FTarget;
  std::string FTemp;
  std::string FDir;
};

// The system's text for an error number.
std::string ErrorText(int Error);

}  // namespace velsafefile
