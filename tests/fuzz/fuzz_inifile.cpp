// The INI reader on whatever a settings file holds: reading never fails, a
// value written reads back (trimmed) before and after the file is written,
// and writing one key changes no other key's value.
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/IniFiles.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string NoBreaks(std::string s) {
  std::erase(s, '\n');
  std::erase(s, '\r');
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A key a line can hold: trimmed, without "=", not taken for a comment or a header.
std::string AsKey(std::string s) {
  s = NoBreaks(std::move(s));
  std::erase(s, '=');
  s = TrimText(s);
  if (s.empty() || s[0] == ';' || s[0] == '#' || s[0] == '[') s = "K" + s;
  return s;
}

struct Query {
  std::string Section, Key;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  std::string section = TrimText(NoBreaks(fdp.ConsumeRandomLengthString(24)));
  if (section.empty()) section = "S";
  const std::string key = AsKey(fdp.ConsumeRandomLengthString(24));
  const std::string value = NoBreaks(fdp.ConsumeRandomLengthString(64));
  const long number = fdp.ConsumeIntegral<long>();
  const bool flag = fdp.ConsumeBool();
  std::vector<Query> queries(fdp.ConsumeIntegralInRange(0, 6));
  for (Query& q : queries) {
    q.Section = fdp.ConsumeRandomLengthString(16);
    q.Key = fdp.ConsumeRandomLengthString(16);
  }
  const std::string name = fuzzsupport::ScratchFile("settings.ini");
  fuzzsupport::WriteFile(name, fdp.ConsumeRemainingBytesAsString());

  TIniFile ini(name);
  std::vector<std::string> before;
  for (const Query& q : queries) {
    before.push_back(ini.ReadString(q.Section, q.Key, "\x01none"));
    ini.ReadBool(q.Section, q.Key, false);
    ini.ReadInteger(q.Section, q.Key, 0);
    ini.SectionExists(q.Section);
  }

  const std::string numberKey = key + "_n", flagKey = key + "_b";
  ini.WriteString(section, key, value);
  ini.WriteInteger(section, numberKey, number);
  ini.WriteBool(section, flagKey, flag);

  const auto check = [&](const TIniFile& f) {
    FUZZ_CHECK(f.SectionExists(section));
    FUZZ_CHECK(f.ReadString(section, key, "\x01none") == TrimText(value));
    FUZZ_CHECK(f.ReadInteger(section, numberKey, ~number) == number);
    FUZZ_CHECK(f.ReadBool(section, flagKey, !flag) == flag);
    for (std::size_t i = 0; i < queries.size(); ++i) {
      const std::string k = Upper(queries[i].Key);
      if (k == Upper(key) || k == Upper(numberKey) || k == Upper(flagKey)) continue;
      FUZZ_CHECK(f.ReadString(queries[i].Section, queries[i].Key, "\x01none") == before[i]);
    }
  };
  check(ini);
  ini.UpdateFile();
  check(TIniFile(name));
  return 0;
}
