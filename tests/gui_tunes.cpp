// The settings window: pass flags from and to the per-user settings file,
// the enabling rules, Cancel, and the key groups with their length filter.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "editor/core/IniFiles.h"
#include "editor/core/velkeys.h"
#include "editor/ui/velmain.h"
#include "editor/ui/veltune.h"
#include "support/velgui.h"

using namespace velgui;
namespace fs = std::filesystem;

namespace {

// Fifteen characters, one per pass box in PassBox order, '1' when ticked; the defaults read
// 100000000000000, and position 14 is the CHR box, 15 the BIT box.
std::string Ticked() {
  std::string out;
  for (int s = 1; s <= 15; ++s) out += Tunes->PassBox(s)->isChecked() ? '1' : '0';
  return out;
}

// Three characters for the password, CHR and BIT groups in that order, '1' when enabled.
std::string Enabled() {
  std::string out;
  for (QGroupBox* g : {Tunes->BoxPswrd, Tunes->BoxCHR, Tunes->BoxBIT})
    out += g->isEnabled() ? '1' : '0';
  return out;
}

// Shows the window modally and runs the action while it is up.
void WhileShown(const std::function<void()>& action) {
  // The zero-delay call runs once the window's modal loop is up; if the action left the window
  // open, OK closes it so that trigger can return.
  QTimer::singleShot(0, [&] {
    action();
    if (Tunes->isVisible()) Tunes->BitBtnOK->click();
  });
  Velmor->ActionTunes->trigger();
}

}  // namespace

class Settings : public TVelWindows {};

TEST_F(Settings, DefaultsWithoutAFile) {
  // With no settings file only the first pass is ticked and only the password group enabled, and
  // reading the defaults writes no file.
  EXPECT_EQ(Ticked(), "100000000000000");
  EXPECT_EQ(Enabled(), "100");
  EXPECT_FALSE(fs::exists(UserDir() / "quorvan.ini"));
  const char* captions[] = {"DES",     "Blowfish", "IDEA",    "Misty1", "Rijndael",
                            "Twofish", "Cast128",  "Cast256", "RC2",    "RC5",
                            "RC6",     "GOST",     "TEA",     "CHR",    "BIT"};
  for (int s = 1; s <= 15; ++s) EXPECT_EQ(Tunes->PassBox(s)->text(), captions[s - 1]);
  EXPECT_EQ(Tunes->Password1->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Tunes->Password2->echoMode(), QLineEdit::Password);
  // Every typed character shows as an asterisk, whatever the style's own mask.
  Tunes->Password1->setText(QString::fromUtf8("pa\xC3\xBF s"));
  // One asterisk per character, not per byte: the six-byte text shows five.
  EXPECT_EQ(Tunes->Password1->displayText(), "*****");
  Tunes->Password2->setText("x");
  EXPECT_EQ(Tunes->Password2->displayText(), "*");
  EXPECT_EQ(Tunes->LengthKeyCHR->text(), "2048");
  EXPECT_EQ(Tunes->LengthKeyBIT->text(), "128");
  EXPECT_EQ(Tunes->BitBtnOK->text(), "OK");
  EXPECT_EQ(Tunes->BitBtnSave->text(), "Save");
  EXPECT_EQ(Tunes->BitBtnCancel->text(), "Cancel");
}

class SettingsFromFile : public TVelWindows {
 protected:
  void BeforeCreate() override {
    // The file is in place before the windows are built, so they read it; its values test how each
    // flag is parsed.
    fs::create_directory(UserDir());
    WriteFile(UserDir() / "quorvan.ini",
              "[OTHER]\ndCHECKBOX2=1\n\n[METOD]\ndCHECKBOX1=0\nbCHECKBOX2=1\n"
              "dCHECKBOX3=true\ndCHECKBOX4=yes\ndCHECKBOX5=1abc\ndCHECKBOX6=\n");
  }
};

TEST_F(SettingsFromFile, FlagsByTheirFirstCharacter) {
  // Blowfish stands in another section; "true" and "yes" are false; "1abc" is true;
  // an empty value keeps the default.
  EXPECT_EQ(Ticked(), "000010000000001");
  EXPECT_EQ(Enabled(), "101");

  // Only the BIT pass and a disabled password group.
  Tunes->CheckBox5->setChecked(false);
  // With Rijndael gone no cipher box is ticked, so the password group goes off too.
  EXPECT_EQ(Enabled(), "001");
}

TEST_F(Settings, EnablingFollowsEveryBox) {
  // Each group follows its own boxes: the CHR group follows its tick, the password group the
  // cipher boxes, and the BIT group btCheckBox2; text typed while the password group is off is
  // still there once it comes back on.
  Tunes->CheckBox1->setChecked(false);
  Tunes->btCheckBox1->setChecked(true);
  EXPECT_EQ(Enabled(), "010");
  Tunes->Password1->setText("kept");
  Tunes->CheckBox13->setChecked(true);
  EXPECT_EQ(Enabled(), "110");
  EXPECT_EQ(Tunes->Password1->text(), "kept");
  Tunes->btCheckBox2->click();
  EXPECT_EQ(Enabled(), "111");
}

TEST_F(Settings, CancelRestoresBoxesAndEnablingButNotThePassword) {
  WhileShown([] {
    Tunes->CheckBox1->click();
    Tunes->CheckBox9->click();
    Tunes->btCheckBox1->click();
    Tunes->Password1->setText("typed");
    // Box 1 is off, RC2 (box 9) on, and CHR (position 14) on.
    EXPECT_EQ(Ticked(), "000000001000010");
    // A message box closing in between does not move what Cancel restores.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(Tunes, &activate);
    Tunes->BitBtnCancel->click();
  });
  // Cancel brings back the ticks and groups from when the window opened; the typed password is not
  // rolled back, and nothing is written.
  EXPECT_EQ(Ticked(), "100000000000000");
  EXPECT_EQ(Enabled(), "100");
  EXPECT_EQ(Tunes->Password1->text(), "typed");
  EXPECT_FALSE(fs::exists(UserDir() / "quorvan.ini"));
}

TEST_F(Settings, EscapeCancelsAndTheCloseButtonKeepsLikeOk) {
  // Escape acts as Cancel and undoes both clicks; closing the window keeps them as OK does,
  // leaving only BIT ticked, so the ticks read 000000000000001 and the groups 001.
  const struct {
    std::function<void()> closeIt;
    const char* ticked;
    const char* enabled;
  } cases[] = {
      {[] { Press(Tunes, Qt::Key_Escape); }, "100000000000000", "100"},
      {[] { Tunes->close(); }, "000000000000001", "001"},
  };
  for (const auto& c : cases) {
    Tunes->CheckBox1->setChecked(true);
    Tunes->btCheckBox2->setChecked(false);
    WhileShown([&] {
      Tunes->CheckBox1->click();
      Tunes->btCheckBox2->click();
      EXPECT_EQ(Enabled(), "001");
      c.closeIt();
      // Either way the window is gone before the action returns, so WhileShown does not press OK.
      EXPECT_FALSE(Tunes->isVisible());
    });
    EXPECT_EQ(Ticked(), c.ticked);
    EXPECT_EQ(Enabled(), c.enabled);
  }
  EXPECT_FALSE(fs::exists(UserDir() / "quorvan.ini"));
}

TEST_F(Settings, OkKeepsTheChangeAndSaveWritesTheFifteenFlags) {
  // OK keeps the tick in memory only; the file appears only on Save.
  WhileShown([] { Tunes->CheckBox2->click(); });
  EXPECT_EQ(Ticked(), "110000000000000");
  EXPECT_FALSE(fs::exists(UserDir() / "quorvan.ini"));

  WhileShown([] {
    Tunes->CheckBox12->click();
    Tunes->btCheckBox2->click();
    Tunes->BitBtnSave->click();
  });
  EXPECT_FALSE(Tunes->isVisible());
  const TIniFile ini((UserDir() / "quorvan.ini").string());
  // Thirteen d-keys for the cipher boxes, then the b-keys for CHR and BIT, all in METOD; '?' would
  // mark a key that was not written.
  const char* keys[] = {"dCHECKBOX1",  "dCHECKBOX2",  "dCHECKBOX3",  "dCHECKBOX4", "dCHECKBOX5",
                        "dCHECKBOX6",  "dCHECKBOX7",  "dCHECKBOX8",  "dCHECKBOX9", "dCHECKBOX10",
                        "dCHECKBOX11", "dCHECKBOX12", "dCHECKBOX13", "bCHECKBOX1", "bCHECKBOX2"};
  std::string stored;
  for (const char* k : keys) stored += ini.ReadString("METOD", k, "?");
  // Boxes 1 and 2 come from the first run, GOST (12) and BIT (15) from the second.
  EXPECT_EQ(stored, "110000000001001");

  // A restart reads them back.
  DestroyVelForms();
  CreateVelForms();
  EXPECT_EQ(Ticked(), "110000000001001");
}

TEST_F(Settings, SaveThatCannotWriteShowsTheErrorAndStaysOpen) {
  // A plain file where the user folder should be makes the write fail.
  fs::remove_all(UserDir());
  WriteFile(UserDir(), "a file where the folder should be");
  bool stillOpen = false;
  WhileShown([&] {
    Tunes->CheckBox3->click();
    Tunes->BitBtnSave->click();
    stillOpen = Tunes->isVisible();
  });
  // Save leaves the window open after one error; WhileShown's OK then closes it, which is why box
  // 3 stays ticked.
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Ticked(), "101000000000000");
}

class KeyGroups : public TVelWindows {
 protected:
  // Both key groups are ticked on so their fields and buttons take input, and focus starts in the
  // CHR length field.
  void SetUp() override {
    TVelWindows::SetUp();
    Tunes->btCheckBox1->setChecked(true);
    Tunes->btCheckBox2->setChecked(true);
    Tunes->LengthKeyCHR->setFocus();
  }
};

TEST_F(KeyGroups, LengthFieldFiltersTypedCharactersAndKeepsEditingKeys) {
  QLineEdit* field = Tunes->LengthKeyCHR;
  struct TCase {
    const char* Start;
    const char* Typed;
    const char* Result;
  };
  // A digit that would take the value past 32767 sets the field to 32767: 3276 then 8 would be
  // 32768, so it reads 32767, while 3276 then 4 stays 32764; letters, a space and a minus are
  // dropped, even into an empty field.
  const TCase cases[] = {
      {"3276", "8", "32767"}, {"3276", "4", "32764"}, {"2048", "a", "2048"},
      {"2048", " ", "2048"},  {"2048", "-", "2048"},  {"", "x", ""},
      {"", "7", "7"},         {"99999", "", "99999"}, {"327", "67", "32767"},
  };
  for (const TCase& c : cases) {
    field->setText(c.Start);
    if (std::string(c.Start) == "99999")  // a text set by the program stays
      continue;
    field->end(false);
    Type(field, c.Typed);
    EXPECT_EQ(field->text().toStdString(), c.Result) << c.Start << " + " << c.Typed;
  }
  field->setText("2048");
  field->end(false);
  // Editing keys pass the filter: Backspace turns 2048 into 204, Home then Delete gives 04, and a
  // 1 typed after the 0 gives 014 with its leading zero kept.
  Press(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "204");
  Press(field, Qt::Key_Home);
  Press(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), "04");
  Press(field, Qt::Key_Right);
  Type(field, "1");
  EXPECT_EQ(field->text(), "014");
  field->selectAll();
  Press(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The limit applies to the text the field would hold after the keystroke:
// the digit replaces a selection or goes in at the caret.
TEST_F(KeyGroups, ATypedDigitIsJudgedWhereItLands) {
  QLineEdit* field = Tunes->LengthKeyCHR;
  struct TCase {
    const char* Start;
    int From, To;  // the selection, or the caret when equal
    const char* Typed;
    const char* Result;
  };
  // A selection is replaced: 4000 wholly selected then 9 gives 9, and 1000 with 000 selected then
  // 5 gives 15; at a caret the digit goes in, so 3000 with the caret after the 3 would be 39000
  // and reads 32767.
  const TCase cases[] = {
      {"4000", 0, 4, "9", "9"},      {"10000", 0, 5, "9", "9"},     {"32767", 0, 5, "1", "1"},
      {"1000", 1, 4, "5", "15"},     {"2048", 0, 1, "3", "3048"},   {"3000", 1, 1, "9", "32767"},
      {"4000", 0, 0, "9", "32767"},  {"3276", 4, 4, "8", "32767"},  {"3276", 4, 4, "4", "32764"},
      {"32767", 4, 5, "0", "32760"}, {"32767", 2, 3, "9", "32767"}, {"1234", 2, 2, "x", "1234"},
  };
  for (const TCase& c : cases) {
    field->setText(c.Start);
    if (c.From == c.To)
      field->setCursorPosition(c.From);
    else
      field->setSelection(c.From, c.To - c.From);
    Type(field, c.Typed);
    EXPECT_EQ(field->text().toStdString(), c.Result)
        << c.Start << " [" << c.From << "," << c.To << ") + " << c.Typed;
  }
}

TEST_F(KeyGroups, ABitLengthOffTheByteIsToldTheRule) {
  namespace g = velglobals;
  // None of 12, 1, 32767 and 4095 is a multiple of 8, and 32767 is also past 32760; each is
  // refused before a save dialog is offered, and no key is set.
  for (const char* text : {"12", "1", "32767", "4095"}) {
    Tunes->LengthKeyBIT->setText(text);
    Tunes->CreateKeyBIT->click();
    ASSERT_FALSE(Dialogs.Messages.empty()) << text;
    EXPECT_EQ(Dialogs.Messages.back(),
              "The length of a BIT key must be a multiple of 8, from 8 to 32760")
        << text;
    EXPECT_TRUE(Dialogs.SaveProposed.empty()) << text;
    EXPECT_EQ(g::KeyBITLen, 0);
  }
  // No length at all is still asked for as before.
  for (const char* text : {"", "0"}) {
    Tunes->LengthKeyBIT->setText(text);
    Tunes->CreateKeyBIT->click();
    EXPECT_EQ(Dialogs.Messages.back(), "Enter the key length") << text;
  }
  Tunes->LengthKeyBIT->setText("16");
  Dialogs.SaveNames = {(Home / "bit16.key").string()};
  Tunes->CreateKeyBIT->click();
  EXPECT_EQ(g::KeyBITLen, 16);
  // Four rule messages and two length prompts make six; the valid 16-bit key adds none.
  EXPECT_EQ(Dialogs.Messages.size(), 6u);
}

TEST_F(KeyGroups, CreatingWritesTheKeyAndRefusesAMissingLength) {
  namespace g = velglobals;
  // An empty or zero length is asked for again, no save dialog is offered and no CHR key is set.
  for (const char* text : {"", "0"}) {
    Tunes->LengthKeyCHR->setText(text);
    Tunes->CreateKeyCHR->click();
    EXPECT_EQ(Dialogs.Messages.back(), "Enter the key length");
    EXPECT_TRUE(Dialogs.SaveProposed.empty());
    EXPECT_EQ(g::KeyCHRLen, 0);
  }
  EXPECT_TRUE(Dialogs.Errors.empty());

  const fs::path chr = Home / "one.key";
  Tunes->LengthKeyCHR->setText("1");
  Dialogs.SaveNames = {chr.string()};
  Tunes->CreateKeyCHR->click();
  // A length of 1 writes one two-byte entry, both bytes zero.
  EXPECT_EQ(ReadFile(chr), std::string(2, '\0'));
  EXPECT_EQ(g::KeyCHRLen, 1);

  const fs::path bit = Home / "bit.key";
  Tunes->LengthKeyBIT->setText("64");
  Dialogs.SaveNames = {bit.string()};
  Tunes->CreateKeyBIT->click();
  const std::string file = ReadFile(bit);
  ASSERT_EQ(file.size(), 128u);
  std::vector<bool> seen(64);
  // Each two-byte entry is read low byte first; every value is below 64 and none repeats, so the
  // file holds each of 0..63 exactly once.
  for (std::size_t k = 0; k < 64; ++k) {
    const unsigned v =
        static_cast<unsigned char>(file[2 * k]) | static_cast<unsigned char>(file[2 * k + 1]) << 8;
    ASSERT_LT(v, 64u);
    EXPECT_FALSE(seen[v]);
    seen[v] = true;
  }
  EXPECT_EQ(g::KeyBITLen, 64);
  EXPECT_EQ(g::KeyBITBytes, 8);
  EXPECT_EQ(g::KeyCHRLen, 1);  // the other kind untouched
  EXPECT_EQ(Tunes->FileKeyBIT->text().toStdString(), bit.string());

  // A zero length leaves the present key.
  Tunes->LengthKeyBIT->setText("0");
  Tunes->CreateKeyBIT->click();
  EXPECT_EQ(g::KeyBITLen, 64);

  // A key file that cannot be created: named in the message, and the key in
  // use and the file field stay as they were, for no file holds the new key.
  const std::vector<std::uint16_t> inUse(g::KeyBITPerm.begin(), g::KeyBITPerm.begin() + 64);
  const fs::path bad = Home / "no-folder" / "k.key";
  Tunes->LengthKeyBIT->setText("128");
  Dialogs.SaveNames = {bad.string()};
  Tunes->CreateKeyBIT->click();
  // rfind with start 0 returns 0 only when the message begins with the prefix.
  EXPECT_EQ(Dialogs.Messages.back().rfind("Create Error File: " + bad.string(), 0), 0u);
  EXPECT_EQ(g::KeyBITLen, 64);
  EXPECT_EQ(g::KeyBITBytes, 8);
  EXPECT_EQ(std::vector<std::uint16_t>(g::KeyBITPerm.begin(), g::KeyBITPerm.begin() + 64), inUse);
  EXPECT_EQ(Tunes->FileKeyBIT->text().toStdString(), bit.string());
  EXPECT_FALSE(fs::exists(bad));

  // A cancelled dialog leaves no key, and the field names no file.
  Dialogs.SaveNames = {std::nullopt};
  Tunes->CreateKeyBIT->click();
  // The cancel empties the key, unlike the failed create above.
  EXPECT_EQ(g::KeyBITLen, 0);
  EXPECT_EQ(Tunes->FileKeyBIT->text(), "");
  EXPECT_EQ(ReadFile(bit).size(), 128u);  // the file itself is not touched
}

TEST_F(KeyGroups, LoadingSetsTheKeyAndTheLengthField) {
  namespace g = velglobals;
  std::string key;
  // 2048 entries from 2047 down to 0, each low byte first, so the first entry read is 2047.
  for (unsigned k = 0; k < 2048; ++k) {
    const unsigned v = 2047 - k;
    key += static_cast<char>(v & 0xFF);
    key += static_cast<char>(v >> 8);
  }
  const fs::path file = Home / "rev.key";
  WriteFile(file, key);
  Dialogs.OpenNames = {file.string()};
  Tunes->OpenFileKeyCHR->click();
  EXPECT_EQ(g::KeyCHRLen, 2048);
  EXPECT_EQ(g::KeyCHRPerm[0], 2047);
  EXPECT_EQ(Tunes->LengthKeyCHR->text(), "2048");
  EXPECT_EQ(Tunes->FileKeyCHR->text().toStdString(), file.string());
  EXPECT_EQ(g::KeyBITLen, 0);

  // As a BIT key the same file means 2048 bits, 256 bytes a block.
  Dialogs.OpenNames = {file.string()};
  Tunes->OpenFileKeyBIT->click();
  EXPECT_EQ(g::KeyBITLen, 2048);
  EXPECT_EQ(g::KeyBITBytes, 256);
  EXPECT_EQ(Tunes->LengthKeyBIT->text(), "2048");

  // Cancel changes nothing; a missing file is named and the key stays.
  Dialogs.OpenNames = {std::nullopt, (Home / "absent.key").string()};
  Tunes->OpenFileKeyCHR->click();
  Tunes->OpenFileKeyCHR->click();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].rfind("Open Error File: " + (Home / "absent.key").string(), 0), 0u);
  EXPECT_EQ(g::KeyCHRLen, 2048);
}
