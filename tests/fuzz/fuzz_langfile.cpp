// The program-folder settings file, the language list and the language
// files, as whatever bytes they hold. The listing always has an entry to
// select, the path of a language file stays in the program folder, and a
// file that is UTF-8 or names an 8-bit code page gives UTF-8 texts only.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/velglobals.h"
#include "editor/core/vellangfile.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace g = velglobals;
using namespace vellangfile;

bool AllUtf8(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (!IsUtf8(l)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  g::ResetGlobals();
  const std::string charset = fdp.ConsumeRandomLengthString(40);
  const std::string lookupSection = "[" + fdp.ConsumeRandomLengthString(16) + "]";
  const std::string lookupKey = fdp.ConsumeRandomLengthString(16);
  const std::string ini = fdp.ConsumeRandomLengthString(512);
  const std::string list = fdp.ConsumeRandomLengthString(1024);
  const std::string lang = fdp.ConsumeRemainingBytesAsString();

  const std::string dir = fuzzsupport::Scratch().string() + "/";
  fuzzsupport::WriteFile(dir + "quorvan.ini", ini);
  fuzzsupport::WriteFile(dir + "velmor.lng", list);
  fuzzsupport::WriteFile(dir + "lang.ini", lang);

  const TShortString stem = ReadSavedStem(dir + "quorvan.ini");
  for (char c : stem.view()) FUZZ_CHECK(c < 'a' || c > 'z');

  const TLangListing listing = ReadLangList(dir + "velmor.lng", stem);
  FUZZ_CHECK(!listing.Items.empty() && listing.Items.size() == listing.Entries.size());
  FUZZ_CHECK(listing.Selected >= 0 &&
             static_cast<std::size_t>(listing.Selected) < listing.Items.size());
  std::vector<std::string> lines;
  FUZZ_CHECK(ReadLines(dir + "velmor.lng", lines));
  for (std::size_t i = 0; i < listing.Items.size(); ++i) {
    const TLangEntry entry = SplitEntry(listing.Entries[i]);
    if (i < lines.size()) {
      const std::string& shown = SplitListLine(lines[i]).DisplayName;
      if (IsUtf8(shown) || CodePageOf(entry.Charset.view()) != TCodePage::Utf8)
        FUZZ_CHECK(IsUtf8(listing.Items[i]));
    }
    const std::string path = LangFilePath(dir, entry.Name);
    if (!path.empty()) {
      FUZZ_CHECK(path.compare(0, dir.size(), dir) == 0);
      const std::string rest = path.substr(dir.size());
      FUZZ_CHECK(rest.find('/') == std::string::npos && rest.find('\0') == std::string::npos);
    }
  }

  for (TCodePage page : {TCodePage::Cp1250, TCodePage::Cp1251, TCodePage::Cp1252})
    FUZZ_CHECK(IsUtf8(ToUtf8(ini, page)));

  TLangFile file;
  FUZZ_CHECK(file.Load(dir + "lang.ini", charset));
  FUZZ_CHECK(ReadLines(dir + "lang.ini", lines) && lines == file.Lines());
  const bool readable = AllUtf8(lines) || CodePageOf(charset) != TCodePage::Utf8;
  ApplyInterfaceTexts(file, [&](const std::string& target, const std::string& text) {
    FUZZ_CHECK(!target.empty());
    if (readable) FUZZ_CHECK(IsUtf8(text));
  });
  if (readable) {
    for (const g::TMessageSlot& slot : g::MessageTable()) FUZZ_CHECK(IsUtf8(*slot.Value));
    const std::string value = file.LangValue(lookupSection, lookupKey, "-");
    FUZZ_CHECK(IsUtf8(value));
    FUZZ_CHECK(value.size() <= 3000);  // at most 1000 bytes of the file, converted
  }

  // A folder in place of a file reads as no file.
  FUZZ_CHECK(!file.Load(dir, charset) && file.Lines().empty());
  return 0;
}
