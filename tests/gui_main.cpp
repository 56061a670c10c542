// The main window: start-up, the document commands and their edge cases,
// the settings check and the close question, driven through the real windows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>

#include "editor/core/velcryptjob.h"
#include "editor/core/velkeys.h"
#include "editor/ui/velcryp.h"
#include "editor/ui/velmain.h"
#include "editor/ui/veltune.h"
#include "support/velgui.h"

using namespace velgui;
namespace fs = std::filesystem;
using TAnswer = TVelDialogs::TAnswer;

namespace {

// Pending events are processed first so the panels have caught up with the last edit or caret
// move. The tests read the panels in order as column, line, selection start, selection length and
// a fifth text panel.
QStringList Panels() {
  QCoreApplication::processEvents();  // the figures follow once the events of the moment are done
  QStringList out;
  for (QLabel* p : Velmor->StatusPanels) out << p->text();
  return out;
}

// Ticks exactly the given pass steps.
void TickOnly(std::initializer_list<int> steps) {
  // Every pass box from 1 to 15 is set, and any box not listed is cleared so ticks left by earlier
  // code cannot leak in. An empty list ticks nothing, which the settings check answers with "Not
  // selected method(s) encryption".
  for (int s = 1; s <= 15; ++s)
    Tunes->PassBox(s)->setChecked(std::find(steps.begin(), steps.end(), s) != steps.end());
}

// A settings state that passes the check without any cipher: CHR with a key.
void UseChrKey(int length = 5) {
  // ASSERT_TRUE in a void helper returns only from the helper, so a failed key creation is
  // reported with its message while the calling test goes on.
  TickOnly({psCHR});
  std::string message;
  ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::CHR, length, message)) << message;
}

// Focus goes to the memo first, so the text passes through the memo's own key handling as a
// person's typing would.
void Edit(const QString& text) {
  Velmor->RichMemo1->setFocus();
  Type(Velmor->RichMemo1, text);
}

bool Modified() { return Velmor->RichMemo1->document()->isModified(); }

}  // namespace

class MainWindow : public TVelWindows {};

TEST_F(MainWindow, StartsEmptyWithTheCaretFiguresAtOne) {
  EXPECT_EQ(Panels(), (QStringList{"1", "1", "1", "0", ""}));
  EXPECT_EQ(Velmor->Caption(), "");
  EXPECT_FALSE(Velmor->ActionSave->isEnabled());
  EXPECT_TRUE(fs::is_directory(UserDir()));
  EXPECT_EQ(velglobals::UserDir, Home.string() + "/.velmor/");
  EXPECT_EQ(velglobals::KeyCHRLen, 0);
  EXPECT_EQ(velglobals::KeyBITLen, 0);
  EXPECT_FALSE(Info->isVisible());
}

TEST_F(MainWindow, TheMemoHasTheFocusWhenTheWindowComesUp) {
  Velmor->show();
  Velmor->activateWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(Velmor->focusWidget(), Velmor->RichMemo1);
}

TEST_F(MainWindow, StatusFiguresCountCharactersAndFollowEveryChange) {
  // Astral characters are one character each, not two UTF-16 units.
  Edit(
      QString::fromUtf8("ab\xF0\x9F\x98\x80"
                        "c\nx\xF0\x9F\x8E\xB5y"));
  EXPECT_EQ(Panels().mid(0, 4), (QStringList{"4", "2", "9", "0"}));
  EXPECT_TRUE(Velmor->ActionSave->isEnabled());

  QTextCursor c = Velmor->RichMemo1->textCursor();
  c.setPosition(1);
  c.setPosition(5, QTextCursor::KeepAnchor);  // "b😀c" selected, caret after it
  Velmor->RichMemo1->setTextCursor(c);
  EXPECT_EQ(Panels().mid(0, 4), (QStringList{"5", "1", "2", "3"}));

  c.setPosition(Velmor->RichMemo1->document()->characterCount() - 1);
  c.setPosition(6, QTextCursor::KeepAnchor);  // backwards selection on line 2
  Velmor->RichMemo1->setTextCursor(c);
  EXPECT_EQ(Panels().mid(0, 4), (QStringList{"1", "2", "6", "3"}));

  // Clearing the flag by hand is enough to disable Save, so Save follows the modified flag.
  Velmor->RichMemo1->document()->setModified(false);
  EXPECT_FALSE(Velmor->ActionSave->isEnabled());

  // The same count for a text that came from a file.
  Velmor->RichMemo1->SetBytes("\xF0\x9F\x98\x80\r\n\xF0\x9F\x98\x80z");
  c = Velmor->RichMemo1->textCursor();
  c.movePosition(QTextCursor::End);
  c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 2);
  Velmor->RichMemo1->setTextCursor(c);
  EXPECT_EQ(Panels().mid(0, 4), (QStringList{"1", "2", "4", "2"}));
}

TEST_F(MainWindow, CommandsStandInMenusToolBarAndPopup) {
  // Separators become "|" so each list checks the grouping of commands as well as their names and
  // order.
  const auto texts = [](const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
  };
  EXPECT_EQ(texts(Velmor->menuBar()->actions()),
            (QStringList{"File", "Edit", "Search", "Options", "Help"}));
  EXPECT_EQ(
      texts(Velmor->MenuItem1->actions()),
      (QStringList{"New", "Open", "Save", "Save As", "|", "Print Setup", "Print", "|", "Exit"}));
  EXPECT_EQ(texts(Velmor->MenuItem2->actions()),
            (QStringList{"Undo", "|", "Cut", "Copy", "Paste", "|", "Select All"}));
  EXPECT_EQ(texts(Velmor->MenuItem3->actions()), (QStringList{"Find", "Search again", "Replace"}));
  EXPECT_EQ(texts(Velmor->MenuItem4->actions()), (QStringList{"Encryption", "Language"}));
  EXPECT_EQ(texts(Velmor->MenuItem5->actions()),
            (QStringList{"Contents", "Internet", "|", "About"}));
  EXPECT_EQ(texts(Velmor->PopupMenu1->actions()),
            (QStringList{"Undo", "|", "Cut", "Copy", "Paste", "|", "Select All"}));
  EXPECT_EQ(
      texts(Velmor->ToolBar1->actions()),
      (QStringList{"|",     "New",     "Open", "Save",       "Save As", "|",     "Print Setup",
                   "Print", "|",       "Undo", "Cut",        "Copy",    "Paste", "|",
                   "Find",  "Replace", "|",    "Encryption", "|",       "Exit",  "|"}));

  EXPECT_EQ(Velmor->ActionSave->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(Velmor->ActionExit->shortcut(), QKeySequence(Qt::Key_F10));
  EXPECT_EQ(Velmor->ActionTunes->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_EQ(Velmor->ActionNew->toolTip(), "Create new file");
  for (QAction* a : Velmor->ToolBar1->actions()) {
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
  }
  // Every command is available; Save only while the text is modified.
  for (QAction* a : {Velmor->ActionNew,      Velmor->ActionOpen,       Velmor->ActionSave,
                     Velmor->ActionSaveAs,   Velmor->ActionPrintSetup, Velmor->ActionPrint,
                     Velmor->ActionExit,     Velmor->ActionUndo,       Velmor->ActionCut,
                     Velmor->ActionCopy,     Velmor->ActionPaste,      Velmor->ActionSelectAll,
                     Velmor->ActionFind,     Velmor->ActionSearch,     Velmor->ActionReplace,
                     Velmor->ActionTunes,    Velmor->ActionLang,       Velmor->ActionHelp,
                     Velmor->ActionInternet, Velmor->ActionInfo})
    EXPECT_EQ(a->isEnabled(), a != Velmor->ActionSave) << a->text().toStdString();
}

// A hint is a tool tip: hovering a tool button or a menu entry leaves the
// five panels on show with their figures.
TEST_F(MainWindow, HoveringACommandLeavesThePanelsAsTheyAre) {
  Velmor->show();
  Edit("ab\ncd");
  const QStringList before = Panels();
  ASSERT_EQ(before, (QStringList{"3", "2", "6", "0", ""}));
  const auto panelsShown = [] {
    for (QLabel* p : Velmor->StatusPanels)
      if (!p->isVisible()) return false;
    return true;
  };
  ASSERT_TRUE(panelsShown());

  for (QAction* action : {Velmor->ActionOpen, Velmor->ActionSaveAs, Velmor->ActionExit}) {
    QWidget* button = Velmor->ToolBar1->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    const QPointF inside(button->width() / 2.0, button->height() / 2.0);
    // An enter event followed by a move is what a real pointer sends on arrival over the button.
    // The point is given in button, window and screen coordinates.
    QEnterEvent enter(inside, button->mapTo(Velmor, inside), button->mapToGlobal(inside));
    QApplication::sendEvent(button, &enter);
    QMouseEvent move(QEvent::MouseMove, inside, button->mapToGlobal(inside), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_FALSE(action->toolTip().isEmpty());
    // A temporary status bar message hides the normal status widgets. An empty current message
    // together with visible panels shows that hovering put nothing over them.
    EXPECT_EQ(Velmor->StatusBar1->currentMessage(), "") << action->text().toStdString();
    EXPECT_TRUE(panelsShown()) << action->text().toStdString();
    EXPECT_EQ(Panels(), before);
  }
  // A menu entry under the pointer.
  Velmor->MenuItem1->popup(Velmor->mapToGlobal(QPoint(10, 10)));
  for (QAction* action : {Velmor->ActionNew, Velmor->ActionPrint}) {
    // Making an entry active makes the menu treat it as the entry under the pointer.
    Velmor->MenuItem1->setActiveAction(action);
    EXPECT_EQ(Velmor->StatusBar1->currentMessage(), "") << action->text().toStdString();
    EXPECT_TRUE(panelsShown()) << action->text().toStdString();
  }
  Velmor->MenuItem1->hide();
  EXPECT_EQ(Panels(), before);
}

TEST_F(MainWindow, SettingsCheckShowsTheFirstFailingMessageOnly) {
  struct TCase {
    std::vector<int> Steps;
    const char* One;
    const char* Two;
    bool ChrKey, BitKey;
    const char* Expected;  // null: the check passes
  };
  // Each case names the single message expected. No step ticked wins even with passwords and keys
  // present. Blank or whitespace-only passwords count as none, and "pw" against "pw " differ, so
  // nothing is trimmed. A missing CHR key is named before a missing BIT key. With only CHR or BIT
  // ticked, blank or unequal passwords stop nothing. A leading space in matching passwords is
  // accepted.
  const TCase cases[] = {
      {{}, "pw", "pw", true, true, "Not selected method(s) encryption"},
      {{psDES}, "", "", false, false, "Do not put your password"},
      {{psDES}, " \t ", " \t ", false, false, "Do not put your password"},
      {{psDES}, "pw", "pw ", false, false, "Passwords do not match"},
      {{psTEA, psCHR}, "pw", "pw", false, false, "Not selected file encryption key - CHR"},
      {{psCHR, psBIT}, "", "x", false, false, "Not selected file encryption key - CHR"},
      {{psCHR, psBIT}, "", "", true, false, "Not selected file encryption key - BIT"},
      {{psCHR}, "", "other", true, false, nullptr},
      {{psGOST, psBIT}, " pw", " pw", false, true, nullptr},
  };
  for (const TCase& c : cases) {
    Dialogs.Messages.clear();
    for (int s = 1; s <= 15; ++s)
      Tunes->PassBox(s)->setChecked(std::find(c.Steps.begin(), c.Steps.end(), s) != c.Steps.end());
    Tunes->Password1->setText(QString::fromUtf8(c.One));
    Tunes->Password2->setText(QString::fromUtf8(c.Two));
    std::string m;
    // Both keys are cleared for each case, so a key made for an earlier case cannot satisfy a
    // later one.
    velkeys::ClearKey(velkeys::TKeyKind::CHR);
    velkeys::ClearKey(velkeys::TKeyKind::BIT);
    if (c.ChrKey) {
      ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::CHR, 4, m));
    }
    if (c.BitKey) {
      ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::BIT, 16, m));
    }
    const bool ok = Velmor->CheckTunes();
    if (c.Expected) {
      EXPECT_FALSE(ok) << c.Expected;
      // Exactly one message is shown: the check stops at the first failure.
      EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{c.Expected});
    } else {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(Dialogs.Messages.empty());
    }
  }
}

TEST_F(MainWindow, SaveWithoutANameIsSaveAsAndAFailedCheckAsksNothing) {
  Edit("hello");
  // With no step ticked the check fails before any name is asked, so no save dialog is proposed.
  TickOnly({});
  Velmor->ActionSave->trigger();
  EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"Not selected method(s) encryption"});
  EXPECT_TRUE(Dialogs.SaveProposed.empty());

  UseChrKey();
  const fs::path file = Home / "doc.qv";
  // SaveNames answers the save dialogs one per call, in order, and nullopt answers as Cancel. The
  // first Save is therefore cancelled and the second writes the file.
  Dialogs.SaveNames = {std::nullopt, file.string()};
  Velmor->ActionSave->trigger();  // cancelled
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(Modified());
  Velmor->ActionSave->trigger();
  EXPECT_EQ(Dialogs.SaveProposed, (std::vector<std::string>{"", ""}));
  // The file is five bytes, as many as "hello": with only the CHR step ticked the saved file is
  // the size of the text.
  EXPECT_EQ(fs::file_size(file), 5u);
  EXPECT_EQ(Velmor->Caption(), file.string());
  EXPECT_FALSE(Modified());
  EXPECT_FALSE(Velmor->ActionSave->isEnabled());

  // Disabled Save does nothing; after an edit it writes to the caption's file.
  Velmor->ActionSave->trigger();
  // No new dialog was proposed, because trigger() on a disabled action does nothing.
  EXPECT_EQ(Dialogs.SaveProposed.size(), 2u);
  Edit("!");
  Velmor->ActionSave->trigger();
  // Once the caption names a file, Save writes there without a dialog. The proposal count stays at
  // two and the file grows by the typed byte to 6.
  EXPECT_EQ(Dialogs.SaveProposed.size(), 2u);
  EXPECT_EQ(fs::file_size(file), 6u);
  EXPECT_FALSE(Modified());

  // Save As comes up with the caption as the proposed name.
  Dialogs.SaveNames = {std::nullopt};
  Velmor->ActionSaveAs->trigger();
  EXPECT_EQ(Dialogs.SaveProposed.back(), file.string());
}

TEST_F(MainWindow, OpenWithUnsavedChangesSavesFirstWithoutAsking) {
  UseChrKey();
  const fs::path saved = Home / "saved.qv";
  Edit("draft");

  // Cancelling the save dialog ends the whole command.
  Dialogs.SaveNames = {std::nullopt};
  // With the save dialog cancelled, Open neither asks a question nor shows its own dialog. Text,
  // flag and empty caption are left as they were.
  Velmor->ActionOpen->trigger();
  EXPECT_TRUE(Dialogs.Questions.empty());
  EXPECT_TRUE(Dialogs.OpenProposed.empty());
  EXPECT_TRUE(Modified());
  EXPECT_EQ(Velmor->Caption(), "");

  // The save happens, the open is cancelled: caption names the saved file, still modified.
  Dialogs.SaveNames = {saved.string()};
  Dialogs.OpenNames = {std::nullopt};
  // The save runs without a question and sets the caption. The open is then cancelled, so "draft"
  // stays and the modified flag is still set.
  Velmor->ActionOpen->trigger();
  EXPECT_TRUE(Dialogs.Questions.empty());
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(Velmor->Caption(), saved.string());
  EXPECT_TRUE(Modified());
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), "draft");
}

// The save before an open fails: the open does not go on, so the text that
// could not be saved is still there, with its caption and modified flag.
TEST_F(MainWindow, OpenStopsWhenTheSaveBeforeItFails) {
  UseChrKey();
  const fs::path other = Home / "other.qv", kept = Home / "kept.qv";
  Edit("other text");
  Dialogs.SaveNames = {other.string()};
  Velmor->ActionSaveAs->trigger();
  // The round is run twice, once with no caption and once with the caption naming kept.qv, so a
  // failed save is checked for a new document and for a named one.
  for (const std::string& caption : {std::string(), kept.string()}) {
    Velmor->RichMemo1->document()->setModified(false);
    Velmor->ActionNew->trigger();
    if (!caption.empty()) {
      Edit("x");
      Dialogs.SaveNames = {caption};
      Velmor->ActionSaveAs->trigger();
    }
    Edit("unsaved work");
    const std::string text = Velmor->RichMemo1->Bytes();
    const fs::path nowhere = Home / "gone" / "doc.qv";
    Dialogs.Messages.clear();
    Dialogs.OpenProposed.clear();
    Dialogs.SaveNames = {nowhere.string()};
    Dialogs.OpenNames = {other.string()};
    Velmor->ActionOpen->trigger();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with check: the message must begin with the path and may
    // go on after it.
    EXPECT_EQ(Dialogs.Messages[0].rfind("Unable to open the in file: " + nowhere.string(), 0), 0u);
    EXPECT_TRUE(Dialogs.OpenProposed.empty()) << "no open dialog after the failed save";
    EXPECT_EQ(Velmor->RichMemo1->Bytes(), text);
    EXPECT_EQ(Velmor->Caption(), caption);
    EXPECT_TRUE(Modified());
    Dialogs.OpenNames.clear();
  }
}

TEST_F(MainWindow, NewWithUnsavedChangesAlwaysAsksForAName) {
  UseChrKey();
  const fs::path file = Home / "kept.qv";
  Edit("one");
  Dialogs.SaveNames = {file.string()};
  Velmor->ActionSaveAs->trigger();
  ASSERT_EQ(Velmor->Caption(), file.string());

  Edit(" two");
  Dialogs.SaveNames = {std::nullopt};
  // Even with a caption naming a file, New asks for a name and proposes the caption. Cancelling
  // keeps the edited text and its flag.
  Velmor->ActionNew->trigger();
  EXPECT_EQ(Dialogs.SaveProposed.back(), file.string());
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), "one two");
  EXPECT_TRUE(Modified());

  const fs::path other = Home / "other.qv";
  Dialogs.SaveNames = {other.string()};
  Velmor->ActionNew->trigger();
  EXPECT_EQ(fs::file_size(other), 7u);
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), "");
  EXPECT_EQ(Velmor->Caption(), "");
  EXPECT_FALSE(Modified());

  // An unmodified document goes without a question.
  const int shown = Dialogs.Shown();
  Velmor->ActionNew->trigger();
  EXPECT_EQ(Dialogs.Shown(), shown);
}

TEST_F(MainWindow, CloseQuestionAndItsThreeAnswers) {
  UseChrKey();
  Velmor->show();
  // Not modified: closes without a question.
  EXPECT_TRUE(Velmor->close());
  EXPECT_TRUE(Dialogs.Questions.empty());
  Velmor->show();

  Edit("text");
  Dialogs.Answers = {TAnswer::Cancel};
  EXPECT_FALSE(Velmor->close());
  EXPECT_EQ(Dialogs.Questions, std::vector<std::string>{"Save file?"});

  // Yes without a file: asks for a name; cancelling keeps the window open.
  Dialogs.Answers = {TAnswer::Yes};
  Dialogs.SaveNames = {std::nullopt};
  EXPECT_FALSE(Velmor->close());
  EXPECT_TRUE(Velmor->isVisible());

  // Yes with the caption naming an existing file: saved there without a dialog.
  const fs::path file = Home / "close.qv";
  Dialogs.SaveNames = {file.string()};
  Velmor->ActionSaveAs->trigger();
  Edit("!");
  Dialogs.Answers = {TAnswer::Yes};
  const auto dialogsBefore = Dialogs.SaveProposed.size();
  // With the caption naming close.qv, Yes saves there without a dialog, so the proposal count is
  // unchanged. The file then holds the five bytes of "text!".
  EXPECT_TRUE(Velmor->close());
  EXPECT_EQ(Dialogs.SaveProposed.size(), dialogsBefore);
  EXPECT_EQ(fs::file_size(file), 5u);
  EXPECT_FALSE(Modified());

  // No: closes without saving.
  Velmor->show();
  Edit("lost");
  Dialogs.Answers = {TAnswer::No};
  EXPECT_TRUE(Velmor->close());
  EXPECT_EQ(fs::file_size(file), 5u);

  // A language text may name the file with %s.
  Velmor->show();
  // OverWrite is the question text: %s takes the caption and %% becomes one percent sign.
  velglobals::OverWrite = "Save %s? 100%%";
  Dialogs.Answers = {TAnswer::Cancel};
  EXPECT_FALSE(Velmor->close());
  EXPECT_EQ(Dialogs.Questions.back(), "Save " + file.string() + "? 100%");
}

// The close question takes the document's name wherever the language text
// has a placeholder for one string; any other placeholder stands as written.
TEST_F(MainWindow, TheCloseQuestionFillsTheLanguageTextsPlaceholders) {
  UseChrKey();
  Velmor->show();
  const fs::path file = Home / "d.qv";
  Dialogs.SaveNames = {file.string()};
  Velmor->ActionSaveAs->trigger();
  Edit("x");
  const std::string f = file.string();
  // %s and %S take the file name, and %0:s names it by index. A width smaller than the name adds
  // nothing, while a precision of 3 cuts it to three characters. In "%d%% %s" neither %d nor %s is
  // filled, though %% still collapses. In "%1:s or %0:s" only index 0 is filled, and a second
  // placeholder after a filled one, a lone % or %z stays as written.
  const std::pair<const char*, std::string> cases[] = {
      {"Save %s?", "Save " + f + "?"},
      {"Save %S?", "Save " + f + "?"},
      {"%0:s - save?", f + " - save?"},
      {"[%-3s]", "[" + f + "]"},
      {"[%.3s]", "[" + f.substr(0, 3) + "]"},
      {"[%.3s][%-5.1s]", "[" + f.substr(0, 3) + "][%-5.1s]"},
      {"%d%% %s", "%d% %s"},
      {"%1:s or %0:s", "%1:s or " + f},
      {"50% %z", "50% %z"},
  };
  for (const auto& [pattern, question] : cases) {
    velglobals::OverWrite = pattern;
    Dialogs.Answers = {TAnswer::Cancel};
    EXPECT_FALSE(Velmor->close());
    EXPECT_EQ(Dialogs.Questions.back(), question) << pattern;
  }
  // A caption shorter than the width is padded.
  Velmor->SetCaption("ab");
  velglobals::OverWrite = "[%4s|%-4s]";
  Dialogs.Answers = {TAnswer::Cancel};
  EXPECT_FALSE(Velmor->close());
  EXPECT_EQ(Dialogs.Questions.back(), "[  ab|%-4s]");
}

TEST_F(MainWindow, AFailedJobLeavesTextCaptionAndFlagAndTheProgramGoesOn) {
  UseChrKey();
  Edit("precious");
  const fs::path nowhere = Home / "missing-folder" / "doc.qv";
  Dialogs.SaveNames = {nowhere.string()};
  // The folder does not exist, so Save As fails with a message that starts with the path. The
  // caption stays empty, the flag stays set and CryptBusy is false again afterwards.
  Velmor->ActionSaveAs->trigger();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].rfind("Unable to open the in file: " + nowhere.string(), 0), 0u)
      << Dialogs.Messages[0];
  EXPECT_EQ(Velmor->Caption(), "");
  EXPECT_TRUE(Modified());
  EXPECT_FALSE(velglobals::CryptBusy);

  // An open that fails leaves the previous text in place.
  const fs::path file = Home / "doc.qv";
  Dialogs.SaveNames = {file.string()};
  Velmor->ActionSaveAs->trigger();
  Dialogs.OpenNames = {(Home / "no-such-file").string()};
  Velmor->ActionOpen->trigger();
  // The missing file adds a second message. The text, caption and clear flag from before the open
  // remain, and nothing was recorded in Errors.
  EXPECT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), "precious");
  EXPECT_EQ(Velmor->Caption(), file.string());
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(MainWindow, EncryptionAndAboutCommandsShowTheirWindowsModally) {
  bool tunesModal = false, infoModal = false;
  // The zero-delay timer fires inside the event loop the command runs while its window is up. It
  // can therefore see the window as the active modal widget, then close it so that trigger()
  // returns.
  QTimer::singleShot(0, [&] {
    tunesModal = Tunes->isVisible() && QApplication::activeModalWidget() == Tunes;
    Tunes->BitBtnOK->click();
  });
  Velmor->ActionTunes->trigger();
  EXPECT_TRUE(tunesModal);
  QTimer::singleShot(0, [&] {
    infoModal = Info->isVisible() && QApplication::activeModalWidget() == Info;
    Info->close();
  });
  Velmor->ActionInfo->trigger();
  EXPECT_TRUE(infoModal);
  EXPECT_FALSE(Info->isVisible());
}

// Start-up: the order of creation and the splash window.
class StartUp : public ::testing::Test {};

TEST_F(StartUp, CreatesTheWindowsInOrderBehindTheSplashAndWithoutFiles) {
  App();
  // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed and
  // afterwards holds the new folder's path.
  std::string tmpl = (fs::temp_directory_path() / "quorvan-start-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  // HOME points at the fresh, empty folder, so start-up finds no settings or language file there.
  const testsupport::ScopedEnv home("HOME", tmpl);
  velglobals::ResetGlobals();
  TFakeDialogs dialogs;
  // The fake dialogs are installed before any window exists, so a message shown during start-up
  // would be recorded in dialogs.
  VelDialogsInUse = &dialogs;

  std::vector<std::string> order;
  std::vector<bool> splash;
  // The callback runs once per created window, in order. It records the class and whether Info was
  // visible at that moment. Info is still null when the main window is reported, hence the null
  // check, and it is already showing by its own entry.
  CreateVelForms([&](QWidget* w) {
    order.push_back(w->metaObject()->className());
    splash.push_back(Info && Info->isVisible());
  });
  EXPECT_EQ(order, (std::vector<std::string>{"TVelmor", "TInfo", "TTunes", "TVelCrypt", "TLang"}));
  EXPECT_EQ(splash, (std::vector<bool>{false, true, true, true, true}));
  EXPECT_FALSE(Info->isVisible());
  EXPECT_EQ(Info->parentWidget(), Velmor);
  // No settings or language file anywhere: the defaults stand.
  EXPECT_TRUE(Tunes->CheckBox1->isChecked());
  EXPECT_EQ(Tunes->windowTitle(), "Preferences");
  EXPECT_EQ(Velmor->MenuItem1->title(), "File");
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_TRUE(dialogs.Errors.empty());

  // The windows are destroyed and the fake dialogs unhooked before dialogs goes out of scope; then
  // the temporary home is removed.
  DestroyVelForms();
  VelDialogsInUse = nullptr;
  fs::remove_all(tmpl);
}
