// Find, Search Again and Replace on the main window's memo, driven through
// the handlers with the dialogs' texts and options set, and once through the
// dialogs' own buttons.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>

#include "editor/ui/velmain.h"
#include "editor/ui/velsearch.h"
#include "support/velgui.h"

using namespace velgui;

namespace {

class FindReplace : public TVelWindows {
 protected:
  // All the helpers below work on this memo, so selections set here are the ones the handlers
  // search from.
  TVelMemo* Memo() const { return Velmor->RichMemo1; }

  // Collapses the selection to an empty one at caret after loading, so each case starts from a
  // known position; the default puts the caret at the start.
  void SetText(const std::string& utf8, int caret = 0) {
    Memo()->SetBytes(utf8);
    Select(caret, 0);
  }
  // Selection in UTF-16 positions of the document (the same as characters
  // while no character lies outside the Basic Multilingual Plane).
  void Select(int start, int length) {
    // Placing the anchor first and then moving with KeepAnchor selects from start to start +
    // length; a length of 0 leaves a bare caret.
    QTextCursor c(Memo()->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    Memo()->setTextCursor(c);
  }
  void CaretToEnd() {
    // Moving to End without KeepAnchor drops any selection, leaving only a caret after the last
    // character.
    QTextCursor c = Memo()->textCursor();
    c.movePosition(QTextCursor::End);
    Memo()->setTextCursor(c);
  }
  // Selection start and length in characters.
  std::pair<int, int> Sel() const { return {Memo()->SelStart(), Memo()->SelLength()}; }

  // Fills the find dialog and calls its handler directly, so the dialog is never shown and the
  // search starts from the memo's current selection.
  void Find(const QString& text, TFindOptions options) {
    Velmor->FindDialog1->SetFindText(text);
    Velmor->FindDialog1->SetOptions(options);
    Velmor->FindDialog1Find();
  }
  // With frReplaceAll in options the handler replaces every occurrence from the caret onwards;
  // without it, one occurrence is replaced, as the cases below expect.
  void Replace(const QString& what, const QString& with, TFindOptions options) {
    Velmor->ReplaceDialog1->SetFindText(what);
    Velmor->ReplaceDialog1->SetReplaceText(with);
    Velmor->ReplaceDialog1->SetOptions(options);
    Velmor->ReplaceDialog1Replace();
  }
};

using Sels = std::vector<std::pair<int, int>>;

}  // namespace

// The find dialog starts empty and searching downwards, and the replace dialog also carries
// frReplace and frReplaceAll.
TEST_F(FindReplace, DialogsStartAsDesignedAndTheCommandsStandEnabled) {
  EXPECT_EQ(Velmor->FindDialog1->FindText(), "");
  EXPECT_EQ(Velmor->FindDialog1->Options(), TFindOptions(frDown));
  EXPECT_EQ(Velmor->ReplaceDialog1->Options(), TFindOptions(frDown | frReplace | frReplaceAll));
  for (QAction* a : {Velmor->ActionFind, Velmor->ActionSearch, Velmor->ActionReplace})
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  // Search Again is on F3, Find on Ctrl+F and Replace on Ctrl+H.
  EXPECT_EQ(Velmor->ActionSearch->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(Velmor->ActionFind->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_EQ(Velmor->ActionReplace->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
}

// No find text has been set yet, so Search Again has nothing to look for and the selection (1, 2)
// must stay.
TEST_F(FindReplace, SearchAgainBeforeAnyTextDoesNothing) {
  SetText("abc abc");
  Select(1, 2);
  Velmor->ActionSearch->trigger();
  EXPECT_EQ(Sel(), std::make_pair(1, 2));
}

// In "one two one two one\none" the word starts at 0, 8, 16 and, after the newline, at 20. The
// fifth search finds nothing and keeps (20, 3) selected.
TEST_F(FindReplace, ForwardsWalksEveryOccurrenceAndStopsAfterTheLast) {
  SetText("one two one two one\none");
  Sels seen;
  Find("one", frDown);
  seen.push_back(Sel());
  for (int i = 0; i < 4; ++i) {
    Velmor->ActionSearch->trigger();
    seen.push_back(Sel());
  }
  EXPECT_EQ(seen, (Sels{{0, 3}, {8, 3}, {16, 3}, {20, 3}, {20, 3}}));

  // A match right after the selection is found; the selected one is not found again.
  SetText("abab");
  Select(0, 2);
  // A downward search starts at the end of the selection: with (0, 2) selected it goes on from 2.
  Find("ab", frDown);
  EXPECT_EQ(Sel(), std::make_pair(2, 2));
}

TEST_F(FindReplace, BackwardsFindsTheOccurrenceEndingAtTheCaretThenThePreviousOne) {
  // With options 0 the search runs upwards. From the caret at 13 it first takes "foo" at 10, whose
  // end is the caret, then the one at 3. The third search finds nothing and keeps (3, 3).
  SetText("xx foo yy foo");
  CaretToEnd();
  Sels seen;
  for (int i = 0; i < 3; ++i) {
    Find("foo", 0);
    seen.push_back(Sel());
  }
  EXPECT_EQ(seen, (Sels{{10, 3}, {3, 3}, {3, 3}}));

  // A match that overlaps the selection start is not wholly before it.
  SetText("aaa");
  // Upwards from (1, 1), a match must end at or before 1. "aa" at 0 ends at 2, so nothing is
  // found.
  Select(1, 1);
  Find("aa", 0);
  EXPECT_EQ(Sel(), std::make_pair(1, 1));
}

// Without frMatchCase the three spellings match in turn at 0, 5 and 10. With frMatchCase only
// "WORD" at 10 matches, and the repeat finds nothing more.
TEST_F(FindReplace, LetterCaseCountsOnlyWithMatchCase) {
  SetText("Word word WORD");
  Sels loose, exact;
  for (int i = 0; i < 3; ++i) {
    Find("WORD", frDown);
    loose.push_back(Sel());
  }
  // Returns to the start; otherwise the exact searches would begin after the loose match at 10.
  Select(0, 0);
  for (int i = 0; i < 2; ++i) {
    Find("WORD", frDown | frMatchCase);
    exact.push_back(Sel());
  }
  EXPECT_EQ(loose, (Sels{{0, 4}, {5, 4}, {10, 4}}));
  EXPECT_EQ(exact, (Sels{{10, 4}, {10, 4}}));
}

TEST_F(FindReplace, PositionsCountCharactersInTextBeyondAscii) {
  // Astral characters are one character each; folding keeps every position.
  SetText(
      "\xF0\x9F\x98\x80 \xC3\x89"
      "cole \xF0\x9F\x98\x80\xF0\x9F\x98\x80 \xC3\xA9\x63OLE!");
  Find(QString::fromUtf8("\xC3\xA9\x63ole"), frDown);
  // Counting each astral character and the space as one gives the first match at 2. SelectedBytes
  // shows that the character positions map back to the bytes of that word.
  EXPECT_EQ(Sel(), std::make_pair(2, 5));
  EXPECT_EQ(Memo()->SelectedBytes(), "\xC3\x89\x63ole");
  Find(QString::fromUtf8("\xC3\xA9\x63ole"), frDown);
  EXPECT_EQ(Sel(), std::make_pair(11, 5));
  EXPECT_EQ(Memo()->SelectedBytes(), "\xC3\xA9\x63OLE");
  // Searching upwards from (11, 5), the nearer of the two adjacent astral characters, at 9, is
  // found first.
  Find(QString::fromUtf8("\xF0\x9F\x98\x80"), 0);
  EXPECT_EQ(Sel(), std::make_pair(9, 1));
  EXPECT_EQ(Memo()->SelectedBytes(), "\xF0\x9F\x98\x80");
}

TEST_F(FindReplace, ReplaceTakesASelectedOccurrenceAtOnceElseFindsTheNextFirst) {
  struct TCase {
    const char* Text;
    int SelStart, SelLength;
    TFindOptions Options;
    const char* Expected;
    int Caret;
  };
  // Caret is where the empty selection ends up, just after the inserted text: replacing the "cat"
  // at 0 leaves it at 3, and the one at 8 leaves it at 11.
  const TCase cases[] = {
      // The search text is selected: replaced without searching.
      {"cat dog cat", 0, 3, frDown, "cow dog cat", 3},
      // Nothing selected: the next occurrence is found and replaced.
      {"cat dog cat", 1, 0, frDown, "cat dog cow", 11},
      // Differs only in letter case: the next occurrence is searched for first.
      {"Cat dog cat", 0, 3, frDown, "Cat dog cow", 11},
      // ...and when there is none, the selection, itself an occurrence, is taken.
      {"dog Cat", 4, 3, frDown, "dog cow", 7},
      // Backwards.
      {"cat dog cat", 11, 0, 0, "cat dog cow", 11},
      {"cat dog cat", 8, 0, 0, "cow dog cat", 3},
  };
  for (const TCase& c : cases) {
    SetText(c.Text);
    Select(c.SelStart, c.SelLength);
    Replace("cat", "cow", c.Options);
    EXPECT_EQ(Memo()->Bytes(), c.Expected) << c.Text << " @" << c.SelStart;
    EXPECT_EQ(Sel(), std::make_pair(c.Caret, 0)) << c.Text << " @" << c.SelStart;
  }
  // The find dialog now holds the replace dialog's text and options.
  EXPECT_EQ(Velmor->FindDialog1->FindText(), "cat");
  EXPECT_EQ(Velmor->FindDialog1->Options() & frDown, 0u);
}

// Neither search text equals the selected "hello". Even with frReplaceAll, nothing is changed and
// the selection stays (0, 5).
TEST_F(FindReplace, ASelectionThatIsNoOccurrenceIsNeverReplaced) {
  for (const char* what : {"zzz", ""}) {
    SetText("hello world");
    Select(0, 5);
    Replace(what, "bye", frDown | frReplaceAll);
    EXPECT_EQ(Memo()->Bytes(), "hello world") << what;
    EXPECT_EQ(Sel(), std::make_pair(0, 5)) << what;
  }
}

TEST_F(FindReplace, ReplaceAllGoesOnInTheChosenDirectionAndEnds) {
  struct TCase {
    const char* Text;
    int Caret;
    const char* What;
    const char* With;
    TFindOptions Options;
    const char* Expected;
    int CaretAfter;
  };
  // Caret is where SetText puts the caret, and CaretAfter is where it ends, after the last
  // insertion. Replace All starts at the caret, not at the document start. Upwards from 3 only the
  // "x" at 0 is replaced, while downwards only x2 and x3 are. In "aaaa", occurrences do not
  // overlap, so each direction gives "bb".
  const TCase cases[] = {
      // The replacement holds the search text: each search starts after it.
      {"a a a", 0, "a", "aa", frDown, "aa aa aa", 8},
      // Backwards, the same would find its own insertions for ever.
      {"a a a", 5, "a", "aa", 0, "aa aa aa", 2},
      {"x1 x2 x3", 3, "x", "y", frDown, "x1 y2 y3", 7},
      {"x1 x2 x3", 3, "x", "y", 0, "y1 x2 x3", 1},
      {"a-b-c", 0, "-", "", frDown, "abc", 2},
      {"aaaa", 0, "aa", "b", frDown, "bb", 2},
      {"aaaa", 4, "aa", "b", 0, "bb", 1},
      {"Ab ab AB", 0, "ab", "X", frDown, "X X X", 5},
      {"Ab ab AB", 0, "ab", "X", frDown | frMatchCase, "Ab X AB", 4},
      {"no match", 0, "zz", "y", frDown, "no match", 0},
  };
  for (const TCase& c : cases) {
    SetText(c.Text, c.Caret);
    Replace(c.What, c.With, c.Options | frReplaceAll);
    EXPECT_EQ(Memo()->Bytes(), c.Expected) << c.Text << " " << c.What << " " << c.Options;
    EXPECT_EQ(Sel(), std::make_pair(c.CaretAfter, 0)) << c.Text << " " << c.What;
  }
}

TEST_F(FindReplace, ReplaceAllKeepsTheDocumentBytesAndIsOneUndoStep) {
  // Characters outside the BMP and a carriage return the memo only stands in for.
  const std::string text =
      "\xF0\x9F\x98\x80"
      "Ab\r\n\xF0\x9F\x98\x80"
      "ab\xFF!";
  // Besides the byte-exact result, undo must bring back the exact original bytes in one step. That
  // requires all the replacements to form a single edit.
  SetText(text);
  Replace("ab", "\xC3\xA9", frDown | frReplaceAll);
  EXPECT_EQ(Memo()->Bytes(), "\xF0\x9F\x98\x80\xC3\xA9\r\n\xF0\x9F\x98\x80\xC3\xA9\xFF!");
  EXPECT_EQ(Sel(), std::make_pair(6, 0));
  EXPECT_TRUE(Memo()->document()->isModified());
  Memo()->undo();
  EXPECT_EQ(Memo()->Bytes(), text);
}

TEST_F(FindReplace, ReplaceDialogFindSetsWhatSearchAgainUses) {
  // With frMatchCase, "b" is found at 0. Search Again then skips "B" at 4 and lands on 8, which
  // shows that the replace dialog's text and options reached the find dialog.
  SetText("b a B A b");
  Velmor->ReplaceDialog1->SetFindText("b");
  Velmor->ReplaceDialog1->SetOptions(frDown | frMatchCase);
  Velmor->ReplaceDialog1Find();
  EXPECT_EQ(Sel(), std::make_pair(0, 1));
  Velmor->ActionSearch->trigger();
  EXPECT_EQ(Sel(), std::make_pair(8, 1));
  EXPECT_EQ(Velmor->FindDialog1->FindText(), "b");
  EXPECT_EQ(Velmor->FindDialog1->Options() & (frDown | frMatchCase),
            TFindOptions(frDown | frMatchCase));
}

TEST_F(FindReplace, TheDialogsRunModallyKeepTheirTextsAndCallTheHandlers) {
  SetText("red green red green");
  bool modal = false;
  // The zero-delay timer runs the lambda inside the modal loop that trigger starts, so the buttons
  // are clicked while the dialog is up. trigger returns after Cancel closes it.
  QTimer::singleShot(0, [&] {
    auto* d = Velmor->FindDialog1;
    modal = QApplication::activeModalWidget() == d;
    d->FindEdit->setText("green");
    d->DownButton->setChecked(true);
    // Two downward searches from the start of "red green red green" find "green" at 4 and then at
    // 14.
    d->FindButton->click();
    d->FindButton->click();
    d->CancelButton->click();
  });
  Velmor->ActionFind->trigger();
  EXPECT_TRUE(modal);
  EXPECT_FALSE(Velmor->FindDialog1->isVisible());
  EXPECT_EQ(Sel(), std::make_pair(14, 5));

  QString kept;
  QTimer::singleShot(0, [&] {
    kept = Velmor->FindDialog1->FindEdit->text();
    // The dialog still holds "green". Searching upwards from (14, 5) finds the one at 4.
    Velmor->FindDialog1->UpButton->setChecked(true);
    Velmor->FindDialog1->FindButton->click();
    Velmor->FindDialog1->reject();
  });
  Velmor->ActionFind->trigger();
  EXPECT_EQ(kept, "green");
  EXPECT_EQ(Sel(), std::make_pair(4, 5));

  TFindOptions afterAll = 0, afterFind = 0, afterOne = 0;
  // The caret goes to the start, so Replace All reaches both "red" occurrences.
  Select(0, 0);
  QTimer::singleShot(0, [&] {
    auto* d = Velmor->ReplaceDialog1;
    d->FindEdit->setText("red");
    d->ReplaceEdit->setText("blue");
    d->ReplaceAllButton->click();
    // The options read after each click show which action the button ran. Replace All leaves only
    // frReplaceAll, Find Next clears both flags, and Replace leaves only frReplace.
    afterAll = d->Options();
    d->FindButton->click();
    afterFind = d->Options();
    d->ReplaceButton->click();
    afterOne = d->Options();
    d->CancelButton->click();
  });
  Velmor->ActionReplace->trigger();
  EXPECT_EQ(Memo()->Bytes(), "blue green blue green");
  EXPECT_EQ(afterAll & (frReplace | frReplaceAll), TFindOptions(frReplaceAll));
  EXPECT_EQ(afterFind & (frReplace | frReplaceAll), 0u);
  EXPECT_EQ(afterOne & (frReplace | frReplaceAll), TFindOptions(frReplace));
}
