// The language window and the interface texts, driven through the real
// windows: start-up with and without the program-folder files, choosing a
// language with OK, Save and Cancel, and the message table following.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <map>

#include "editor/core/IniFiles.h"
#include "editor/ui/vellang.h"
#include "editor/ui/velmain.h"
#include "editor/ui/velsearch.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/veltune.h"
#include "support/english_texts.h"
#include "support/velgui.h"

using namespace velgui;
namespace fs = std::filesystem;
namespace g = velglobals;

namespace {

// Shows the language window modally and runs the action while it is up.
void WhileShown(const std::function<void()>& action) {
  // The zero-delay timer runs the action inside the modal loop of the language window that trigger
  // opens. Rejecting a window the action left visible ensures that trigger returns.
  QTimer::singleShot(0, [&] {
    action();
    if (Lang->isVisible()) Lang->reject();
  });
  Velmor->ActionLang->trigger();
}

// toStdString gives UTF-8, so comparisons and failure messages use the same bytes as the expected
// literals.
std::string Text(const QString& s) { return s.toStdString(); }

// Where each target of the interface texts can be read back, independently
// of the code that writes them.
std::map<std::string, std::function<QString()>> Readers() {
  // Keys take the form "Form.Widget.Property", matching the targets in InterfaceTexts. Each reader
  // reads back through a plain Qt getter: text or toolTip for actions, title for menus and group
  // boxes, text for labels and buttons.
  std::map<std::string, std::function<QString()>> r;
  const std::pair<const char*, QAction*> actions[] = {
      {"ActionNew", Velmor->ActionNew},         {"ActionOpen", Velmor->ActionOpen},
      {"ActionSave", Velmor->ActionSave},       {"ActionSaveAs", Velmor->ActionSaveAs},
      {"ActionPrint", Velmor->ActionPrint},     {"ActionPrintSetup", Velmor->ActionPrintSetup},
      {"ActionExit", Velmor->ActionExit},       {"ActionUndo", Velmor->ActionUndo},
      {"ActionCut", Velmor->ActionCut},         {"ActionCopy", Velmor->ActionCopy},
      {"ActionPaste", Velmor->ActionPaste},     {"ActionSelectAll", Velmor->ActionSelectAll},
      {"ActionFind", Velmor->ActionFind},       {"ActionSearch", Velmor->ActionSearch},
      {"ActionReplace", Velmor->ActionReplace}, {"ActionTunes", Velmor->ActionTunes},
      {"ActionLang", Velmor->ActionLang},       {"ActionHelp", Velmor->ActionHelp},
      {"ActionInfo", Velmor->ActionInfo},
  };
  for (const auto& [name, a] : actions) {
    const std::string full = std::string("Velmor.") + name;
    // The init-capture copies the pointer because a structured binding cannot be captured by a
    // C++17 lambda. Caption reads the action's text and Hint reads its tooltip.
    r[full + ".Caption"] = [a = a] { return a->text(); };
    r[full + ".Hint"] = [a = a] { return a->toolTip(); };
  }
  const QMenu* menus[] = {Velmor->MenuItem1, Velmor->MenuItem2, Velmor->MenuItem3,
                          Velmor->MenuItem4, Velmor->MenuItem5};
  // The key numbers run from 1 while the array index runs from 0.
  for (int i = 0; i < 5; ++i)
    r["Velmor.MenuItem" + std::to_string(i + 1) + ".Caption"] = [m = menus[i]] {
      return m->title();
    };
  r["Tunes.Caption"] = [] { return Tunes->windowTitle(); };
  r["Tunes.BoxPswrd.Caption"] = [] { return Tunes->BoxPswrd->title(); };
  r["Tunes.BoxMetod.Caption"] = [] { return Tunes->BoxMetod->title(); };
  r["Tunes.BoxCHR.Caption"] = [] { return Tunes->BoxCHR->title(); };
  r["Tunes.BoxBIT.Caption"] = [] { return Tunes->BoxBIT->title(); };
  r["Tunes.Label1.Caption"] = [] { return Tunes->Label1->text(); };
  r["Tunes.Label2.Caption"] = [] { return Tunes->Label2->text(); };
  // A labelled edit's label is the label whose buddy the edit is.
  const auto label = [](QLineEdit* edit) {
    // Searching the edit's siblings for the label whose buddy it is avoids naming the label. "no
    // label" makes a missing one fail the comparison instead of crashing.
    for (QLabel* l : edit->parentWidget()->findChildren<QLabel*>())
      if (l->buddy() == edit) return l->text();
    return QStringLiteral("no label");
  };
  r["Tunes.LengthKeyCHR.EditLabel.Caption"] = [=] { return label(Tunes->LengthKeyCHR); };
  r["Tunes.LengthKeyBIT.EditLabel.Caption"] = [=] { return label(Tunes->LengthKeyBIT); };
  r["Tunes.FileKeyCHR.EditLabel.Caption"] = [=] { return label(Tunes->FileKeyCHR); };
  r["Tunes.FileKeyBIT.EditLabel.Caption"] = [=] { return label(Tunes->FileKeyBIT); };
  r["Tunes.BitBtnOK.Caption"] = [] { return Tunes->BitBtnOK->text(); };
  r["Tunes.BitBtnSave.Caption"] = [] { return Tunes->BitBtnSave->text(); };
  r["Tunes.BitBtnCancel.Caption"] = [] { return Tunes->BitBtnCancel->text(); };
  r["Lang.Caption"] = [] { return Lang->windowTitle(); };
  r["Lang.BitBtnOK.Caption"] = [] { return Lang->BitBtnOK->text(); };
  r["Lang.BitBtnSave.Caption"] = [] { return Lang->BitBtnSave->text(); };
  r["Lang.BitBtnCancel.Caption"] = [] { return Lang->BitBtnCancel->text(); };
  return r;
}

// A language file giving every entry the text "Section:Key" with a tag.
std::string TaggedFile(const std::string& tag) {
  // Entries without a section are skipped. A header is written whenever the section changes, with
  // a blank line before every header but the first. For tag "T", a "[ACTIONED]" entry with key
  // "New" becomes the line "New=T:[ACTIONED]:New".
  std::string file, section;
  for (const auto& t : vellangfile::InterfaceTexts()) {
    if (!t.Section) continue;
    if (section != t.Section) {
      file += (section.empty() ? "" : "\n") + std::string(t.Section) + "\n";
      section = t.Section;
    }
    file += std::string(t.Key) + "=" + tag + ":" + t.Section + ":" + t.Key + "\n";
  }
  return file;
}

// What the tagged file gives each widget target.
std::string TaggedText(const vellangfile::TInterfaceText& t, const std::string& tag) {
  // A button caption without a lookup copies the [BUTTON] slot of its key.
  return tag + ":" + (t.Section ? t.Section : "[BUTTON]") + ":" + t.Key;
}

}  // namespace

// The windows with a program folder of their own, laid before start-up.
class Languages : public TVelWindows {
 protected:
  // A fresh folder under Home, which ProgramDir points at once the windows exist.
  fs::path Program;
  // Subclasses fill this before calling Languages::BeforeCreate, which writes the files.
  std::map<std::string, std::string> Files;  // laid into the program folder

  // This runs before the windows are created, so the files are in place when start-up reads them.
  void BeforeCreate() override {
    Program = Home / "program";
    fs::create_directory(Program);
    for (const auto& [name, bytes] : Files) WriteFile(Program / name, bytes);
  }
  void Created(QWidget* w) override {
    // The trailing slash is kept because ProgramDir is a folder prefix.
    if (w == Velmor) g::ProgramDir = Program.string() + "/";
  }
  // The Created hook is passed again so that ProgramDir is set on the new windows. Files are not
  // rewritten, so whatever the last run stored in the folder stays.
  void Restart() {
    DestroyVelForms();
    CreateVelForms([this](QWidget* w) { Created(w); });
  }
};

// With no files, the list falls back to its single built-in Russian entry. Nothing is loaded into
// LngMemo1, and the English texts stay.
TEST_F(Languages, WithoutAnyFileTheInterfaceIsEnglish) {
  EXPECT_EQ(Lang->Items(), QStringList{"Русский"});
  EXPECT_EQ(Lang->ItemIndex(), 0);
  EXPECT_EQ(g::LangList, std::vector<std::string>{"Russian;RUSSIAN_CHARSET"});
  EXPECT_EQ(g::LangName, "Russian");
  EXPECT_EQ(g::LangCharset, "RUSSIAN_CHARSET");
  EXPECT_TRUE(Lang->LngMemo1.Lines().empty());

  const auto readers = Readers();
  for (const auto& [target, expected] : testsupport::EnglishWidgetTexts()) {
    // ASSERT stops at the first target without a reader, since readers.at would throw on it.
    ASSERT_TRUE(readers.count(target)) << target;
    EXPECT_EQ(Text(readers.at(target)()), expected) << target;
  }
  EXPECT_EQ(Tunes->windowTitle(), "Preferences");
  EXPECT_EQ(Lang->windowTitle(), "Language");
  EXPECT_EQ(Velmor->ActionSaveAs->text(), "Save As");
  EXPECT_EQ(Velmor->ActionSearch->text(), "Search again");
  for (const auto& s : g::MessageTable())
    EXPECT_EQ(*s.Value, testsupport::EnglishMessages().at(s.Key)) << s.Key;
  EXPECT_EQ(g::HelpFileName, testsupport::EnglishHelpFileName);
  // Texts the language file does not set keep their own.
  EXPECT_EQ(Velmor->ActionInternet->text(), "Internet");
  EXPECT_EQ(Tunes->CheckBox1->text(), "DES");
  EXPECT_EQ(Velmor->windowTitle(), "");
  // Start-up writes nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(Program), fs::directory_iterator()), 0);
}

class LanguagesFromFiles : public Languages {
 protected:
  void BeforeCreate() override {
    // Each list line holds the shown name, the name of the language file, and an optional
    // character set. The stored choice "tagged" differs in case from "Tagged" and is expected to
    // select item 1. German.ini sets only some entries, including an empty [TUNE] caption, and
    // Empty.ini sets none.
    Files["velmor.lng"] = "Deutsch;German;ANSI_CHARSET\nTagged;Tagged\nEmpty;Empty\n";
    Files["quorvan.ini"] = "[LANGUAGES]\nLANGUAGE=tagged\n";
    Files["Tagged.ini"] = TaggedFile("T");
    Files["German.ini"] =
        "[BUTTON]\nButtonOK=Gut\nButtonCancel=Abbrechen\nButtonSave=Sichern\n\n"
        "[LANG]\nCaption=Sprache\n\n[ACTIONED]\nMenuItem1=Datei\nSaveAs=Sichern unter\n\n"
        "[MESSAGE]\nNotMetod=Kein Verfahren gew\xE4hlt\n\n[TUNE]\nCaption=\n";
    Files["Empty.ini"] = "";
    Languages::BeforeCreate();
  }
};

TEST_F(LanguagesFromFiles, EveryTextLandsWhereItBelongs) {
  EXPECT_EQ(Lang->Items(), (QStringList{"Deutsch", "Tagged", "Empty"}));
  EXPECT_EQ(Lang->ItemIndex(), 1);
  EXPECT_EQ(g::LangName, "Tagged");
  // The "Tagged;Tagged" line names no character set.
  EXPECT_EQ(g::LangCharset, "");

  const auto readers = Readers();
  int widgets = 0;
  for (const auto& t : vellangfile::InterfaceTexts()) {
    // Widget entries are read back through the readers and Slot entries through the message table.
    // Both should hold the tagged text of their own entry.
    if (t.Kind == vellangfile::TTextKind::Widget) {
      EXPECT_EQ(Text(readers.at(t.Target)()), TaggedText(t, "T")) << t.Target;
      ++widgets;
    } else if (t.Kind == vellangfile::TTextKind::Slot) {
      EXPECT_EQ(*g::FindMessageSlot(t.Key)->Value, TaggedText(t, "T")) << t.Key;
    }
  }
  // Counts the widget entries checked, so a target dropped from the table is noticed.
  EXPECT_EQ(widgets, 55);
  EXPECT_EQ(g::HelpFileName, "T:[HELP]:MainFileHLP");
  // Menu entries and tool buttons show their actions' texts.
  EXPECT_EQ(Text(Velmor->MenuItem1->actions().front()->text()), "T:[ACTIONED]:New");
  EXPECT_EQ(Text(Velmor->ActionOpen->toolTip()), "T:[HINTED]:Open");
  // An action without a hint shows its caption, in the language applied.
  EXPECT_EQ(Text(Velmor->ActionTunes->toolTip()), "T:[ACTION]:Tunes");
}

TEST_F(LanguagesFromFiles, OkAppliesTheChoiceForThisRunOnly) {
  // Item 0 is German. The stored choice must stay untouched by OK, which the check of quorvan.ini
  // below confirms.
  WhileShown([] {
    EXPECT_EQ(Lang->ItemIndex(), 1);
    Lang->SetItemIndex(0);
    // Choosing an item does nothing by itself.
    EXPECT_EQ(g::LangName, "Tagged");
    Lang->BitBtnOK->click();
    EXPECT_FALSE(Lang->isVisible());
  });
  EXPECT_EQ(g::LangName, "German");
  EXPECT_EQ(g::LangCharset, "ANSI_CHARSET");
  EXPECT_EQ(Velmor->MenuItem1->title(), "Datei");
  EXPECT_EQ(Velmor->ActionSaveAs->text(), "Sichern unter");
  // Missing entries give the English texts, not those of the language before.
  EXPECT_EQ(Velmor->MenuItem2->title(), "Edit");
  EXPECT_EQ(Velmor->ActionOpen->toolTip(), "Open file");
  EXPECT_EQ(Lang->windowTitle(), "Sprache");
  // German.ini sets the [TUNE] caption to an empty value, and that empty value is used rather than
  // the English default.
  EXPECT_EQ(Tunes->windowTitle(), "");
  for (QPushButton* ok : {Tunes->BitBtnOK, Lang->BitBtnOK}) EXPECT_EQ(ok->text(), "Gut");
  EXPECT_EQ(Tunes->BitBtnSave->text(), "Sichern");
  EXPECT_EQ(Lang->BitBtnCancel->text(), "Abbrechen");
  // An 8-bit text in the character set of its entry.
  EXPECT_EQ(g::NotMetod, "Kein Verfahren gewählt");
  // German.ini has no entry for this message, so the English default applies.
  EXPECT_EQ(g::UnableFile, "Unable to open the in file: ");
  EXPECT_EQ(ReadFile(Program / "quorvan.ini"), "[LANGUAGES]\nLANGUAGE=tagged\n");

  // The next start uses the stored choice.
  Restart();
  // quorvan.ini still names "tagged", so the restart returns to item 1.
  EXPECT_EQ(Lang->ItemIndex(), 1);
  EXPECT_EQ(Text(Velmor->MenuItem1->title()), "T:[ACTIONED]:MenuItem1");
}

TEST_F(LanguagesFromFiles, SaveStoresTheChoiceAndTheNextStartUsesIt) {
  WhileShown([] {
    Lang->SetItemIndex(0);
    Lang->BitBtnSave->click();
  });
  EXPECT_FALSE(Lang->isVisible());
  EXPECT_EQ(Velmor->MenuItem1->title(), "Datei");
  // The stored value is the file name from the list, "German", not the shown name "Deutsch".
  EXPECT_EQ(TIniFile((Program / "quorvan.ini").string()).ReadString("LANGUAGES", "LANGUAGE", "?"),
            "German");

  Restart();
  EXPECT_EQ(Lang->ItemIndex(), 0);
  EXPECT_EQ(Velmor->MenuItem1->title(), "Datei");
  EXPECT_EQ(g::NotMetod, "Kein Verfahren gewählt");
}

// Cancel restores item 1, which was selected when the window opened, and applies nothing.
TEST_F(LanguagesFromFiles, CancelRestoresTheSelectionAndChangesNoText) {
  WhileShown([] {
    Lang->SetItemIndex(2);
    Lang->BitBtnCancel->click();
  });
  EXPECT_EQ(Lang->ItemIndex(), 1);
  EXPECT_EQ(g::LangName, "Tagged");
  EXPECT_EQ(Text(Velmor->MenuItem1->title()), "T:[ACTIONED]:MenuItem1");

  // Closing through the frame runs no handler: the selection stays moved,
  // and the next showing remembers it.
  WhileShown([] {
    Lang->SetItemIndex(0);
    Lang->close();
  });
  EXPECT_EQ(Lang->ItemIndex(), 0);
  EXPECT_EQ(g::LangName, "Tagged");
  // This showing starts at item 0, so Cancel returns to it. LangName then reads "German", while
  // the menu keeps its tagged text.
  WhileShown([] {
    Lang->SetItemIndex(2);
    Lang->BitBtnCancel->click();
  });
  EXPECT_EQ(Lang->ItemIndex(), 0);
  EXPECT_EQ(g::LangName, "German");
  EXPECT_EQ(Text(Velmor->MenuItem1->title()), "T:[ACTIONED]:MenuItem1");
}

TEST_F(LanguagesFromFiles, TheMessageTableFollowsTheLanguage) {
  // With all 15 method boxes cleared, CheckTunes fails and shows the NotMetod message.
  // Dialogs.Messages collects those texts, one for each language chosen.
  for (int s = 1; s <= 15; ++s) Tunes->PassBox(s)->setChecked(false);
  const auto choose = [](int item) {
    WhileShown([item] {
      Lang->SetItemIndex(item);
      Lang->BitBtnOK->click();
    });
  };
  choose(0);
  EXPECT_FALSE(Velmor->CheckTunes());
  choose(1);
  EXPECT_FALSE(Velmor->CheckTunes());
  choose(2);  // a file without the entry: the English default again
  EXPECT_FALSE(Velmor->CheckTunes());
  EXPECT_EQ(Dialogs.Messages,
            (std::vector<std::string>{"Kein Verfahren gewählt", "T:[MESSAGE]:NotMetod",
                                      "Not selected method(s) encryption"}));
}

TEST_F(LanguagesFromFiles, ASaveThatCannotWriteLeavesTheWindowOpen) {
  // Replacing the settings file with a folder makes writing the choice fail.
  fs::remove(Program / "quorvan.ini");
  fs::create_directory(Program / "quorvan.ini");
  bool stillShown = false;
  WhileShown([&] {
    Lang->SetItemIndex(0);
    Lang->BitBtnSave->click();
    stillShown = Lang->isVisible();
  });
  EXPECT_TRUE(stillShown);
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_NE(Dialogs.Errors[0].find("quorvan.ini"), std::string::npos);
  EXPECT_EQ(Velmor->MenuItem1->title(), "Datei");  // applied all the same
}

// The language file's name comes from the list; it must not lead out of the program folder.
class LanguageOutsideTheFolder : public Languages {
 protected:
  void BeforeCreate() override {
    // Evil.ini sits in Home, the parent of the program folder. The list entry and the stored
    // choice both reach it through "..".
    WriteFile(Home / "Evil.ini", "[ACTIONED]\nMenuItem1=Taken from outside\n");
    Files["velmor.lng"] = "Evil;../Evil\n";
    Files["quorvan.ini"] = "[LANGUAGES]\nLANGUAGE=../evil\n";
    Languages::BeforeCreate();
  }
};

TEST_F(LanguageOutsideTheFolder, IsNotRead) {
  EXPECT_EQ(Lang->ItemIndex(), 0);
  // The name from the list is kept, but nothing is loaded: the memo stays empty and the menu stays
  // English.
  EXPECT_EQ(g::LangName, "../Evil");
  EXPECT_TRUE(Lang->LngMemo1.Lines().empty());
  EXPECT_EQ(Velmor->MenuItem1->title(), "File");
}

// An empty list, and a language file that is a folder.
class LanguageListEmpty : public Languages {
 protected:
  void BeforeCreate() override {
    // An empty list makes start-up fall back to the built-in entry.
    Files["velmor.lng"] = "";
    Languages::BeforeCreate();
    // This must follow Languages::BeforeCreate, which creates Program. A folder named Russian.ini
    // gives the built-in entry a language file that cannot be read as one.
    fs::create_directory(Program / "Russian.ini");
  }
};

TEST_F(LanguageListEmpty, FallsBackToTheBuiltInEntry) {
  EXPECT_EQ(Lang->Items(), QStringList{"Русский"});
  EXPECT_EQ(g::LangList, std::vector<std::string>{"Russian;RUSSIAN_CHARSET"});
  EXPECT_EQ(Velmor->MenuItem1->title(), "File");
  WhileShown([] { Lang->BitBtnOK->click(); });
  EXPECT_EQ(g::LangName, "Russian");
}

// The files that come with the program, laid beside it.
class ShippedLanguages : public Languages {
 protected:
  void BeforeCreate() override {
    // Takes every file from the data folder beside this test folder. Because it runs before the
    // base writes Files, those files land in the program folder.
    const fs::path data = fs::path(__FILE__).parent_path().parent_path() / "data";
    for (const auto& f : fs::directory_iterator(data))
      Files[f.path().filename().string()] = ReadFile(f.path());
    Languages::BeforeCreate();
  }
};

TEST_F(ShippedLanguages, RussianByDefaultAndEnglishOnChoice) {
  EXPECT_EQ(Lang->Items(), (QStringList{"English", "Русский"}));
  EXPECT_EQ(Lang->ItemIndex(), 1);
  // The shipped files start in Russian; item 1 is selected.
  EXPECT_EQ(Velmor->MenuItem1->title(), "Файл");
  EXPECT_EQ(Tunes->windowTitle(), "Настройки");
  EXPECT_EQ(Lang->BitBtnCancel->text(), "Отмена");
  EXPECT_EQ(g::CrtErrFile, "Ошибка создания файла:\u00A0");

  WhileShown([] {
    Lang->SetItemIndex(0);
    Lang->BitBtnOK->click();
  });
  EXPECT_EQ(Velmor->MenuItem1->title(), "File");
  EXPECT_EQ(Velmor->ActionSaveAs->text(), "Save As");
  EXPECT_EQ(Lang->BitBtnCancel->text(), "Cancel");
  EXPECT_EQ(g::CrtErrFile, "Create Error File:\u00A0");
}

// Qt's own texts and the find and replace dialogs follow the language too.
TEST_F(ShippedLanguages, QtsOwnTextsAndTheSearchDialogsSpeakTheLanguage) {
  // A fresh box is built on each call so that it shows the standard Cancel text in force at that
  // moment. Removing '&' strips the mnemonic marker.
  const auto cancelOfABox = [] {
    QMessageBox box(QMessageBox::Question, "", "",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text().remove('&');
  };
  // The replace dialog holds every control, so it is read for all texts. The find dialog gives
  // only its title.
  const auto search = [] {
    TVelFindDialog* r = Velmor->ReplaceDialog1;
    return QStringList{Velmor->FindDialog1->windowTitle(),
                       r->windowTitle(),
                       r->FindLabel->text(),
                       r->ReplaceLabel->text(),
                       r->MatchCaseBox->text(),
                       r->DirectionBox->title(),
                       r->UpButton->text(),
                       r->DownButton->text(),
                       r->FindButton->text(),
                       r->ReplaceButton->text(),
                       r->ReplaceAllButton->text(),
                       r->CancelButton->text()};
  };
  EXPECT_EQ(cancelOfABox(), "Отмена");
  EXPECT_EQ(search(), (QStringList{"Найти", "Заменить", "Найти:", "Заменить на:",
                                   "С учётом регистра", "Направление", "Вверх", "Вниз",
                                   "Найти далее", "Заменить", "Заменить все", "Отмена"}));
  EXPECT_EQ(veltexts::TextLoading, "Загрузка текста...");

  WhileShown([] {
    Lang->SetItemIndex(0);
    Lang->BitBtnOK->click();
  });
  EXPECT_EQ(cancelOfABox(), "Cancel");
  EXPECT_EQ(search(), (QStringList{"Find", "Replace", "Find what:", "Replace with:", "Match case",
                                   "Direction", "Up", "Down", "Find Next", "Replace", "Replace All",
                                   "Cancel"}));
  EXPECT_EQ(veltexts::BitLenKey,
            "The length of a BIT key must be a multiple of 8, from 8 to 32760");
}

// Both shipped files hold every text of the windows, and each lookup finds
// its own line (no key of a section ends with another one of it).
TEST_F(ShippedLanguages, EveryWindowTextHasItsOwnLineInBothFiles) {
  for (const char* file : {"English.ini", "Russian.ini"}) {
    // Loads the file through the window, then compares each table entry with its raw line in the
    // file.
    Lang->LoadLanguage((Program / file).string());
    const std::string bytes = ReadFile(Program / file);
    for (const veltexts::TUiText& t : veltexts::Table()) {
      // The leading newline stops a key from matching the end of a longer key. The search starts
      // at the section header, and the value runs to the end of the line.
      const std::string line = "\n" + std::string(t.Key) + "=";
      const std::size_t section = bytes.find(t.Section);
      ASSERT_NE(section, std::string::npos) << file << " " << t.Section;
      const std::size_t at = bytes.find(line, section);
      ASSERT_NE(at, std::string::npos) << file << " " << t.Key;
      const std::size_t from = at + line.size();
      const std::string value = bytes.substr(from, bytes.find('\n', from) - from);
      EXPECT_EQ(t.Value->toStdString(), value) << file << " " << t.Key;
    }
    // The display-free code's texts, from the same section.
    const std::size_t messages = bytes.find("[MESSAGE]");
    ASSERT_NE(messages, std::string::npos);
    for (const g::TNoteText& t : g::NoteTexts()) {
      const std::string line = "\n" + std::string(t.Key) + "=";
      const std::size_t at = bytes.find(line, messages);
      ASSERT_NE(at, std::string::npos) << file << " " << t.Key;
      const std::size_t from = at + line.size();
      EXPECT_EQ(*t.Value, bytes.substr(from, bytes.find('\n', from) - from))
          << file << " " << t.Key;
      if (std::string(file) == "English.ini") {
        EXPECT_EQ(*t.Value, t.Default) << t.Key;
      }
    }
  }
}

// Language names match regardless of case, a two-letter code is also accepted, and any stem not
// recognised gives QLocale::C.
TEST(LangLocale, TheStemNamesTheLocale) {
  const std::pair<const char*, QLocale::Language> cases[] = {
      {"Russian", QLocale::Russian},
      {"RUSSIAN", QLocale::Russian},
      {"English", QLocale::English},
      {"German", QLocale::German},
      {"ru", QLocale::Russian},
      {"Klingonish", QLocale::C},
      {"", QLocale::C},
  };
  for (const auto& [stem, language] : cases)
    EXPECT_EQ(LangLocale(stem).language(), language) << stem;
}
