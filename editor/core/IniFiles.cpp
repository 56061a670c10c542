/*
 * Reads a settings file into memory as lines, each tagged with its upper-cased section and, for
 * Key=Value lines, its upper-cased key. Reads find a line by a linear scan over these tags. Writes
 * either change the matching line's text in place or insert a new line into the section, starting
 * the section at the end when it is absent. Nothing reaches the disk until UpdateFile joins every
 * kept line, comments and blanks included, and replaces the file as a whole.
 */
#include "editor/core/IniFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"
#include "editor/core/velsafefile.h"

// Every byte with a code of 32 or less counts as blank. The unsigned cast keeps bytes of 128 and
// above, so "\t ab \r" gives "ab" and an all-blank string gives "".
std::string TrimText(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The section name of a header line, or false when the line is no header.
bool HeaderOf(const std::string& line, std::string& section) {
  const std::string t = TrimText(line);
  // "[]" passes and names the empty section; "[x" or "x]" is no header.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  section = Upper(TrimText(t.substr(1, t.size() - 2)));
  return true;
}

}  // namespace

bool ReadTextLines(const std::string& Name, std::vector<std::string>& Lines, const char* What,
                   const char* Then) {
  Lines.clear();
  // Regular files only, and never waiting on the open: a pipe in the file's
  // place would hold up the start for ever.
  std::string reason, text;
  bool missing = false;
  // A missing file returns false without a message; any other failure is reported. Either way
  // Lines stays empty.
  if (!velsafefile::ReadWholeFile(Name, text, reason, &missing)) {
    if (!missing)
      std::fprintf(stderr, "quorvan: the %s %s is not read (%s)%s\n", What, Name.c_str(),
                   reason.c_str(), Then);
    return false;
  }
  // Splits on LF and drops one CR before it. For "a\r\nb\n" this gives "a" and "b"; the final LF
  // adds no empty line, and an empty file gives no lines but true.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    Lines.emplace_back(text, start, end - start);
    start = next;
  }
  return true;
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
  std::vector<std::string> lines;
  // The result is not needed: on failure lines is empty and the object behaves as an empty file.
  ReadTextLines(FFileName, lines, "settings file", "; the defaults are used");
  std::string section;
  for (const std::string& line : lines) {
    // Lines before the first header get the empty section, so Find with section "" reaches them.
    TLine l{line, section, {}};
    std::string header;
    if (HeaderOf(line, header)) {
      section = header;
      l.Section = header;
    } else {
      const std::string t = TrimText(line);
      const auto eq = t.find('=');
      // A key needs '=' after at least one non-blank byte, and the trimmed line must not start
      // with ';' or '#'. " =x" trims to "=x", has eq 0 and stays keyless.
      if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos && eq > 0)
        l.Key = Upper(TrimText(t.substr(0, eq)));
    }
    FLines.push_back(std::move(l));
  }
}

const TIniFile::TLine* TIniFile::Find(const std::string& section, const std::string& key) const {
  const std::string s = Upper(section), k = Upper(key);
  for (const TLine& l : FLines)
    if (!l.Key.empty() && l.Section == s && l.Key == k) return &l;
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const TLine* l = Find(section, key);
  if (!l) return defaultValue;
  // The value is everything after the first '=', trimmed: "a = b=c" reads as "b=c".
  return TrimText(l->Text.substr(l->Text.find('=') + 1));
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  const std::string s = Upper(section), k = Upper(key);
  // The line keeps the caller's spelling of the key, although matching ignores case.
  const std::string text = key + "=" + value;
  if (const TLine* found = Find(section, key)) {
    // Only the text changes; the line's Section and Key tags already match.
    const_cast<TLine*>(found)->Text = text;
    return;
  }
  // Append to the section, after its last non-blank line, or start the section.
  std::size_t insertAt = FLines.size();
  bool inSection = false;
  // Only the first header equal to s counts; the next header ends the scan. Trailing blanks are
  // skipped, so for "[A]","x=1","","[B]" insertAt is 2 and the new key goes before the blank line.
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    std::string header;
    if (HeaderOf(FLines[i].Text, header)) {
      if (inSection) break;
      inSection = header == s;
      if (inSection) insertAt = i + 1;
    } else if (inSection && !TrimText(FLines[i].Text).empty()) {
      insertAt = i + 1;
    }
  }
  // The section was not found, so a blank separator is added when the last line is not blank. The
  // header is then appended using the caller's spelling.
  if (!inSection && insertAt == FLines.size()) {
    if (!FLines.empty() && !TrimText(FLines.back().Text).empty())
      FLines.push_back({"", FLines.back().Section, {}});
    FLines.push_back({"[" + section + "]", s, {}});
    insertAt = FLines.size();
  }
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), TLine{text, s, k});
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  const std::string v = ReadString(section, key, "");
  if (v.empty()) return defaultValue;
  // Only the first character is tested: "1" and "10" give true, "0" and "true" give false.
  return v[0] == '1';
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

long TIniFile::ReadInteger(const std::string& section, const std::string& key,
                           long defaultValue) const {
  const std::string v = ReadString(section, key, "");
  try {
    std::size_t used = 0;
    // Everything must parse: "12x" gives the default. An empty or out-of-range value makes stol
    // throw, which also gives the default.
    const long n = std::stol(v, &used, 10);
    return used == v.size() ? n : defaultValue;
  } catch (const std::exception&) {
    return defaultValue;
  }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, long value) {
  WriteString(section, key, std::to_string(value));
}

bool TIniFile::SectionExists(const std::string& section) const {
  const std::string s = Upper(section);
  // Headers are parsed again from the text rather than taken from the Section tags.
  return std::any_of(FLines.begin(), FLines.end(), [&](const TLine& l) {
    std::string header;
    return HeaderOf(l.Text, header) && header == s;
  });
}

void TIniFile::UpdateFile() {
  // The settings are replaced as a whole, the way a document is: a failure
  // part-way leaves the previous file.
  std::string text;
  // Every line, the last included, ends in LF, so CRs removed on reading are not written back.
  for (const TLine& l : FLines) text += l.Text + '\n';
  velsafefile::TSafeWriter out;
  std::string reason;
  // The steps run in order and the first failure stops the chain and throws. FLines stays as it
  // was, so a later call can retry.
  if (!out.Open(FFileName, reason) || !out.Start(reason) ||
      !out.Write(text.data(), text.size(), reason) || !out.Commit(reason))
    throw EIniFileError("Unable to create file \"" + FFileName + "\": " + reason);
  // Data left unflushed after the commit is only a warning on standard error; the save still
  // counts as done.
  if (!out.Unflushed().empty())
    std::fprintf(
        stderr, "quorvan: %s\n",
        velformat::FillArgs(velglobals::SaveUnflushed, {FFileName, out.Unflushed()}).c_str());
}
