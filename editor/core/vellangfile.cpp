/*
 * Turns language files into UTF-8 texts and applies them to the message table, the help file name
 * and the widget captions. A list file names the languages, one "display;stem;charset" line each,
 * and ReadLangList turns it into display names, raw entries and the index of the saved stem.
 * TLangFile::Load reads a language file, picks one decoding for the whole file and keeps raw and
 * decoded lines side by side, from which LangValue takes a key's value within a bracketed section.
 * ApplyInterfaceTexts walks the fixed InterfaceTexts table in order and stores slot texts before
 * the button rows that copy them.
 */
#include "editor/core/vellangfile.h"

#include <array>
#include <cstdint>

#include "editor/core/IniFiles.h"
#include "editor/core/velglobals.h"

namespace vellangfile {

namespace {

// ---------------------------------------------------------------------------
// Code pages: the characters of bytes 0x80 to 0xFF (0xFFFD where a code page
// leaves a byte undefined), from the Unicode mapping tables of the pages.

using TPageTable = std::array<std::uint16_t, 128>;

// A byte b from 0x80 up maps to entry b - 0x80; only ToUtf8 reads these tables.
constexpr TPageTable Cp1250 = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  //
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  //
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  //
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  //
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  //
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  //
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  //
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  //
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  //
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  //
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  //
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  //
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  //
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// 0xC0 to 0xFF are the Cyrillic capitals and small letters in order.
constexpr TPageTable Cp1251 = [] {
  // The literal covers bytes 0x80 to 0xBF (indices 0..63); the loop gives indices 64..127 a
  // consecutive run from 0x0410, so byte 0xC5 (index 69) maps to 0x0415.
  TPageTable t = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
      0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
      0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
      0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
      0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
      0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
      0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
      0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
  };
  for (int i = 0; i < 64; ++i) t[64 + i] = static_cast<std::uint16_t>(0x0410 + i);
  return t;
}();

// 0xA0 to 0xFF are Latin-1.
constexpr TPageTable Cp1252 = [] {
  TPageTable t = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  //
      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
  };
  // The literal covers bytes 0x80 to 0x9F; the loop sets t[i] = 0x80 + i for indices 32..127, so
  // each byte from 0xA0 to 0xFF maps to the code point of the same value, e.g. 0xE9 to U+00E9.
  for (int i = 32; i < 128; ++i) t[i] = static_cast<std::uint16_t>(0x80 + i);
  return t;
}();

// Only a–z change and no locale is used, so bytes from 0x80 up stay as they are; charset names and
// stems are compared in this form.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// c must be below 0x10000, since the last branch writes three bytes at most. Example: 0xE9 gives
// C3 A9, 0x20AC gives E2 82 AC and 0xFFFD gives EF BF BD.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {  // the code pages reach no further than the Basic Multilingual Plane
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence starting at s[i], 0 when none does.
std::size_t SequenceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // The caller must keep i below s.size(). Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall to the
  // final else and give 0.
  const unsigned char lead = b(i);
  if (lead < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of s gives 0. E0 80 80 fails because after E0 the second byte
  // must be A0..BF, and ED A0 80 fails because after ED it must be 80..9F.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k)
    if (b(i + k) < (k == 1 ? lo : 0x80) || b(i + k) > (k == 1 ? hi : 0xBF)) return 0;
  return len;
}

// Drops a character that a byte cut left incomplete at the end.
void DropCutCharacter(std::string& s) {
  // Steps back over trailing continuation bytes, at most four, then checks the byte before them.
  // Example: "ab" E2 82 puts lead at E2, which needs 3 bytes but has 2, so both are erased; "ab"
  // C3 A9 is complete and stays. A string of continuation bytes only is left as it is.
  std::size_t lead = s.size();
  while (lead > 0 && s.size() - lead < 4 &&
         (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80)
    --lead;
  if (lead == 0) return;
  --lead;
  const auto b = static_cast<unsigned char>(s[lead]);
  const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (b >= 0xC0 && s.size() - lead < need) s.erase(lead);
}

bool IsBlank(const std::string& line) { return ShortStrUtils::IsEmptyStr(TShortString(line)); }

// Drops bytes 0 to 32 (control codes, tab, CR and space) at both ends: "  Save\r" becomes "Save".
std::string TrimCodes(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return std::string(s.substr(a, b - a));
}

// The longest value taken from a line, in bytes of the file.
constexpr std::size_t MaxValueBytes = 1000;

}  // namespace

// ---------------------------------------------------------------------------

TCodePage CodePageOf(std::string_view charsetName) {
  // " cp1251 " matches after trimming and upper-casing. An unknown or empty name gives Utf8, which
  // ToUtf8 returns unchanged.
  const std::string name = AsciiUpper(TrimCodes(charsetName));
  struct TName {
    const char* Name;
    TCodePage Page;
  };
  static constexpr TName Names[] = {
      {"RUSSIAN_CHARSET", TCodePage::Cp1251},
      {"CP1251", TCodePage::Cp1251},
      {"WINDOWS-1251", TCodePage::Cp1251},
      {"ANSI_CHARSET", TCodePage::Cp1252},
      {"CP1252", TCodePage::Cp1252},
      {"WINDOWS-1252", TCodePage::Cp1252},
      {"EASTEUROPE_CHARSET", TCodePage::Cp1250},
      {"CP1250", TCodePage::Cp1250},
      {"WINDOWS-1250", TCodePage::Cp1250},
  };
  for (const TName& n : Names)
    if (name == n.Name) return n.Page;
  return TCodePage::Utf8;
}

bool IsUtf8(std::string_view bytes) {
  // Empty or pure ASCII input is valid; one bad or cut sequence anywhere makes the whole input
  // fail.
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = SequenceAt(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string ToUtf8(std::string_view bytes, TCodePage page) {
  const TPageTable* table = page == TCodePage::Cp1250   ? &Cp1250
                            : page == TCodePage::Cp1251 ? &Cp1251
                            : page == TCodePage::Cp1252 ? &Cp1252
                                                        : nullptr;
  // Utf8 has no table, so its bytes pass through untouched.
  if (!table) return std::string(bytes);
  std::string out;
  // The reserve is only a hint: a byte mapped to a code point of 0x800 or above takes three output
  // bytes.
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes below 0x80 are copied as they are; bytes a page leaves undefined come out as U+FFFD.
    AppendUtf8(out, b < 0x80 ? b : (*table)[b - 0x80]);
  }
  return out;
}

TCodePage DecodingFor(std::string_view bytes, std::string_view charsetName) {
  // Decides for this one string; ReadLangList uses it for each display name, whereas Load decides
  // once for a whole file.
  return IsUtf8(bytes) ? TCodePage::Utf8 : CodePageOf(charsetName);
}

bool ReadLines(const std::string& fileName, std::vector<std::string>& lines) {
  return ReadTextLines(fileName, lines, "language file");
}

TShortString ReadSavedStem(const std::string& iniFileName) {
  const TIniFile ini(iniFileName);
  // Upper-cased so that it compares with the upper-cased stem of each list entry in ReadLangList.
  return TShortString(AsciiUpper(ini.ReadString(LanguagesSection, LanguageKey, DefaultLanguage)));
}

TListLine SplitListLine(const std::string& line) {
  const std::size_t p = line.find(';');
  // A line with no ';' has an empty display name and becomes an entry as a whole. "Name;XY;CP1252"
  // gives "Name" and the entry "XY;CP1252".
  if (p == std::string::npos) return {std::string(), line};
  return {line.substr(0, p), line.substr(p + 1)};
}

TLangEntry SplitEntry(std::string_view entry) {
  const std::size_t p = entry.find(';');
  // With no ';' the charset stays empty, which CodePageOf maps to Utf8.
  if (p == std::string_view::npos) return {TShortString(entry), TShortString()};
  return {TShortString(entry.substr(0, p)), TShortString(entry.substr(p + 1))};
}

TLangListing ReadLangList(const std::string& listFileName, const TShortString& savedStem) {
  TLangListing listing;
  std::vector<std::string> lines;
  // An unreadable or empty list still yields one item and one entry, so Items and Entries are
  // never empty on return.
  if (!ReadLines(listFileName, lines) || lines.empty()) {
    listing.Items.emplace_back(DesignItem);
    listing.Entries.emplace_back(FallbackEntry);
    return listing;
  }
  for (const std::string& line : lines) {
    const TListLine split = SplitListLine(line);
    const TLangEntry entry = SplitEntry(split.Entry);
    // Items and Entries are pushed in pairs, so index k names the same language in both; Entries
    // keep the raw bytes and only Items are decoded.
    listing.Items.push_back(
        ToUtf8(split.DisplayName, DecodingFor(split.DisplayName, entry.Charset.view())));
    listing.Entries.push_back(split.Entry);
    // When several entries match, the last one wins; with no match Selected keeps its initial
    // value.
    if (AsciiUpper(entry.Name.view()) == savedStem.view())
      listing.Selected = static_cast<int>(listing.Entries.size()) - 1;
  }
  return listing;
}

std::string LangFilePath(const std::string& programDir, const TShortString& stem) {
  // The two-byte set needs its length: the literal "/\0" alone would end at the NUL and test '/'
  // only. A stem holding '/' or NUL gives an empty path, so a stem such as "../x" cannot reach
  // outside programDir.
  if (stem.view().find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return {};
  return programDir + stem.str() + ".ini";
}

// ---------------------------------------------------------------------------

bool TLangFile::Load(const std::string& fileName, std::string_view charsetName) {
  // Clearing first means that a failed load leaves no lines and the Utf8 page.
  Clear();
  if (fileName.empty() || !ReadLines(fileName, FLines)) {
    FLines.clear();
    return false;
  }
  // One decision for the whole file: pairs of 8-bit letters can happen to
  // form valid UTF-8, so single lines would be misread.
  bool utf8 = true;
  for (const std::string& line : FLines) utf8 = utf8 && IsUtf8(line);
  // charsetName matters only when some line is not UTF-8.
  FPage = utf8 ? TCodePage::Utf8 : CodePageOf(charsetName);
  FText.reserve(FLines.size());
  // FText[k] is the decoded FLines[k]; LangValue uses the same index in both.
  for (const std::string& line : FLines) FText.push_back(ToUtf8(line, FPage));
  return true;
}

void TLangFile::Clear() {
  FLines.clear();
  FText.clear();
  FPage = TCodePage::Utf8;
}

std::string TLangFile::LangValue(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
  std::size_t i = 0;
  while (i < FText.size() && FText[i].find(Section) == std::string::npos) ++i;
  const std::string keyed = Key + "=";
  // The scan starts at the section line itself and runs to the first blank raw line, which ends
  // the section, or else to the end of the file.
  for (; i < FText.size(); ++i) {
    if (IsBlank(FLines[i])) return Default;
    if (FText[i].find(keyed) == std::string::npos) continue;
    const std::string& line = FLines[i];
    // The value comes from the raw bytes after the line's first '=' and is capped at
    // MaxValueBytes, then trimmed and decoded, so the cap counts file bytes rather than UTF-8
    // output.
    std::string value = line.substr(line.find('=') + 1, MaxValueBytes);
    // Only a UTF-8 file can have a character split by the cap, since in a code-page file each byte
    // is a whole character; the test is true only when the cap removed bytes.
    if (FPage == TCodePage::Utf8 && line.size() - line.find('=') - 1 > MaxValueBytes)
      DropCutCharacter(value);
    return ToUtf8(TrimCodes(value), FPage);
  }
  return Default;
}

// ---------------------------------------------------------------------------

namespace {

// Each row holds Kind, Section, Key, Default and Target. Slot rows take the slot's own default and
// have no target; Widget rows carry a default and a widget target. Rows with no section copy a
// slot's present value to a widget.
std::vector<TInterfaceText> BuildInterfaceTexts() {
  std::vector<TInterfaceText> t;
  const auto slots = [&](const char* section, std::initializer_list<const char*> keys) {
    for (const char* key : keys) t.push_back({TTextKind::Slot, section, key, nullptr, nullptr});
  };
  const auto widgets = [&](const char* section,
                           std::initializer_list<std::array<const char*, 3>> rows) {
    for (const auto& r : rows) t.push_back({TTextKind::Widget, section, r[0], r[1], r[2]});
  };
  // Button captions copied from the message table, without a lookup.
  const auto buttons = [&](const char* ok, const char* save, const char* cancel) {
    t.push_back({TTextKind::Widget, nullptr, "ButtonOK", nullptr, ok});
    t.push_back({TTextKind::Widget, nullptr, "ButtonSave", nullptr, save});
    t.push_back({TTextKind::Widget, nullptr, "ButtonCancel", nullptr, cancel});
  };

  // The three slots calls add 8 + 24 + 2 = 34 slot rows, as many as MessageSlotCount.
  slots("[BUTTON]", {"ButtonOK", "ButtonCancel", "ButtonSave", "ButtonLoad", "ButtonYes",
                     "ButtonNo", "ButtonBreak", "ButtonDelete"});
  widgets("[LANG]", {{"Caption", "Language", "Lang.Caption"}});
  buttons("Lang.BitBtnOK.Caption", "Lang.BitBtnSave.Caption", "Lang.BitBtnCancel.Caption");
  widgets("[ACTION]", {{"Lang", "Language", "Velmor.ActionLang.Caption"},
                       {"Info", "About", "Velmor.ActionInfo.Caption"},
                       {"Help", "Contents", "Velmor.ActionHelp.Caption"},
                       {"Tunes", "Encryption", "Velmor.ActionTunes.Caption"}});
  widgets("[TUNE]", {{"Caption", "Preferences", "Tunes.Caption"},
                     {"Pswrd", "Password", "Tunes.BoxPswrd.Caption"},
                     {"Metod", "Encryption method", "Tunes.BoxMetod.Caption"},
                     {"CHR", "Key CHR", "Tunes.BoxCHR.Caption"},
                     {"BIT", "Key BIT", "Tunes.BoxBIT.Caption"},
                     {"Label1", "One", "Tunes.Label1.Caption"},
                     {"Label2", "Two", "Tunes.Label2.Caption"},
                     {"BoxCHR", "Length", "Tunes.LengthKeyCHR.EditLabel.Caption"},
                     {"BoxBIT", "Length", "Tunes.LengthKeyBIT.EditLabel.Caption"},
                     {"KeyCHR", "File", "Tunes.FileKeyCHR.EditLabel.Caption"},
                     {"KeyBIT", "File", "Tunes.FileKeyBIT.EditLabel.Caption"}});
  buttons("Tunes.BitBtnOK.Caption", "Tunes.BitBtnSave.Caption", "Tunes.BitBtnCancel.Caption");
  slots("[MESSAGE]",
        {"Crypt",       "Drypt",      "Command",     "NotSeleFile", "EmptyBuffer", "NotMetod",
         "PwdNotEnter", "PwdNotEqu",  "NotKey",      "Marked",      "EntLenKey",   "CrtErrFile",
         "OpnErrFile",  "UnableFile", "NotDelFile",  "OverWrite",   "Find",        "Found",
         "NotFound",    "Replace",    "msgLoadForm", "msgLoad",     "msgLoadOK",   "msgLoadERR"});
  // This row has its own default and writes HelpFileName instead of a slot.
  t.push_back(
      {TTextKind::HelpFile, "[HELP]", "MainFileHLP", velglobals::HelpFileNameDefault, nullptr});
  slots("[HELP]", {"UrlLoadHlp", "UrlHome"});
  widgets("[ACTIONED]", {{"MenuItem1", "File", "Velmor.MenuItem1.Caption"},
                         {"MenuItem2", "Edit", "Velmor.MenuItem2.Caption"},
                         {"MenuItem3", "Search", "Velmor.MenuItem3.Caption"},
                         {"MenuItem4", "Options", "Velmor.MenuItem4.Caption"},
                         {"MenuItem5", "Help", "Velmor.MenuItem5.Caption"},
                         {"New", "New", "Velmor.ActionNew.Caption"},
                         {"Open", "Open", "Velmor.ActionOpen.Caption"},
                         {"Save", "Save", "Velmor.ActionSave.Caption"},
                         {"SaveAs", "Save As", "Velmor.ActionSaveAs.Caption"},
                         {"Print", "Print", "Velmor.ActionPrint.Caption"},
                         {"PrintSetup", "Print Setup", "Velmor.ActionPrintSetup.Caption"},
                         {"Exit", "Exit", "Velmor.ActionExit.Caption"},
                         {"Undo", "Undo", "Velmor.ActionUndo.Caption"},
                         {"Cut", "Cut", "Velmor.ActionCut.Caption"},
                         {"Copy", "Copy", "Velmor.ActionCopy.Caption"},
                         {"Paste", "Paste", "Velmor.ActionPaste.Caption"},
                         {"SelectAll", "Select All", "Velmor.ActionSelectAll.Caption"},
                         {"Find", "Find", "Velmor.ActionFind.Caption"},
                         {"Search", "Search again", "Velmor.ActionSearch.Caption"},
                         {"Replace", "Replace", "Velmor.ActionReplace.Caption"}});
  widgets("[HINTED]", {{"New", "Create new file", "Velmor.ActionNew.Hint"},
                       {"Open", "Open file", "Velmor.ActionOpen.Hint"},
                       {"Save", "Save file", "Velmor.ActionSave.Hint"},
                       {"SaveAs", "Save file As...", "Velmor.ActionSaveAs.Hint"},
                       {"Print", "Print text", "Velmor.ActionPrint.Hint"},
                       {"PrintSetup", "Printer Setup", "Velmor.ActionPrintSetup.Hint"},
                       {"Exit", "Exit from programm", "Velmor.ActionExit.Hint"},
                       {"Undo", "Undo edit text", "Velmor.ActionUndo.Hint"},
                       {"Cut", "Cut edit text", "Velmor.ActionCut.Hint"},
                       {"Copy", "Copy edit text", "Velmor.ActionCopy.Hint"},
                       {"Paste", "Paste edit text", "Velmor.ActionPaste.Hint"},
                       {"Find", "Find text", "Velmor.ActionFind.Hint"},
                       {"Replace", "Search and replace text", "Velmor.ActionReplace.Hint"}});
  return t;
}

}  // namespace

const std::vector<TInterfaceText>& InterfaceTexts() {
  // Built once on the first call; later calls return the same vector, whose order
  // ApplyInterfaceTexts follows.
  static const std::vector<TInterfaceText> texts = BuildInterfaceTexts();
  return texts;
}

void ApplyInterfaceTexts(
    const TLangFile& file,
    const std::function<void(const std::string& target, const std::string& text)>& SetText) {
  for (const TInterfaceText& t : InterfaceTexts()) {
    // FindMessageSlot may give nullptr for widget keys such as "Caption". The slot is read only
    // for rows with no section or no default, and those rows' keys must name message-table slots.
    const velglobals::TMessageSlot* slot = velglobals::FindMessageSlot(t.Key);
    if (!t.Section) {
      SetText(t.Target, *slot->Value);
      continue;
    }
    // A key missing from the file gives the default, so a language file that lacks a text sets it
    // back to its default.
    const std::string text =
        file.LangValue(t.Section, t.Key, t.Default ? t.Default : slot->Default);
    switch (t.Kind) {
      case TTextKind::Slot:
        *slot->Value = text;
        break;
      case TTextKind::HelpFile:
        velglobals::HelpFileName = text;
        break;
      case TTextKind::Widget:
        SetText(t.Target, text);
        break;
    }
  }
}

}  // namespace vellangfile
