// The message table and the reset of the process-wide state.
#include <gtest/gtest.h>

#include <set>

#include "editor/core/velglobals.h"
#include "support/english_texts.h"

namespace g = velglobals;

namespace {

// Each slot carries a key, a section, a Default and a Value pointer to the global it controls; the
// loop checks every Default against the hand-written English list and every global against its
// Default.
TEST(MessageTable, ThirtyFourSlotsInOrderWithTheirDefaults) {
  const auto& t = g::MessageTable();
  ASSERT_EQ(t.size(), 34u);
  EXPECT_STREQ(t.front().Key, "ButtonOK");
  EXPECT_STREQ(t[8].Key, "Crypt");
  EXPECT_STREQ(t.back().Key, "UrlHome");
  // Collecting keys in a set catches duplicates: 34 slots must give 34 distinct keys.
  std::set<std::string> keys;
  for (const auto& s : t) {
    keys.insert(s.Key);
    ASSERT_TRUE(testsupport::EnglishMessages().count(s.Key)) << s.Key;
    EXPECT_EQ(s.Default, testsupport::EnglishMessages().at(s.Key)) << s.Key;
    EXPECT_EQ(*s.Value, s.Default) << s.Key;
  }
  EXPECT_EQ(keys.size(), 34u);
  // 8 BUTTON slots and 24 MESSAGE slots make 32, so two of the 34 slots lie in other sections.
  EXPECT_EQ(
      std::count_if(t.begin(), t.end(), [](auto& s) { return s.Section == std::string("BUTTON"); }),
      8);
  EXPECT_EQ(std::count_if(t.begin(), t.end(),
                          [](auto& s) { return s.Section == std::string("MESSAGE"); }),
            24);
  // The trailing blanks of these defaults belong to them, because a file name is appended directly
  // after them in messages.
  EXPECT_EQ(g::UnableFile, "Unable to open the in file: ");
  EXPECT_EQ(g::CrtErrFile, "Create Error File: ");
  EXPECT_EQ(g::OpnErrFile, "Open Error File: ");
  EXPECT_EQ(g::EntLenKey, "Enter the key length");
  EXPECT_EQ(g::OverWrite, "Save file?");
  EXPECT_EQ(g::ButtonCancel, "Cancel");
  EXPECT_EQ(g::HelpFileName, "velmoren.chm");
  EXPECT_FALSE(g::UrlHome.empty());
}

TEST(MessageTable, SlotsAreFoundByKeyAndResetToTheirDefaults) {
  // Lookup takes the exact key and hands back the slot itself, whose Value is the address of the
  // named global.
  const g::TMessageSlot* s = g::FindMessageSlot("PwdNotEqu");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Value, &g::PwdNotEqu);
  // Keys are compared with letter case, so the lower-case spelling finds nothing.
  EXPECT_EQ(g::FindMessageSlot("pwdnotequ"), nullptr);
  *s->Value = "Пароли не совпадают";
  g::HelpFileName = "other.chm";
  // Writing through the slot pointer changed the global itself; ResetMessageTable restores it and
  // HelpFileName alike.
  g::ResetMessageTable();
  EXPECT_EQ(g::PwdNotEqu, "Passwords do not match");
  EXPECT_EQ(g::HelpFileName, "velmoren.chm");
}

// ResetGlobals clears the key lengths, the busy and mode flags, the crypt text and file name and
// the language list, and restores the message texts; the INI and language file names keep their
// fixed values.
TEST(Globals, ResetReturnsToTheStartState) {
  g::KeyCHRLen = 5;
  g::KeyBITLen = 8;
  g::KeyBITBytes = 1;
  g::CryptBusy = true;
  g::CryptMode = true;
  g::CryptText = "secret";
  g::CryptFileName = "/tmp/x";
  g::LangList.push_back("Russian;RUSSIAN_CHARSET");
  g::NotKey = "changed";
  g::ResetGlobals();
  EXPECT_EQ(g::KeyCHRLen, 0);
  EXPECT_EQ(g::KeyBITLen, 0);
  EXPECT_EQ(g::KeyBITBytes, 0);
  EXPECT_FALSE(g::CryptBusy);
  EXPECT_FALSE(g::CryptMode);
  EXPECT_TRUE(g::CryptText.empty());
  EXPECT_TRUE(g::CryptFileName.empty());
  EXPECT_TRUE(g::LangList.empty());
  EXPECT_EQ(g::NotKey, "Not selected file encryption key");
  EXPECT_EQ(g::IniFileName, "quorvan.ini");
  EXPECT_EQ(g::LngFileName, "velmor.lng");
}

}  // namespace
