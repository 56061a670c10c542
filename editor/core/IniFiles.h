#pragma once
// INI files of the editor's settings: [SECTION] headers and Key=Value lines.
// Sections and keys match without regard to case; lines the class does not
// understand (comments, blank lines) are kept when the file is written back.
#include <stdexcept>
#include <string>
#include <vector>

// The text without the characters of codes up to 32 at both ends (Trim).
std::string TrimText(const std::string& s);

// The lines of a regular text file (a settings or language file), each
// without its line feed and a carriage return before it; false (and no
// lines) when it cannot be read. A file that is there but cannot be read is
// named on the standard error: "quorvan: the <What> <Name> is not read
// (<reason>)<Then>".
bool ReadTextLines(const std::string& Name, std::vector<std::string>& Lines, const char* What,
                   const char* Then = "");

class TIniFile {
 public:
  // Loads the file when it exists; a missing or unreadable file is an empty
  // one (anything but a missing file is reported on the standard error, as
  // is anything that is not a regular file, which is never waited on).
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // "1" is written for true and "0" for false; a value reads as true when
  // its first character is "1", and an empty or missing value gives the default.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  void WriteBool(const std::string& section, const std::string& key, bool value);

  long ReadInteger(const std::string& section, const std::string& key, long defaultValue) const;
  void WriteInteger(const std::string& section, const std::string& key, long value);

  bool SectionExists(const std::string& section) const;

  // Writes the lines back the way a document is saved (the previous file
  // stays until the new one is complete on disk); throws EIniFileError, with
  // the reason, when the file cannot be written.
  void UpdateFile();

 private:
  struct TLine {
    std::string Text;     // the line as read or as last written
    std::string Section;  // upper-cased section the line belongs to
    std::string Key;      // upper-cased key, empty for other lines
  };

  const TLine* Find(const std::string& section, const std::string& key) const;

  std::string FFileName;
  std::vector<TLine> FLines;
};

class EIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
