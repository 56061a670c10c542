// The INI-file class of the settings files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/core/IniFiles.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder from mkdtemp, and TearDown removes it with everything in it, so
// files never carry over between tests.
class IniFile : public ::testing::Test {
 protected:
  fs::path Dir;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quorvan-ini-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of tmpl is
    // passed and then taken as the folder.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Binary mode keeps line ends as written, so the expected text below compares byte for byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace

TEST_F(IniFile, ReadsBooleansByTheirFirstCharacterAndMatchesWithoutCase) {
  const fs::path file = Dir / "a.ini";
  std::ofstream(file)
      << "; comment\r\n[metod]\r\n one = 1 \r\ntwo=0\r\nthree=1abc\r\nfour=true\r\nfive=\r\n"
         "[LANGUAGES]\nLANGUAGE=Russian\n";
  const TIniFile ini(file.string());
  // Section and key match in any letter case, blanks around key and value are trimmed, and the CR
  // of CRLF lines is dropped.
  EXPECT_TRUE(ini.ReadBool("METOD", "ONE", false));
  EXPECT_FALSE(ini.ReadBool("Metod", "two", true));
  EXPECT_TRUE(ini.ReadBool("METOD", "three", false));
  // A boolean is read from the value's first character only: "1abc" is true, "true" is false, and
  // an empty value gives the default.
  EXPECT_FALSE(ini.ReadBool("METOD", "four", true));
  EXPECT_TRUE(ini.ReadBool("METOD", "five", true));
  EXPECT_FALSE(ini.ReadBool("METOD", "absent", false));
  EXPECT_FALSE(ini.ReadBool("LANGUAGES", "one", false));
  EXPECT_EQ(ini.ReadString("languages", "language", "x"), "Russian");
  EXPECT_EQ(ini.ReadInteger("METOD", "one", 7), 1);
  // "1abc" is no integer, so ReadInteger falls back to its default 7.
  EXPECT_EQ(ini.ReadInteger("METOD", "three", 7), 7);
}

TEST_F(IniFile, WritingKeepsWhatItDoesNotTouch) {
  const fs::path file = Dir / "b.ini";
  std::ofstream(file) << "; kept\n[METOD]\ndCHECKBOX1=0\n\n[OTHER]\nx=y\n";
  TIniFile ini(file.string());
  // An existing key is changed in place; a new one goes after the section's last entry, ahead of
  // its blank line.
  ini.WriteBool("METOD", "dCHECKBOX1", true);
  ini.WriteBool("METOD", "bCHECKBOX2", false);
  // A new section is appended at the end of the file after one blank line.
  ini.WriteString("NEW", "k", "v");
  ini.UpdateFile();
  EXPECT_EQ(Read(file),
            "; kept\n[METOD]\ndCHECKBOX1=1\nbCHECKBOX2=0\n\n[OTHER]\nx=y\n\n[NEW]\nk=v\n");
  const TIniFile again(file.string());
  EXPECT_TRUE(again.ReadBool("METOD", "dCHECKBOX1", false));
  EXPECT_EQ(again.ReadString("NEW", "K", ""), "v");
}

TEST_F(IniFile, AMissingFileIsEmptyAndAnUnwritableOneThrows) {
  // A file in a missing folder reads as empty and gives every default; only UpdateFile fails, with
  // EIniFileError.
  TIniFile ini((Dir / "none" / "c.ini").string());
  EXPECT_FALSE(ini.SectionExists("METOD"));
  EXPECT_TRUE(ini.ReadBool("METOD", "dCHECKBOX1", true));
  ini.WriteBool("METOD", "dCHECKBOX1", true);
  EXPECT_THROW(ini.UpdateFile(), EIniFileError);
  // TrimText strips blanks, tabs, CR and LF from both ends and keeps the inner blank.
  EXPECT_EQ(TrimText(" \t x y \r\n"), "x y");
}
