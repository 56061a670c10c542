// The language-file reader and its lookup, the language list, the stored
// choice, the 8-bit code pages and the table of interface texts, without a
// display.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"
#include "editor/core/vellangfile.h"
#include "support/english_texts.h"

namespace fs = std::filesystem;
namespace g = velglobals;
using namespace vellangfile;

namespace {

// No file here contains this default, so a result equal to Missing shows the lookup found no entry
// and fell back.
constexpr const char* Missing = "\x01missing";

// The English text of an entry, from the hand-written list.
std::string EnglishText(const TInterfaceText& t) {
  switch (t.Kind) {
    case TTextKind::Slot:
      return testsupport::EnglishMessages().at(t.Key);
    case TTextKind::HelpFile:
      return testsupport::EnglishHelpFileName;
    case TTextKind::Widget:
      // Widget breaks out so that the one lookup after the switch serves as the return for it.
      break;
  }
  return testsupport::EnglishWidgetTexts().at(t.Target);
}

// Each test gets its own temporary folder and a reset of the globals on both sides, since applying
// texts writes the message globals.
class LangFiles : public ::testing::Test {
 protected:
  fs::path Dir;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quorvan-lang-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
    g::ResetGlobals();
  }
  void TearDown() override {
    g::ResetGlobals();
    std::error_code ec;
    // The error_code form of remove_all reports failure instead of throwing out of TearDown.
    fs::remove_all(Dir, ec);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = Dir / name;
    // Binary and trunc write the bytes unchanged and let a name such as lang.ini be reused by each
    // Loaded call within a test.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p.string();
  }
  // A language file of these bytes, loaded.
  TLangFile Loaded(const std::string& bytes, const std::string& charset = "") {
    TLangFile f;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a failed load still hands back the file.
    EXPECT_TRUE(f.Load(Write("lang.ini", bytes), charset));
    return f;
  }
};

// The published conversion of one byte, or nothing where the code page leaves it undefined.
std::optional<std::string> Iconv(const char* page, unsigned char byte) {
  // iconv_open returns (iconv_t)-1 when the system lacks the code page, and the byte then counts
  // as undefined.
  iconv_t cd = iconv_open("UTF-8", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = 1, ol = sizeof out;
  // iconv returns (size_t)-1 for a byte the page does not map; otherwise op has moved past the
  // converted bytes.
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, op);
}

std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  // Only bytes of the form 10xxxxxx continue a character, so counting the others counts
  // characters: a two-byte sequence counts once.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A compiler cache may hand the source's name relative to the build folder.
fs::path DataDir() {
  // __FILE__ ends in tests/editor_langfile.cpp, so two parent_path steps reach the folder above
  // tests, whose data folder holds the shipped files.
  fs::path source(__FILE__);
  if (const char* build = std::getenv("QUORVAN_BUILD_DIR"); source.is_relative() && build)
    source = fs::path(build) / source;
  return source.parent_path().parent_path() / "data";
}

}  // namespace

// ---------------------------------------------------------------------------
// The lookup.

TEST_F(LangFiles, EntriesAreFoundByContainmentWithinTheirSection) {
  const TLangFile f = Loaded(
      "some words first\n"
      "[BUTTON]\n"
      "ButtonOK=\n"
      "ButtonCancel =Abort\n"
      "  ButtonSave=  Keep it \t \n"
      "xx_ButtonLoad=Fetch\n"
      "buttonYes=oui\n"
      "ButtonNo=a=b=c\n"
      "ButtonBreak=Stop ButtonDelete=Erase\n");
  struct {
    const char* Key;
    const char* Expected;
  } const cases[] = {
      {"ButtonOK", ""},           // an empty value, not the default
      {"ButtonCancel", Missing},  // a blank before "=" keeps the line from matching
      {"ButtonSave", "Keep it"},  // blanks around key and value
      {"ButtonLoad", "Fetch"},    // other text before the key
      {"ButtonYes", Missing},     // keys match in their own letter case only
      {"ButtonNo", "a=b=c"},      // everything after the first "="
      {"ButtonDelete", "Stop ButtonDelete=Erase"},  // the line's first "=", not the key's
      {"Nothing", Missing},
  };
  // Each key is looked up under the header "[BUTTON]", given with its brackets.
  for (const auto& c : cases)
    EXPECT_EQ(f.LangValue("[BUTTON]", c.Key, Missing), c.Expected) << c.Key;
  // Headers match with letter case, and "[BUTTONS]" fails because the closing bracket of
  // "[BUTTON]" does not occur in it.
  EXPECT_EQ(f.LangValue("[button]", "ButtonSave", Missing), Missing);
  EXPECT_EQ(f.LangValue("[BUTTONS]", "ButtonSave", Missing), Missing);
}

TEST_F(LangFiles, AnEmptyOrMissingFileOrSectionGivesEveryDefault) {
  // An empty file loads successfully with no lines, so every lookup gives its default.
  EXPECT_EQ(Loaded("").LangValue("[BUTTON]", "ButtonOK", "OK"), "OK");
  // The key stands in the file, but not under the section's header.
  const TLangFile f = Loaded("ButtonOK=Yes\n[LANG]\nCaption=Sprache\n");
  EXPECT_EQ(f.LangValue("[BUTTON]", "ButtonOK", "OK"), "OK");

  TLangFile g;
  EXPECT_TRUE(g.Load(Write("x.ini", "[LANG]\nCaption=Sprache\n"), ""));
  EXPECT_EQ(g.LangValue("[LANG]", "Caption", "Language"), "Sprache");
  EXPECT_FALSE(g.Load((Dir / "absent.ini").string(), ""));  // a failed load empties the memo
  EXPECT_TRUE(g.Lines().empty());
  EXPECT_EQ(g.LangValue("[LANG]", "Caption", "Language"), "Language");
  EXPECT_FALSE(g.Load(Dir.string(), ""));  // a folder holds no lines
  // An empty name fails as well, and the memo emptied above stays empty.
  EXPECT_FALSE(g.Load("", ""));
  EXPECT_EQ(g.LangValue("[LANG]", "Caption", "Language"), "Language");
}

TEST_F(LangFiles, FirstMatchingLineWinsSoKeysEndingOthersMustStandFirst) {
  const TLangFile f = Loaded(
      "[MESSAGE]\nNotFound=Nicht gefunden\nFound=Gefunden\n\n"
      "[TUNE]\nBoxCHR=Laenge\nCHR=Schluessel CHR\nKeyBIT=Datei\nBIT=Schluessel BIT\n");
  // "Found=" lies inside "NotFound=Nicht gefunden", the section's first line, so looking up Found
  // returns that line's value.
  EXPECT_EQ(f.LangValue("[MESSAGE]", "Found", Missing), "Nicht gefunden");
  EXPECT_EQ(f.LangValue("[MESSAGE]", "NotFound", Missing), "Nicht gefunden");
  // Likewise "CHR=" lies inside "BoxCHR=Laenge" and "BIT=" inside "KeyBIT=Datei", and each of
  // those stands first.
  EXPECT_EQ(f.LangValue("[TUNE]", "CHR", Missing), "Laenge");
  EXPECT_EQ(f.LangValue("[TUNE]", "BIT", Missing), "Datei");
}

TEST_F(LangFiles, ABlankLineEndsASectionAndAHeaderDoesNot) {
  const TLangFile f = Loaded(
      "[ACTION]\nLang=Sprache\n[HINTED]\nNew=Neue Datei\nInfo=Ueber\n"
      "\nHelp=Inhalt\n\n[TUNE]\nHelp=Hilfe\n \t \nCaption=Einstellungen\n");
  EXPECT_EQ(f.LangValue("[ACTION]", "Info", Missing), "Ueber");  // runs on into [HINTED]
  EXPECT_EQ(f.LangValue("[ACTION]", "Help", Missing), Missing);  // hidden by the blank line
  EXPECT_EQ(f.LangValue("[HINTED]", "Lang", Missing), Missing);  // scanning starts at the header
  EXPECT_EQ(f.LangValue("[TUNE]", "Help", Missing), "Hilfe");
  EXPECT_EQ(f.LangValue("[TUNE]", "Caption", Missing), Missing);  // blanks and tabs are blank
  // The header line itself is scanned, and only the first header counts.
  const TLangFile h = Loaded("x [LANG] Caption=Sprache\n\n[LANG]\nCaption=Other\n");
  EXPECT_EQ(h.LangValue("[LANG]", "Caption", Missing), "Sprache");
  // A line whose first 255 bytes are blanks is blank, whatever follows.
  const TLangFile w = Loaded("[LANG]\n" + std::string(255, ' ') + "x\nCaption=Sprache\n");
  EXPECT_EQ(w.LangValue("[LANG]", "Caption", Missing), Missing);
  // With 254 blanks the x falls within the first 255 bytes, so the line is not blank and the scan
  // reaches Caption.
  const TLangFile v = Loaded("[LANG]\n" + std::string(254, ' ') + "x\nCaption=Sprache\n");
  EXPECT_EQ(v.LangValue("[LANG]", "Caption", Missing), "Sprache");
}

TEST_F(LangFiles, CarriageReturnsChangeNoResult) {
  const std::string lf = "[LANG]\nCaption= Sprache \n\n[TUNE]\nPswrd=Kennwort\nLabel1=\n";
  std::string crlf;
  // Every LF becomes CR LF; the loaded lines must still match, so the CRs are stripped on reading.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const TLangFile a = Loaded(lf);
  const TLangFile b = Loaded(crlf);
  EXPECT_EQ(a.Lines(), b.Lines());
  // The last pair asks for a key outside its section, so both files must give the same fallback.
  for (const auto& [s, k] : {std::pair{"[LANG]", "Caption"},
                             {"[TUNE]", "Pswrd"},
                             {"[TUNE]", "Label1"},
                             {"[LANG]", "Pswrd"}})
    EXPECT_EQ(a.LangValue(s, k, Missing), b.LangValue(s, k, Missing)) << k;
  // A last line without a line feed is a line.
  EXPECT_EQ(Loaded("[LANG]\nCaption=Sprache").LangValue("[LANG]", "Caption", Missing), "Sprache");
}

TEST_F(LangFiles, AValueIsCutAfterAThousandBytesOfTheFile) {
  // 990 letters, 10 blanks and five more letters make 1005 bytes; the cut keeps the first 1000,
  // and trimming the trailing blanks leaves the 990 letters.
  const std::string longValue = std::string(990, 'a') + std::string(10, ' ') + "bcdef";
  EXPECT_EQ(Loaded("[LANG]\nCaption=" + longValue + "\n").LangValue("[LANG]", "Caption", Missing),
            std::string(990, 'a'));
  // A cut through a character drops the part of it that is left.
  const std::string zhe = "\xD0\x96";
  // Caption's value of 999 letters and a two-byte character is 1001 bytes, so the cut falls inside
  // the character and drops it; Pswrd's 998 letters and the same character make exactly 1000 bytes
  // and stay whole, while zz is cut.
  const TLangFile f = Loaded("[LANG]\nCaption=" + std::string(999, 'a') + zhe + "\n" +
                             "Pswrd=" + std::string(998, 'a') + zhe + "zz\n");
  EXPECT_EQ(f.LangValue("[LANG]", "Caption", Missing), std::string(999, 'a'));
  EXPECT_EQ(f.LangValue("[LANG]", "Pswrd", Missing), std::string(998, 'a') + zhe);
}

// Format bounds widths and precisions by the longest value a file gives:
// 1000 characters, in whatever character set.
TEST_F(LangFiles, TheLongestValueHoldsTheCharactersFormatBoundsWidthsBy) {
  // With RUSSIAN_CHARSET the first 1000 of the 1200 file bytes are converted at three UTF-8 bytes
  // each: 3000 bytes holding 1000 characters, which LongestText must equal.
  const std::string cp1251Dashes(1200, '\x97');  // "—", three bytes of UTF-8 each
  const std::string value = Loaded("[MESSAGE]\nOverWrite=" + cp1251Dashes + "\n", "RUSSIAN_CHARSET")
                                .LangValue("[MESSAGE]", "OverWrite", Missing);
  EXPECT_EQ(value.size(), 3000u);
  EXPECT_EQ(CodePoints(value), static_cast<std::size_t>(velformat::LongestText));
  const std::string ascii = Loaded("[MESSAGE]\nOverWrite=" + std::string(1200, 'a') + "\n")
                                .LangValue("[MESSAGE]", "OverWrite", Missing);
  // 1200 ASCII letters are cut to 1000 bytes, also 1000 characters.
  EXPECT_EQ(CodePoints(ascii), static_cast<std::size_t>(velformat::LongestText));
}

// ---------------------------------------------------------------------------
// Code pages.

TEST(CodePages, EveryByteMatchesThePublishedTables) {
  // The three 8-bit pages are checked byte by byte against the system's iconv conversion.
  const std::pair<TCodePage, const char*> pages[] = {
      {TCodePage::Cp1250, "CP1250"}, {TCodePage::Cp1251, "CP1251"}, {TCodePage::Cp1252, "CP1252"}};
  for (const auto& [page, name] : pages) {
    int checked = 0;
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::string ours = ToUtf8(byte, page);
      if (const auto theirs = Iconv(name, static_cast<unsigned char>(b))) {
        EXPECT_EQ(ours, *theirs) << name << " byte " << b;
        ++checked;
      } else {
        // A byte iconv leaves undefined must become this one fixed three-byte sequence, and every
        // result must pass the UTF-8 test.
        EXPECT_EQ(ours, "\xEF\xBF\xBD") << name << " byte " << b;
      }
      EXPECT_TRUE(IsUtf8(ours));
    }
    // More than 250 of the 256 bytes must have been compared, so a system without the page cannot
    // let the loop pass by skipping them.
    EXPECT_GT(checked, 250) << name;
  }
  EXPECT_EQ(ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2", TCodePage::Cp1251), "Привет");
  // The Utf8 page passes bytes through unchanged, even when they are not well-formed.
  EXPECT_EQ(ToUtf8("\xCF\xF0", TCodePage::Utf8), "\xCF\xF0");
}

TEST(CodePages, NamesAndTheUtf8Test) {
  EXPECT_EQ(CodePageOf("RUSSIAN_CHARSET"), TCodePage::Cp1251);
  // Names match without surrounding blanks and in any letter case, and both the windows- and cp
  // spellings are known.
  EXPECT_EQ(CodePageOf(" windows-1251 "), TCodePage::Cp1251);
  EXPECT_EQ(CodePageOf("cp1251"), TCodePage::Cp1251);
  EXPECT_EQ(CodePageOf("ANSI_CHARSET"), TCodePage::Cp1252);
  EXPECT_EQ(CodePageOf("EASTEUROPE_CHARSET"), TCodePage::Cp1250);
  // Any other name, including an empty one or a known one with text after it, gives Utf8, which
  // leaves bytes untouched.
  for (const char* other : {"", "UTF-8", "DEFAULT_CHARSET", "RUSSIAN_CHARSET;x", "koi8-r"})
    EXPECT_EQ(CodePageOf(other), TCodePage::Utf8) << other;

  // The empty string counts as UTF-8.
  for (const char* good :
       {"", "plain", "\xD0\x96", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"})
    EXPECT_TRUE(IsUtf8(good)) << good;
  for (const char* bad : {"\xCF\xF0", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xD0", "\x80", "\xFF"})
    EXPECT_FALSE(IsUtf8(bad)) << bad;
}

// Exactly the well-formed sequences: the lead bytes C2..F4, continuation
// bytes 80..BF, and after E0, ED, F0 and F4 only the second bytes that give
// no overlong form, no surrogate and nothing beyond U+10FFFF.
TEST(CodePages, TheUtf8TestTakesOnlyWellFormedSequences) {
  struct {
    std::string Bytes;
    bool Utf8;
  } const cases[] = {
      {std::string("\0", 1), true},
      {"\x7F", true},
      {"\x80", false},
      {"\xBF", false},
      // Two bytes: C0 and C1 could only start overlong forms.
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xC2\x7F", false},
      {"\xC2\xC0", false},
      {"\xC2", false},
      // Three bytes: E0 needs A0..BF.
      {"\xE0\x80\x80", false},
      {"\xE0\x90\x80", false},
      {"\xE0\x97\xAB", false},
      {"\xE0\x9F\xBF", false},
      {"\xE0\xA0\x80", true},
      {"\xE0\xBF\xBF", true},
      {"\xE0\xC0\x80", false},
      {"\xE1\x80\x80", true},
      {"\xE1\x7F\x80", false},
      {"\xE1\x80\x7F", false},
      {"\xE1\x80\xC0", false},
      {"\xEC\xBF\xBF", true},
      // ED needs 80..9F: A0..BF would be surrogates.
      {"\xED\x80\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},
      {"\xED\xBF\xBF", false},
      {"\xEE\x80\x80", true},
      {"\xEF\xBF\xBF", true},
      {"\xE1\x80", false},
      {"\xEF", false},
      // Four bytes: F0 needs 90..BF, F4 needs 80..8F.
      {"\xF0\x80\x80\x80", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF0\x90\x80\x80", true},
      {"\xF0\xBF\xBF\xBF", true},
      {"\xF0\xC0\x80\x80", false},
      {"\xF1\x80\x80\x80", true},
      {"\xF3\xBF\xBF\xBF", true},
      {"\xF1\x80\x80\xC0", false},
      {"\xF1\x80\x7F\x80", false},
      {"\xF4\x80\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xF4\x90\x80\x80", false},
      {"\xF4\xBF\xBF\xBF", false},
      {"\xF0\x90\x80", false},
      {"\xF0\x90", false},
      {"\xF4", false},
      // F5..FF start nothing.
      {"\xF5\x80\x80\x80", false},
      {"\xF7\xBF\xBF\xBF", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFC\x84\x80\x80\x80\x80", false},
      {"\xFE", false},
      {"\xFF", false},
      // Among other characters.
      {"a\xE0\xA0\x80z", true},
      {"a\xE0\x97\xABz", false},
      {"\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xD0\x96\x96", false},
      {"\xD0\x96\xD0", false},
      {"\xE2\x82\xAC\xE2\x82", false},
  };
  // The bytes are written as hex for the failure message, since raw ill-formed bytes would print
  // unreadably: 0xE0 becomes " E0".
  for (const auto& c : cases) {
    std::string hex;
    for (const char b : c.Bytes) {
      static constexpr char Digits[] = "0123456789ABCDEF";
      const auto u = static_cast<unsigned char>(b);
      hex += {' ', Digits[u >> 4], Digits[u & 15]};
    }
    EXPECT_EQ(IsUtf8(c.Bytes), c.Utf8) << hex;
  }
}

// Every lead and second byte, the sequence completed with the lowest and the
// highest continuation bytes, against the code point the bits give.
TEST(CodePages, TheUtf8TestAgreesWithTheCodePointsItsBytesEncode) {
  for (int lead = 0x80; lead < 0x100; ++lead) {
    // The lead's high bits give the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx four; the
    // bytes 80..BF and F8..FF give 0.
    const std::size_t len = (lead & 0xE0) == 0xC0   ? 2
                            : (lead & 0xF0) == 0xE0 ? 3
                            : (lead & 0xF8) == 0xF0 ? 4
                                                    : 0;
    // Alone, a lead byte is incomplete and a continuation byte stray, so each byte from 80 upward
    // fails by itself.
    EXPECT_FALSE(IsUtf8(std::string(1, static_cast<char>(lead)))) << lead;
    if (len == 0) continue;
    for (int second = 0; second < 0x100; ++second) {
      for (const int fill : {0x80, 0xBF}) {
        std::string seq = {static_cast<char>(lead), static_cast<char>(second)};
        // resize fills the remaining places with the fill byte, trying the lowest and the highest
        // continuation byte.
        seq.resize(len, static_cast<char>(fill));
        // 0x7F >> len keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        std::uint32_t cp = static_cast<std::uint32_t>(lead) & (0x7F >> len);
        // Each later byte adds six bits: E0 A0 80 gives 0x20 << 6 = 0x800, the least three-byte
        // value, while E0 9F BF gives 0x7FF, an overlong form.
        for (std::size_t k = 1; k < len; ++k)
          cp = cp << 6 | (static_cast<unsigned char>(seq[k]) & 0x3F);
        const std::uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        // The masks take six bits from any second byte, so it must itself be a continuation byte;
        // the value must then reach the least for its length, stay at most 0x10FFFF and miss
        // D800..DFFF.
        const bool wellFormed = (second & 0xC0) == 0x80 && cp >= least && cp <= 0x10FFFF &&
                                !(cp >= 0xD800 && cp <= 0xDFFF);
        EXPECT_EQ(IsUtf8(seq), wellFormed) << lead << " " << second << " " << fill;
        // Each prefix of two or more bytes short of the full length must be refused; one-byte
        // prefixes were tried above.
        for (std::size_t cut = 2; cut < len; ++cut)
          EXPECT_FALSE(IsUtf8(seq.substr(0, cut))) << lead << " " << second << " cut " << cut;
      }
    }
  }
}

// Text of an 8-bit code page whose bytes would be UTF-8 to a looser test.
TEST_F(LangFiles, AFileOfIllFormedUtf8IsReadInItsCharacterSet) {
  struct {
    const char* Bytes;
    const char* Expected;
  } const cases[] = {
      {"\xE0\x97\xAB", "а—«"},  // overlong
      {"\xE0\x80\x80", "аЂЂ"},
      {"\xED\xA0\x80", "н\u00A0Ђ"},  // a surrogate
      {"\xF0\x8F\xBF\xBF", "рЏїї"},  // overlong
      {"\xF4\x90\x80\x80", "фђЂЂ"},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", "хЂЂЂ"},
      {"\xC0\x80", "АЂ"},
      {"\xE0\xA0", "а\u00A0"},  // cut short
      // Well-formed: taken as UTF-8 whatever the entry names.
      {"\xE0\xA0\x80", "\u0800"},
      {"\xF4\x8F\xBF\xBF", "\U0010FFFF"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.Bytes;
    // Ill-formed bytes are read in the entry's code page, well-formed ones as UTF-8 whatever page
    // is named.
    EXPECT_EQ(Loaded("[MESSAGE]\nOverWrite=" + bytes + "\n", "RUSSIAN_CHARSET")
                  .LangValue("[MESSAGE]", "OverWrite", Missing),
              c.Expected)
        << c.Expected;
    // The language list converts a display name by the same rule, using the charset named in its
    // own line.
    const TLangListing l =
        ReadLangList(Write("velmor.lng", bytes + ";Russian;RUSSIAN_CHARSET\n"), "RUSSIAN");
    EXPECT_EQ(l.Items, std::vector<std::string>{c.Expected});
  }
}

TEST_F(LangFiles, AnEightBitFileIsReadInTheCharacterSetOfItsEntry) {
  // "Язык", "Пароль" and "Рё" in code page 1251; the last happens to be valid UTF-8 by itself.
  const std::string file =
      "[LANG]\nCaption=\xDF\xE7\xFB\xEA\n\n[TUNE]\nPswrd=\xCF\xE0\xF0\xEE\xEB\xFC\n"
      "Label1=\xD0\xB8\n\xCA\xEB\xFE\xF7=\xC4\xE0\n";
  const TLangFile ru = Loaded(file, "RUSSIAN_CHARSET");
  EXPECT_EQ(ru.LangValue("[LANG]", "Caption", Missing), "Язык");
  EXPECT_EQ(ru.LangValue("[TUNE]", "Pswrd", Missing), "Пароль");
  EXPECT_EQ(ru.LangValue("[TUNE]", "Label1", Missing), "Рё");
  EXPECT_EQ(ru.LangValue("[TUNE]", "Ключ", Missing), "Да");  // keys are compared as text

  // An unknown character set leaves the bytes as they are.
  EXPECT_EQ(Loaded(file, "").LangValue("[LANG]", "Caption", Missing), "\xDF\xE7\xFB\xEA");
  // A UTF-8 file stays UTF-8 whatever its entry names.
  EXPECT_EQ(
      Loaded("[LANG]\nCaption=Язык\n", "RUSSIAN_CHARSET").LangValue("[LANG]", "Caption", Missing),
      "Язык");
  // The thousand bytes are those of the file.
  const std::string a1000(1000, '\xE0');
  // The 1001 bytes of the value are cut to the file's first 1000 before conversion, so 1000
  // characters come out.
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "а";
  // cp1251 is accepted as a spelling of the same page.
  EXPECT_EQ(Loaded("[LANG]\nCaption=" + a1000 + "\xE0\n", "cp1251")
                .LangValue("[LANG]", "Caption", Missing),
            expected);
}

// ---------------------------------------------------------------------------
// The language list and the stored choice.

TEST(LangList, LinesAndEntriesSplitAtTheirFirstSemicolon) {
  struct {
    const char* Line;
    const char* Display;
    const char* Entry;
    const char* Name;
    const char* Charset;
  } const cases[] = {
      {"Русский;Russian;RUSSIAN_CHARSET", "Русский", "Russian;RUSSIAN_CHARSET", "Russian",
       "RUSSIAN_CHARSET"},
      {"Deutsch;German", "Deutsch", "German", "German", ""},
      {"English", "", "English", "English", ""},
      {"A;b;c;d", "A", "b;c;d", "b", "c;d"},
      {";;", "", ";", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    // SplitListLine cuts at the first semicolon: the display name before it, the entry after it; a
    // line without one is all entry.
    const TListLine l = SplitListLine(c.Line);
    EXPECT_EQ(l.DisplayName, c.Display) << c.Line;
    EXPECT_EQ(l.Entry, c.Entry) << c.Line;
    // SplitEntry cuts the entry the same way into name and charset, so "A;b;c;d" gives name b and
    // charset c;d.
    const TLangEntry e = SplitEntry(l.Entry);
    EXPECT_EQ(e.Name, c.Name) << c.Line;
    EXPECT_EQ(e.Charset, c.Charset) << c.Line;
  }
  // The name holds at most 255 characters: 300 letters keep their first 255.
  EXPECT_EQ(SplitEntry(std::string(300, 'n') + ";x").Name.Length(), 255u);
}

TEST_F(LangFiles, TheListSelectsTheLastEntryWithTheSavedStem) {
  const std::string list =
      Write("velmor.lng",
            "English;English;ANSI_CHARSET\r\n"
            "Русский;Russian;RUSSIAN_CHARSET\r\n"
            "Plain\n"
            "Deutsch;german\n"
            "Deutsch again;GERMAN;x\n"
            "\xD3\xEA\xF0\xE0\xBF\xED\xF1\xFC\xEA\xE0;Ukrainian;RUSSIAN_CHARSET\n"
            "Kyrillisch;Русский\n");
  // Items and entries keep the file's order, and a line without a semicolon gives an empty display
  // name.
  const TLangListing l = ReadLangList(list, "RUSSIAN");
  EXPECT_EQ(l.Items, (std::vector<std::string>{"English", "Русский", "", "Deutsch", "Deutsch again",
                                               "Українська", "Kyrillisch"}));
  EXPECT_EQ(l.Entries, (std::vector<std::string>{"English;ANSI_CHARSET", "Russian;RUSSIAN_CHARSET",
                                                 "Plain", "german", "GERMAN;x",
                                                 "Ukrainian;RUSSIAN_CHARSET", "Русский"}));
  // Selected is the index of the last entry whose name, upper-cased in ASCII, equals the stem:
  // RUSSIAN matches Russian at 1.
  EXPECT_EQ(l.Selected, 1);
  // GERMAN matches both german at 3 and GERMAN at 4, and the later one wins.
  EXPECT_EQ(ReadLangList(list, "GERMAN").Selected, 4);
  // PLAIN matches the line without a semicolon at 2, its whole text being its name.
  EXPECT_EQ(ReadLangList(list, "PLAIN").Selected, 2);
  // With no match the first entry stays selected.
  EXPECT_EQ(ReadLangList(list, "FRENCH").Selected, 0);
  // Only ASCII letters are upper-cased before the comparison.
  EXPECT_EQ(ReadLangList(list, "РУССКИЙ").Selected, 0);
  // The last entry's name has no ASCII letters, so only its exact spelling matches, at 6.
  EXPECT_EQ(ReadLangList(list, "Русский").Selected, 6);
}

TEST_F(LangFiles, AListThatCannotBeReadOrIsEmptyGivesTheFallback) {
  // A missing list and an empty one both give the one built-in Russian entry, selected.
  for (const std::string& list : {(Dir / "absent.lng").string(), Write("empty.lng", "")}) {
    const TLangListing l = ReadLangList(list, "ENGLISH");
    EXPECT_EQ(l.Items, std::vector<std::string>{"Русский"});
    EXPECT_EQ(l.Entries, std::vector<std::string>{"Russian;RUSSIAN_CHARSET"});
    EXPECT_EQ(l.Selected, 0);
  }
  // A list of one empty line is a list of one empty entry.
  const TLangListing one = ReadLangList(Write("one.lng", "\n"), "RUSSIAN");
  EXPECT_EQ(one.Items, std::vector<std::string>{""});
  EXPECT_EQ(one.Entries, std::vector<std::string>{""});
}

TEST_F(LangFiles, TheSavedStemIsUpperCasedInAsciiOnly) {
  // Without a file or a [LANGUAGES] section the stem is RUSSIAN.
  EXPECT_EQ(ReadSavedStem((Dir / "absent.ini").string()), "RUSSIAN");
  EXPECT_EQ(ReadSavedStem(Write("a.ini", "[LANGUAGES]\nLANGUAGE=English\n")), "ENGLISH");
  EXPECT_EQ(ReadSavedStem(Write("b.ini", "[OTHER]\nLANGUAGE=English\n")), "RUSSIAN");
  // Section and key are found in any letter case; the value's ASCII letters are upper-cased and
  // the non-ASCII letter is kept.
  EXPECT_EQ(ReadSavedStem(Write("c.ini", "[Languages]\nlanguage=deutsch-ü\n")), "DEUTSCH-ü");
  // The stored value is cut to 255 characters, giving a short string of 255 X.
  EXPECT_EQ(ReadSavedStem(Write("d.ini", "[LANGUAGES]\nLANGUAGE=" + std::string(300, 'x') + "\n")),
            TShortString(std::string(255, 'X')));
}

TEST(LangList, TheLanguageFileStaysInTheProgramFolder) {
  // The path joins folder, stem and ".ini" without adding a separator, so the folder must end with
  // one.
  EXPECT_EQ(LangFilePath("/opt/q/", "Russian"), "/opt/q/Russian.ini");
  // ".." holds no slash, so it names only a file of three dots and ini inside the folder.
  EXPECT_EQ(LangFilePath("/opt/q/", ".."), "/opt/q/...ini");
  EXPECT_EQ(LangFilePath("/opt/q/", ""), "/opt/q/.ini");
  // A stem with a slash, absolute or relative, or with an embedded NUL gives an empty path, so no
  // file outside the folder can be named.
  for (const std::string& stem : {std::string("../etc/passwd"), std::string("/etc/passwd"),
                                  std::string("sub/Russian"), std::string("Rus\0sian", 8)})
    EXPECT_EQ(LangFilePath("/opt/q/", stem), "") << stem;
  // A long program folder is kept whole rather than cut into another name.
  const std::string dir = "/" + std::string(300, 'd') + "/";
  EXPECT_EQ(LangFilePath(dir, "English"), dir + "English.ini");
}

// ---------------------------------------------------------------------------
// The interface texts.

TEST(InterfaceTexts, EveryEntryInItsOrderWithItsDefault) {
  const auto& t = InterfaceTexts();
  std::map<std::string, int> perSection;
  std::set<std::string> slots, targets;
  // Each entry is a Slot naming a message-table key, a Widget naming a target, or the help file
  // name.
  for (const TInterfaceText& e : t) {
    perSection[e.Section ? e.Section : "copy"]++;
    if (e.Kind == TTextKind::Slot) {
      const g::TMessageSlot* s = g::FindMessageSlot(e.Key);
      ASSERT_NE(s, nullptr) << e.Key;
      // A slot entry's section is its table slot's section in brackets, and its text comes from
      // the table, so it carries no Default.
      EXPECT_EQ(std::string("[") + s->Section + "]", e.Section) << e.Key;
      EXPECT_EQ(e.Default, nullptr);
      EXPECT_TRUE(slots.insert(e.Key).second) << e.Key;
    } else if (e.Kind == TTextKind::Widget) {
      ASSERT_NE(e.Target, nullptr);
      EXPECT_TRUE(targets.insert(e.Target).second) << e.Target;
      // A widget entry without a section copies another text and has no default of its own; one
      // with a section defaults to its English text.
      EXPECT_EQ(e.Section == nullptr, e.Default == nullptr) << e.Target;
      if (e.Default) {
        EXPECT_EQ(e.Default, EnglishText(e)) << e.Target;
      }
    } else {
      EXPECT_STREQ(e.Default, testsupport::EnglishHelpFileName);
    }
  }
  std::set<std::string> english;
  for (const auto& [target, text] : testsupport::EnglishWidgetTexts()) english.insert(target);
  // The widget targets must be exactly those of the English list.
  EXPECT_EQ(targets, english);
  EXPECT_EQ(slots.size(), g::MessageSlotCount);
  // The counts add up to 90 entries in all.
  EXPECT_EQ(perSection, (std::map<std::string, int>{{"[BUTTON]", 8},
                                                    {"[LANG]", 1},
                                                    {"copy", 6},
                                                    {"[ACTION]", 4},
                                                    {"[TUNE]", 11},
                                                    {"[MESSAGE]", 24},
                                                    {"[HELP]", 3},
                                                    {"[ACTIONED]", 20},
                                                    {"[HINTED]", 13}}));
  // The steps run in this order.
  std::vector<std::string> order;
  for (const TInterfaceText& e : t) {
    const std::string s = e.Section ? e.Section : "copy";
    // Consecutive entries of one section form one step, so the two copy steps show as separate
    // runs after [LANG] and after [TUNE].
    if (order.empty() || order.back() != s) order.push_back(s);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"[BUTTON]", "[LANG]", "copy", "[ACTION]", "[TUNE]", "copy",
                                      "[MESSAGE]", "[HELP]", "[ACTIONED]", "[HINTED]"}));
  // 8 + 1 + 4 + 11 + 6 entries stand before [MESSAGE], so its 24 entries fill indices 30 to 53:
  // Crypt is its first, OverWrite its sixteenth and msgLoadERR its last.
  EXPECT_STREQ(t[30].Key, "Crypt");
  EXPECT_STREQ(t[45].Key, "OverWrite");
  EXPECT_STREQ(t[53].Key, "msgLoadERR");
}

TEST_F(LangFiles, ApplyingSetsTheTableAndHandsOnEveryWidgetText) {
  // An empty TLangFile has no lines, so every entry takes its default.
  const TLangFile none;
  std::map<std::string, std::string> set;
  // record keeps the last text handed to each target.
  const auto record = [&](const std::string& target, const std::string& text) {
    set[target] = text;
  };
  g::NotMetod = "stale";
  ApplyInterfaceTexts(none, record);
  // The stale NotMetod is overwritten, so applying sets each slot even when the file names none.
  EXPECT_EQ(g::NotMetod, "Not selected method(s) encryption");
  EXPECT_EQ(g::HelpFileName, "velmoren.chm");
  EXPECT_EQ(set["Tunes.Caption"], "Preferences");
  EXPECT_EQ(set["Lang.Caption"], "Language");
  EXPECT_EQ(set["Velmor.ActionSearch.Caption"], "Search again");
  EXPECT_EQ(set["Velmor.ActionExit.Hint"], "Exit from programm");
  EXPECT_EQ(set["Tunes.BitBtnCancel.Caption"], "Cancel");
  // Each of the 55 widget targets receives a text.
  EXPECT_EQ(set.size(), 55u);

  const TLangFile de = Loaded(
      "[BUTTON]\nButtonOK=Gut\nButtonCancel=Abbrechen\n\n[MESSAGE]\nNotMetod=Kein Verfahren\n"
      "CrtErrFile=Fehler: \n\n[HELP]\nMainFileHLP=" +
      std::string(300, 'h') +
      "\n\n"
      "[TUNE]\nCaption=\n");
  set.clear();
  ApplyInterfaceTexts(de, record);
  EXPECT_EQ(g::ButtonOK, "Gut");
  EXPECT_EQ(g::ButtonSave, "Save");
  EXPECT_EQ(g::NotMetod, "Kein Verfahren");
  EXPECT_EQ(g::CrtErrFile, "Fehler:");  // the trailing blank is trimmed
  // HelpFileName holds at most 255 characters, so the 300-character value is cut.
  EXPECT_EQ(g::HelpFileName.str(), std::string(255, 'h'));
  // This copy entry takes the ButtonOK text just set, which needs the copy step to run after
  // [BUTTON].
  EXPECT_EQ(set["Lang.BitBtnOK.Caption"], "Gut");
  EXPECT_EQ(set["Tunes.BitBtnCancel.Caption"], "Abbrechen");
  // An empty value is applied as empty, not replaced by the default.
  EXPECT_EQ(set["Tunes.Caption"], "");

  // A second language without these entries brings back the defaults.
  ApplyInterfaceTexts(Loaded("[BUTTON]\nButtonSave=Sichern\n"), record);
  EXPECT_EQ(g::ButtonOK, "OK");
  EXPECT_EQ(g::ButtonSave, "Sichern");
  EXPECT_EQ(g::NotMetod, "Not selected method(s) encryption");
  EXPECT_EQ(set["Tunes.Caption"], "Preferences");
}

// ---------------------------------------------------------------------------
// The language files that come with the program.

TEST(ShippedFiles, EveryTextIsPresentInEveryLanguage) {
  std::vector<std::string> list;
  // ReadLines must succeed on the shipped list, so a wrong data folder stops the test here.
  ASSERT_TRUE(ReadLines((DataDir() / "velmor.lng").string(), list));
  const TLangListing listing = ReadLangList((DataDir() / "velmor.lng").string(), "RUSSIAN");
  EXPECT_EQ(listing.Items, (std::vector<std::string>{"English", "Русский"}));
  // RUSSIAN, the stem used when nothing is saved, selects the second shipped entry.
  EXPECT_EQ(listing.Selected, 1);
  for (const std::string& entry : listing.Entries) {
    const TLangEntry e = SplitEntry(entry);
    const std::string path = LangFilePath(DataDir().string() + "/", e.Name);
    TLangFile f;
    ASSERT_TRUE(f.Load(path, e.Charset.view())) << path;
    for (const TInterfaceText& t : InterfaceTexts()) {
      // Entries without a section are copies, which no file holds.
      if (!t.Section) continue;
      const std::string value = f.LangValue(t.Section, t.Key, Missing);
      EXPECT_NE(value, Missing) << path << " " << t.Section << " " << t.Key;
      // A present but empty value would blank its text, so each must have one.
      EXPECT_FALSE(value.empty()) << path << " " << t.Key;
      if (e.Name == "English") {
        // English gives the built-in texts; a no-break space keeps a trailing blank.
        std::string spaced = value;
        for (std::size_t p; (p = spaced.find("\xC2\xA0")) != std::string::npos;)
          spaced.replace(p, 2, " ");
        EXPECT_EQ(spaced, EnglishText(t)) << t.Section << " " << t.Key;
      }
    }
  }
}
