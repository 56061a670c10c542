// Saving never loses, exposes or misreports the document: a text that did
// not open as text is not enciphered over its file without a question, the
// save that comes before an open says why, the deciphered bytes are wiped
// once the memo has them, and a page that no browser can show is reported.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <functional>

#include "editor/core/velcryptjob.h"
#include "editor/core/velkeys.h"
#include "editor/core/velutils.h"
#include "editor/ui/velcryp.h"
#include "editor/ui/velinfo.h"
#include "editor/ui/velmain.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/veltune.h"
#include "support/fakebrowser.h"
#include "support/velgui.h"

using namespace velgui;
using namespace std::string_literals;
namespace fs = std::filesystem;
using TAnswer = TVelDialogs::TAnswer;

namespace {

// DES alone, keyed with this password in both fields.
void UsePassword(const char* password) {
  for (int s = 1; s <= 15; ++s) Tunes->PassBox(s)->setChecked(s == psDES);
  Tunes->Password1->setText(QString::fromUtf8(password));
  Tunes->Password2->setText(QString::fromUtf8(password));
}

void Edit(const QString& text) {
  Velmor->RichMemo1->setFocus();
  Type(Velmor->RichMemo1, text);
}

bool Modified() { return Velmor->RichMemo1->document()->isModified(); }

const std::string Document =
    "Minutes of the meeting, kept enciphered.\n"
    "Present: all. Agreed: the budget stands as drafted.\n";

// Answers the message boxes as they come up, one handler each, in order.
class TBoxes {
 public:
  explicit TBoxes(std::vector<std::function<void(QMessageBox*)>> handlers)
      : FHandlers(std::move(handlers)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(5);
  }
  std::size_t Seen() const { return FNext; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == FLast || !box->isVisible() || FNext >= FHandlers.size()) return;
    FLast = box;
    FHandlers[FNext++](box);
  }

  std::vector<std::function<void(QMessageBox*)>> FHandlers;
  std::size_t FNext = 0;
  QPointer<QMessageBox> FLast;
  QTimer FTimer;
};

}  // namespace

// The document saved under the right password, then opened under a wrong
// one: the memo holds bytes that are no UTF-8 and the caption names the file.
class GarbledOpen : public TVelWindows {
 protected:
  fs::path File;
  std::string Stored;  // the file's bytes as the right password left them

  void SetUp() override {
    TVelWindows::SetUp();
    File = Home / "minutes.qv";
    UsePassword("right password");
    Velmor->RichMemo1->SetBytes(Document);
    Dialogs.SaveNames = {File.string()};
    Velmor->ActionSaveAs->trigger();
    Stored = ReadFile(File);
    ASSERT_EQ(Stored.size(), Document.size());

    UsePassword("wrong password");
    Dialogs.OpenNames = {File.string()};
    Velmor->ActionOpen->trigger();
    ASSERT_EQ(Velmor->Caption(), File.string());
    ASSERT_NE(Velmor->RichMemo1->Bytes(), Document);
    ASSERT_TRUE(Velmor->RichMemo1->LoadedNotUtf8());
    Edit("x");  // one keystroke
    ASSERT_TRUE(Modified());
  }

  std::string ExpectedWarning() const {
    return "The text opened from " + File.string() +
           " is not valid UTF-8: the password, the keys or the ticked passes may have been "
           "wrong. Saving it would encipher this garbled text over the file, and the document "
           "in the file would be lost. Save over " +
           File.string() + " all the same?";
  }
};

TEST_F(GarbledOpen, SaveAsksWithNoAsTheDefaultAndNoWritesNothing) {
  Dialogs.Answers = {TAnswer::No};
  Velmor->ActionSave->trigger();
  EXPECT_EQ(Dialogs.Warnings, std::vector<std::string>{ExpectedWarning()});
  EXPECT_EQ(Dialogs.WarningDefaults, std::vector<TAnswer>{TAnswer::No});
  EXPECT_EQ(ReadFile(File), Stored);
  EXPECT_TRUE(Modified());
  EXPECT_EQ(Velmor->Caption(), File.string());

  // Asked again while the answer is No.
  Dialogs.Answers = {TAnswer::No};
  Velmor->ActionSave->trigger();
  EXPECT_EQ(Dialogs.Warnings.size(), 2u);
  EXPECT_EQ(ReadFile(File), Stored);

  // Yes saves, and the question is not asked again for this file.
  Dialogs.Answers = {TAnswer::Yes};
  Velmor->ActionSave->trigger();
  EXPECT_EQ(Dialogs.Warnings.size(), 3u);
  EXPECT_NE(ReadFile(File), Stored);
  EXPECT_EQ(fs::file_size(File), Document.size() + 1);
  EXPECT_FALSE(Modified());

  Edit("y");
  Velmor->ActionSave->trigger();
  EXPECT_EQ(Dialogs.Warnings.size(), 3u);
  EXPECT_EQ(fs::file_size(File), Document.size() + 2);
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(GarbledOpen, TheClosePromptsSaveAsksAndNoKeepsTheWindowOpen) {
  Velmor->show();
  Dialogs.Answers = {TAnswer::Yes, TAnswer::No};
  EXPECT_FALSE(Velmor->close());
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Warnings, std::vector<std::string>{ExpectedWarning()});
  EXPECT_EQ(Dialogs.WarningDefaults, std::vector<TAnswer>{TAnswer::No});
  EXPECT_TRUE(Velmor->isVisible());
  EXPECT_EQ(ReadFile(File), Stored);
  EXPECT_TRUE(Modified());

  Dialogs.Answers = {TAnswer::Yes, TAnswer::Yes};
  EXPECT_TRUE(Velmor->close());
  EXPECT_EQ(Dialogs.Warnings.size(), 2u);
  EXPECT_EQ(fs::file_size(File), Document.size() + 1);
  EXPECT_NE(ReadFile(File), Stored);
}

// The close prompt's own No still discards without a second question.
TEST_F(GarbledOpen, DiscardingAtTheClosePromptAsksNothingMore) {
  Velmor->show();
  Dialogs.Answers = {TAnswer::No};
  EXPECT_TRUE(Velmor->close());
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_EQ(ReadFile(File), Stored);
}

TEST_F(GarbledOpen, TheSaveBeforeAnotherOpenAsksWhenItTargetsThatFile) {
  const std::size_t opens = Dialogs.OpenProposed.size();
  // Saved over the garbled file: asked, and No ends the Open before its dialog.
  Dialogs.SaveNames = {File.string()};
  Dialogs.Answers = {TAnswer::No};
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(Dialogs.Warnings, std::vector<std::string>{ExpectedWarning()});
  EXPECT_EQ(Dialogs.SaveTitles.back(), "Save the changes before opening another file");
  EXPECT_EQ(Dialogs.OpenProposed.size(), opens);
  EXPECT_EQ(ReadFile(File), Stored);
  EXPECT_TRUE(Modified());

  // Saved elsewhere: no question, and the open goes on.
  const fs::path kept = Home / "kept.qv";
  Dialogs.SaveNames = {kept.string()};
  Dialogs.OpenNames = {std::nullopt};
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_EQ(fs::file_size(kept), Document.size() + 1);
  EXPECT_EQ(Dialogs.OpenProposed.size(), opens + 1);
  EXPECT_EQ(ReadFile(File), Stored);
}

TEST_F(GarbledOpen, SaveAsToAnotherFileDoesNotAskButSaveAsOntoItDoes) {
  const fs::path copy = Home / "copy.qv";
  Dialogs.SaveNames = {copy.string()};
  Velmor->ActionSaveAs->trigger();
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_EQ(fs::file_size(copy), Document.size() + 1);
  EXPECT_EQ(Velmor->Caption(), copy.string());

  // Save now goes to the copy: no question.
  Edit("z");
  Velmor->ActionSave->trigger();
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_EQ(fs::file_size(copy), Document.size() + 2);

  // Back onto the garbled file, under another spelling of its path.
  Dialogs.SaveNames = {(Home / "." / "minutes.qv").string()};
  Dialogs.Answers = {TAnswer::No};
  Velmor->ActionSaveAs->trigger();
  EXPECT_EQ(Dialogs.Warnings, std::vector<std::string>{ExpectedWarning()});
  EXPECT_EQ(ReadFile(File), Stored);
  EXPECT_EQ(Velmor->Caption(), copy.string());
}

// After an open that reads as text (here: the right password) nothing asks.
TEST_F(GarbledOpen, AnOpenThatGivesTextEndsTheQuestion) {
  UsePassword("right password");
  Dialogs.SaveNames = {(Home / "scratch.qv").string()};
  Dialogs.OpenNames = {File.string()};
  Velmor->ActionOpen->trigger();
  ASSERT_EQ(Velmor->RichMemo1->Bytes(), Document);
  EXPECT_FALSE(Velmor->RichMemo1->LoadedNotUtf8());
  Edit("!");
  Velmor->ActionSave->trigger();
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_EQ(fs::file_size(File), Document.size() + 1);
}

// The real boxes: the question is a warning whose Enter answers No, both
// after Save and after the close prompt's Yes (itself the default).
TEST_F(GarbledOpen, TheRealBoxesTakeEnterAsNo) {
  VelDialogsInUse = nullptr;
  InstallQtVelDialogs(Velmor);
  Velmor->show();

  QString text;
  bool noIsDefault = false;
  {
    TBoxes boxes({[&](QMessageBox* box) {
      text = box->text();
      noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      Press(box, Qt::Key_Return);
    }});
    Velmor->ActionSave->trigger();
    EXPECT_EQ(boxes.Seen(), 1u);
  }
  EXPECT_EQ(text.toStdString(), ExpectedWarning());
  EXPECT_TRUE(noIsDefault);
  EXPECT_EQ(ReadFile(File), Stored);
  EXPECT_TRUE(Modified());

  // Enter at the close prompt (Yes), then Enter at the question (No).
  QString prompt;
  text.clear();
  {
    TBoxes boxes({[&](QMessageBox* box) {
                    prompt = box->text();
                    Press(box, Qt::Key_Return);
                  },
                  [&](QMessageBox* box) {
                    text = box->text();
                    Press(box, Qt::Key_Return);
                  }});
    EXPECT_FALSE(Velmor->close());
    EXPECT_EQ(boxes.Seen(), 2u);
  }
  EXPECT_EQ(prompt, "Save file?");
  EXPECT_EQ(text.toStdString(), ExpectedWarning());
  EXPECT_TRUE(Velmor->isVisible());
  EXPECT_EQ(ReadFile(File), Stored);
}

// ---------------------------------------------------------------------------

class TextOpen : public TVelWindows {};

// Texts that the memo holds through placeholders are still valid UTF-8.
TEST_F(TextOpen, AValidUtf8OpenNeverAsks) {
  const std::string texts[] = {
      "plain text",
      "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 CRLF\r\nlone CR\rend",
      "para\xE2\x80\xA9sep \xEF\xB7\x90 \xEF\xB7\x91 nonchars",
      "reserved \xEF\x9C\x80\xEF\x9F\xBF astral \xF0\x9F\x98\x80",
      "",
  };
  const fs::path file = Home / "text.qv";
  for (const std::string& text : texts) {
    UsePassword("pw");
    Velmor->RichMemo1->SetBytes(text);
    Dialogs.SaveNames = {file.string()};
    Velmor->ActionSaveAs->trigger();
    Dialogs.OpenNames = {file.string()};
    Velmor->ActionOpen->trigger();
    ASSERT_EQ(Velmor->RichMemo1->Bytes(), text);
    EXPECT_FALSE(Velmor->RichMemo1->LoadedNotUtf8()) << text;
    Edit("+");
    Velmor->ActionSave->trigger();
    EXPECT_TRUE(Dialogs.Warnings.empty()) << text;
    EXPECT_EQ(fs::file_size(file), text.size() + 1) << text;
    EXPECT_FALSE(Modified());
  }
}

// A byte that is no UTF-8 anywhere in the text counts, however it came.
TEST_F(TextOpen, TheMemoTellsBytesThatAreNoUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"abc", false},
      {"\xC3\xA9t\xC3\xA9", false},
      {"caf\xE9", true},  // Latin-1
      {"ok \xED\xA0\x80 surrogate", true},
      {"overlong \xC0\x80", true},
      {"cut \xE2\x82", true},
      {"\xEF\x9C\x80 reserved, valid", false},
  };
  for (const auto& [bytes, notUtf8] : cases) {
    Velmor->RichMemo1->SetBytes(bytes);
    EXPECT_EQ(Velmor->RichMemo1->LoadedNotUtf8(), notUtf8) << bytes;
    EXPECT_EQ(Velmor->RichMemo1->Bytes(), bytes);
  }
}

TEST_F(TextOpen, NewEndsTheQuestion) {
  // The garbled text comes from a CHR-only file that holds a stray byte.
  for (int s = 1; s <= 15; ++s) Tunes->PassBox(s)->setChecked(s == psCHR);
  std::string message;
  ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::CHR, 1, message)) << message;
  const fs::path file = Home / "latin1.qv";
  WriteFile(file, "caf\xE9");
  Dialogs.OpenNames = {file.string()};
  Velmor->ActionOpen->trigger();
  ASSERT_TRUE(Velmor->RichMemo1->LoadedNotUtf8());

  Velmor->ActionNew->trigger();
  Edit("new text");
  Dialogs.SaveNames = {file.string()};
  Velmor->ActionSaveAs->trigger();
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_EQ(ReadFile(file), "new text");
}

// The save that comes before an open says so in the dialog's title, and only that one.
TEST_F(TextOpen, TheSaveBeforeOpeningSaysWhyInItsTitle) {
  UsePassword("pw");
  Edit("unsaved");
  const fs::path file = Home / "first.qv";
  Dialogs.SaveNames = {file.string()};
  Dialogs.OpenNames = {std::nullopt};
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(Dialogs.SaveTitles,
            std::vector<std::string>{"Save the changes before opening another file"});
  Dialogs.SaveNames = {file.string()};
  Velmor->ActionSaveAs->trigger();
  EXPECT_EQ(Dialogs.SaveTitles.back(), "");

  // The real file dialog carries the title.
  VelDialogsInUse = nullptr;
  InstallQtVelDialogs(Velmor);
  Edit("more");
  QString title;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      dialog->reject();
    }
  });
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(title, "Save the changes before opening another file");
  EXPECT_TRUE(Modified());
}

// ---------------------------------------------------------------------------

// Runs the event loop until OpenInBrowser has stopped watching what it
// started: whatever it was to report has been reported by then.
bool BrowserWatchesEnd() {
  return testsupport::WaitFor(
      [] { return BrowserWatches() == 0; },
      [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
}

// The watch lasts long enough here that only the launcher's end ends it,
// however loaded the machine.
class NoBrowser : public TVelWindows {
 protected:
  void SetUp() override {
    TVelWindows::SetUp();
    BrowserWatchTime = std::chrono::seconds(30);
  }
  void TearDown() override {
    EXPECT_TRUE(BrowserWatchesEnd());
    BrowserWatchTime = FWatchTime;
    TVelWindows::TearDown();
  }

 private:
  std::chrono::milliseconds FWatchTime = BrowserWatchTime;
};

TEST_F(NoBrowser, HelpInternetAndTheAboutLinkSaySoNamingThePage) {
  if (fs::exists(velutils::AlternativeBrowser)) GTEST_SKIP() << "this system names a browser";
  const testsupport::TScopedPath path((Home / "empty").string());
  velglobals::ProgramDir = Home.string() + "/";
  fs::create_directories(Home / "help");
  WriteFile(Home / "help/guide.htm", "x");
  velglobals::UrlHome = "https://quorvan.example/home";
  Velmor->ActionHelp->trigger();
  Velmor->ActionInternet->trigger();
  Info->RxLabel3Click();  // the about box's link
  EXPECT_EQ(Dialogs.Messages,
            (std::vector<std::string>{
                "No web browser could be started to open " + Home.string() + "/help/guide.htm",
                "No web browser could be started to open https://quorvan.example/home",
                "No web browser could be started to open " + TInfo::HomePage}));
}

// A browser that is found but cannot be started (not a program) is no browser either.
TEST_F(NoBrowser, AFoundBrowserThatCannotStartIsReported) {
  if (fs::exists(velutils::AlternativeBrowser)) GTEST_SKIP() << "this system names a browser";
  const fs::path bin = Home / "bin";
  fs::create_directories(bin);
  WriteFile(bin / "xdg-open",
            "\x7F"
            "ELF not really");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const testsupport::TScopedPath path(bin.string());
  velglobals::UrlHome = "https://quorvan.example/home";
  Velmor->ActionInternet->trigger();
  EXPECT_EQ(Dialogs.Messages,
            std::vector<std::string>{
                "No web browser could be started to open https://quorvan.example/home"});
}

TEST_F(NoBrowser, AStartedBrowserIsNotReported) {
  testsupport::TFakeBrowsers fake({"xdg-open"});
  const testsupport::TScopedPath path(fake.Bin());
  velglobals::UrlHome = "https://quorvan.example/home";
  Velmor->ActionInternet->trigger();
  ASSERT_TRUE(fake.WaitArgs("xdg-open").has_value());
  ASSERT_TRUE(BrowserWatchesEnd());
  EXPECT_TRUE(Dialogs.Messages.empty());
}

// xdg-open that finds no way to open the page says so only by its status.
TEST_F(NoBrowser, ALauncherThatFailsSoonIsReportedFromEachCommand) {
  velglobals::ProgramDir = Home.string() + "/";
  fs::create_directories(Home / "help");
  WriteFile(Home / "help/guide.htm", "x");
  velglobals::UrlHome = "https://quorvan.example/home";
  const struct {
    const char* Command;
    std::function<void()> Run;
    const char* Last;
    std::string Page;
  } cases[] = {
      {"Internet", [] { Velmor->ActionInternet->trigger(); }, "exit 3", velglobals::UrlHome},
      {"Help", [] { Velmor->ActionHelp->trigger(); }, "kill -9 $$",
       Home.string() + "/help/guide.htm"},
      {"about link", [] { Info->RxLabel3Click(); }, "exit 3", TInfo::HomePage},
  };
  for (const auto& c : cases) {
    testsupport::TFakeBrowsers fake({});
    fake.Add("xdg-open", /*held=*/false, c.Last);
    const testsupport::TScopedPath path(fake.Bin());
    Dialogs.Messages.clear();
    c.Run();
    ASSERT_TRUE(BrowserWatchesEnd()) << c.Command;
    EXPECT_EQ(Dialogs.Messages,
              std::vector<std::string>{"No web browser could be started to open " + c.Page})
        << c.Command;
  }
}

// A launcher may stay for the browser's whole life: the command does not wait
// for it, and once the watch is over its end is not reported, even a failure.
TEST_F(NoBrowser, ALauncherThatStaysIsNeitherWaitedForNorReported) {
  BrowserWatchTime = std::chrono::milliseconds(300);
  testsupport::TFakeBrowsers fake({});
  fake.Add("xdg-open", /*held=*/true, "exit 3");
  const testsupport::TScopedPath path(fake.Bin());
  velglobals::UrlHome = "https://quorvan.example/home";
  Velmor->ActionInternet->trigger();
  EXPECT_EQ(BrowserWatches(), 1) << "the command waited for the launcher";
  const auto start = fake.WaitStarted("xdg-open");
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(BrowserWatchesEnd());
  EXPECT_FALSE(fake.Ran("xdg-open"));  // still running when the watch ended
  fake.Release();
  EXPECT_TRUE(testsupport::Reaped(start->Pid)) << "the launcher was left a zombie";
  QCoreApplication::processEvents();
  EXPECT_TRUE(Dialogs.Messages.empty());
}

// ---------------------------------------------------------------------------

// The deciphered bytes the memo was handed are not left in freed memory.
TEST(CryptHandOver, WipesWhatTheTakerLeftBehind) {
  const std::string text = "deciphered text, longer than a short string's own room";
  std::string bytes = text;
  std::string taken;
  TVelCrypt::HandOver(bytes, [&](std::string&& b) { taken = b; });  // a copy, as the memo takes it
  EXPECT_EQ(taken, text);
  EXPECT_EQ(bytes, std::string(text.size(), '\0'));

  bytes = "short";
  TVelCrypt::HandOver(bytes, [&](std::string&& b) { taken = b; });
  EXPECT_EQ(taken, "short");
  EXPECT_EQ(bytes, std::string(5, '\0'));

  // A taker that moves the bytes away has them whole.
  bytes = text;
  TVelCrypt::HandOver(bytes, [&](std::string&& b) { taken = std::move(b); });
  EXPECT_EQ(taken, text);

  // No taker, or one that throws: wiped all the same.
  bytes = text;
  TVelCrypt::HandOver(bytes, {});
  EXPECT_EQ(bytes, std::string(text.size(), '\0'));
  bytes = text;
  EXPECT_THROW(TVelCrypt::HandOver(bytes, [](std::string&&) { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(bytes, std::string(text.size(), '\0'));
}

// The job gets the password as the field holds it, in UTF-8.
TEST_F(TextOpen, TheJobGetsThePasswordInUtf8) {
  Tunes->Password1->setText(
      QString::fromUtf8("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C 1"));
  EXPECT_EQ(VelCrypt->Password(), "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C 1");
  Tunes->Password1->setText(QString());
  EXPECT_EQ(VelCrypt->Password(), "");
}

// A language text places the name with %1; one without it still names the file.
TEST(WithName, PutsTheNameWhereTheTextSaysOrAtItsEnd) {
  const std::array<std::array<const char*, 3>, 5> cases{{
      {"Open %1?", "/a/b", "Open /a/b?"},
      {"%1: save over %1?", "f.qv", "f.qv: save over f.qv?"},
      {"No browser", "/help/guide.htm", "No browser /help/guide.htm"},
      {"At %1", "50%1 off %2", "At 50%1 off %2"},
      {"", "x", " x"},
  }};
  for (const auto& [text, name, expected] : cases)
    EXPECT_EQ(veltexts::WithName(QString::fromUtf8(text), QString::fromUtf8(name)),
              QString::fromUtf8(expected))
        << text;
}
