// The memo under every editing action a person has: documents that hold what
// a text document cannot (CR, U+2029, bytes that are no UTF-8, NUL, astral
// characters, a BOM, characters of the memo's own reserved range) against
// selecting, cutting, copying, pasting, dragging, undoing, redoing and
// typing. After each action the bytes the memo would save must be exactly
// the bytes the edit implies; selecting alone must change nothing.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <random>

#include "editor/core/velcryptjob.h"
#include "editor/core/velkeys.h"
#include "editor/ui/velmain.h"
#include "editor/ui/veltune.h"
#include "support/hex.h"
#include "support/velgui.h"

using namespace velgui;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

using TUnits = std::vector<std::string>;

// The document as the caret sees it: one entry per caret step, holding the
// bytes of that character (a character of the reserved range U+F700..U+F7FF
// is escaped byte by byte, so it is three steps).
QString Utf8(QByteArrayView bytes) {
  // ConvertInitialBom keeps a leading byte order mark as U+FEFF instead of dropping it.
  // "\xEF\xBB\xBF" therefore decodes to one character that re-encodes to its own bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return utf8(bytes);
}

// The bytes are walked once, and each character's length is taken from its lead byte. Continuation
// bytes, C0, C1 and F5 to FF are one unit each.
TUnits Units(const std::string& bytes) {
  TUnits out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t len = b < 0x80                 ? 1
                      : b >= 0xC2 && b <= 0xDF ? 2
                      : b >= 0xE0 && b <= 0xEF ? 3
                      : b >= 0xF0 && b <= 0xF4 ? 4
                                               : 1;
    // A sequence cut off by the end of the text falls back to one byte, as with "\xC3" as the last
    // byte.
    if (len > bytes.size() - i) len = 1;
    if (len > 1) {
      // One well-formed character, or one unit per byte.
      const std::string seq = bytes.substr(i, len);
      const QString one = Utf8(QByteArrayView(seq.data(), static_cast<qsizetype>(len)));
      const QList<uint> cps = one.toUcs4();
      const char32_t cp = cps.value(0);
      // A sequence is one unit only if it decodes to a single code point that encodes back to the
      // same bytes. U+FFFD counts only when it comes from its own bytes. So "\xC3(" gives two
      // units and "\xED\xA0\x80" gives three.
      const bool wellFormed =
          cps.size() == 1 && one.toStdString() == seq && (cp != 0xFFFD || seq == "\xEF\xBF\xBD");
      // For example "<\xEF\x9C\x8D\xEF\x9F\xBF>" is eight units: the angle brackets plus three per
      // reserved character.
      if (!wellFormed || (cp >= 0xF700 && cp <= 0xF7FF)) len = 1;
    }
    out.push_back(bytes.substr(i, len));
    i += len;
  }
  return out;
}

// Joins units from `from` up to but not including `to`. `to` is clamped to the unit count, so the
// default joins the rest, and a `from` at or past the end gives "".
std::string Join(const TUnits& u, std::size_t from = 0, std::size_t to = std::string::npos) {
  std::string out;
  for (std::size_t i = from; i < std::min(to, u.size()); ++i) out += u[i];
  return out;
}

struct TDocument {
  const char* Name;
  std::string Bytes;
};

// Each document holds one thing a plain text document cannot. The "nul" entry uses the s suffix so
// its NUL bytes stay inside the std::string instead of ending the literal.
const TDocument Documents[] = {
    {"crlf", "one\r\ntwo\r\n"},
    {"lone cr", "a\rb\r"},
    {"u2029", "x\xE2\x80\xA9y\n\xE2\x80\xA9"},
    {"bad byte at the start",
     "\xE9"
     "caf\n"},
    {"bad bytes in the middle", "caf\xE9 \xC3(\n\xED\xA0\x80!"},
    {"bad bytes at the end", "end\xFF\xFE"},
    {"nul", "a\0b\n\0"s},
    {"astral",
     "\xF0\x9F\x98\x80"
     "a\n\xF0\x9D\x84\x9E"},
    {"bom", "\xEF\xBB\xBFhead\n"},
    {"reserved range", "<\xEF\x9C\x8D\xEF\x9F\xBF>"},
    {"fdd0 fdd1 and u2028", "\xEF\xB7\x90\xE2\x80\xA8\xEF\xB7\x91"},
    {"replacement character", "r\xEF\xBF\xBDr\r"},
};

// Every test runs once per entry of Documents, and U holds the loaded document's caret units.
class MemoActions : public TVelWindows, public ::testing::WithParamInterface<TDocument> {
 protected:
  TVelMemo* Memo = nullptr;
  TUnits U;

  void SetUp() override {
    TVelWindows::SetUp();
    Velmor->show();
    Memo = Velmor->RichMemo1;
    Memo->setFocus();
    Load();
  }

  // Resets between rounds. The modified flag is cleared so ExpectUnchanged can test it, and both
  // the memo's round trip and Units must give back exactly the loaded bytes.
  void Load() {
    Memo->SetBytes(GetParam().Bytes);
    Memo->document()->setModified(false);
    U = Units(GetParam().Bytes);
    ASSERT_EQ(Memo->Bytes(), GetParam().Bytes);
    ASSERT_EQ(Join(U), GetParam().Bytes);
  }

  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1) {
    for (int i = 0; i < times; ++i) Press(Memo, key, mods);
  }
  // The caret to character k, by keys: start, then Right k times.
  void CaretTo(std::size_t k) {
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Right, Qt::NoModifier, static_cast<int>(k));
  }
  // Each Shift+Right covers one unit, so the selection spans units from to to; this relies on the
  // caret steps matching U.
  void SelectByKeys(std::size_t from, std::size_t to) {
    CaretTo(from);
    Key(Qt::Key_Right, Qt::ShiftModifier, static_cast<int>(to - from));
  }
  // The flag is checked beside the bytes, so an edit that happened to leave the same bytes would
  // still be caught.
  void ExpectUnchanged(const std::string& what) {
    EXPECT_EQ(Memo->Bytes(), GetParam().Bytes) << what;
    EXPECT_FALSE(Memo->document()->isModified()) << what;
  }
  // Gives the centre of the caret rectangle at a UTF-16 position of the document, in viewport
  // coordinates.
  QPoint PointOf(int position) {
    QTextCursor c(Memo->document());
    c.setPosition(position);
    return Memo->cursorRect(c).center();
  }
  // The button that acted is always the left one. buttons is the state after the event, so a
  // release passes NoButton.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, Memo->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(Memo->viewport(), &e);
  }
};

// Selects from each unit to the end, then Shift+Left back past the anchor so the selection turns
// to run from the start. With "a\rb\r" and from 1, the first selection is "\rb\r" and the second
// "a". A plain Right then clears the selection.
TEST_P(MemoActions, SelectingWithShiftArrowsOverAndNextToEveryCharacterChangesNothing) {
  for (std::size_t from = 0; from <= U.size(); ++from) {
    CaretTo(from);
    Key(Qt::Key_Right, Qt::ShiftModifier, static_cast<int>(U.size() - from));
    EXPECT_EQ(Memo->SelectedBytes(), Join(U, from));
    Key(Qt::Key_Left, Qt::ShiftModifier, static_cast<int>(U.size() - from));
    Key(Qt::Key_Left, Qt::ShiftModifier, static_cast<int>(from));
    EXPECT_EQ(Memo->SelectedBytes(), Join(U, 0, from));
    Key(Qt::Key_Right);
    ExpectUnchanged("shift+arrows from " + std::to_string(from));
  }
}

// Each line is selected to its end and back, and from its end into the next line. Afterwards
// Ctrl+A must select exactly the whole byte string.
TEST_P(MemoActions, SelectingLinesWithShiftEndAndHomeAndSelectAllChangesNothing) {
  const int lines = Memo->document()->blockCount();
  for (int line = 0; line < lines; ++line) {
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Down, Qt::NoModifier, line);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Key(Qt::Key_End);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    ExpectUnchanged("line " + std::to_string(line));
  }
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Memo->SelectedBytes(), GetParam().Bytes);
  Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  Key(Qt::Key_Left);
  ExpectUnchanged("select all");
}

// From every position the mouse drags to the end and back to the start before release, so both
// directions of a drag selection are covered.
TEST_P(MemoActions, SelectingWithTheMouseChangesNothing) {
  const int end = Memo->document()->characterCount() - 1;
  for (int from = 0; from <= end; ++from) {
    Mouse(QEvent::MouseButtonPress, PointOf(from), Qt::LeftButton);
    Mouse(QEvent::MouseMove, PointOf(end), Qt::LeftButton);
    Mouse(QEvent::MouseMove, PointOf(0), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, PointOf(0), Qt::NoButton);
    ExpectUnchanged("mouse from " + std::to_string(from));
  }
}

// Cuts two units (one at the last position) and pastes them at the end. For "a\rb\r" and from 1,
// cutting "\rb" leaves "a\r", and the paste gives "a\r\rb". Two undos return to the loaded bytes,
// and two redos return to the moved text.
TEST_P(MemoActions, CutThenPasteAtTheEndMovesExactlyTheBytesAndUndoRedoRestore) {
  for (std::size_t from = 0; from < U.size(); ++from) {
    const std::size_t to = std::min(U.size(), from + 2);
    SelectByKeys(from, to);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), Join(U, 0, from) + Join(U, to));
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    const std::string moved = Join(U, 0, from) + Join(U, to) + Join(U, from, to);
    EXPECT_EQ(Memo->Bytes(), moved) << from;
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), Join(U, 0, from) + Join(U, to)) << from;
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), GetParam().Bytes) << from;
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Memo->Bytes(), moved) << from;
    Load();
  }
  // The whole text cut and pasted back.
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Memo->Bytes(), "");
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Memo->Bytes(), GetParam().Bytes);
}

TEST_P(MemoActions, CopyThenPasteElsewhereCarriesExactBytesAndPlainTextForOthers) {
  for (std::size_t from = 0; from < U.size(); ++from) {
    const std::size_t to = std::min(U.size(), from + 2);
    SelectByKeys(from, to);
    Key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The memo's own format carries the selected bytes exactly, including bytes that are no UTF-8.
    EXPECT_EQ(mime->data(TVelMemo::BytesMimeType).toStdString(), Join(U, from, to));
    // Other programs get the text as valid UTF-8.
    QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // Encoding the plain text to UTF-8 and decoding it again must give the same text with no
    // error; anything UTF-8 cannot carry would show up here.
    const QString back = check(mime->text().toUtf8());
    EXPECT_FALSE(check.hasError());
    EXPECT_EQ(back, mime->text());
    ExpectUnchanged("copy");
    CaretTo(0);
    Key(Qt::Key_V, Qt::ControlModifier);
    // The paste at position 0 puts the copied units in front of the whole document. One Ctrl+Z
    // must undo it and one Ctrl+Y redo it.
    const std::string pasted = Join(U, from, to) + GetParam().Bytes;
    EXPECT_EQ(Memo->Bytes(), pasted) << from;
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), GetParam().Bytes) << from;
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), pasted) << from;
    Load();
  }
}

TEST_P(MemoActions, DragAndDropCarriesExactBytes) {
  for (std::size_t from = 0; from < U.size(); ++from) {
    const std::size_t to = std::min(U.size(), from + 2);
    SelectByKeys(from, to);
    Key(Qt::Key_C, Qt::ControlModifier);
    // The formats are copied into a fresh QMimeData because the clipboard keeps its own; the drop
    // then carries the same data a paste would.
    QMimeData dragged;
    for (const QString& f : QApplication::clipboard()->mimeData()->formats())
      dragged.setData(f, QApplication::clipboard()->mimeData()->data(f));
    const QPoint at = PointOf(0);
    QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Memo->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Memo->viewport(), &move);
    // A copy action dropped at position 0 inserts before the document and leaves the original in
    // place, so one undo restores the loaded bytes.
    QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Memo->viewport(), &drop);
    const std::string dropped = Join(U, from, to) + GetParam().Bytes;
    EXPECT_EQ(Memo->Bytes(), dropped) << from;
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), GetParam().Bytes) << from;
    Load();
  }
}

// "x\xC3\xA9" is two characters but three bytes. Backspace must remove the whole last character,
// both of its bytes, so only "x" stays inserted.
TEST_P(MemoActions, TypingNextToEveryCharacterInsertsOnlyWhatIsTyped) {
  for (std::size_t at = 0; at <= U.size(); ++at) {
    CaretTo(at);
    Type(Memo, QString::fromUtf8("x\xC3\xA9"));
    EXPECT_EQ(Memo->Bytes(), Join(U, 0, at) + "x\xC3\xA9" + Join(U, at)) << at;
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Memo->Bytes(), Join(U, 0, at) + "x" + Join(U, at)) << at;
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), GetParam().Bytes) << at;
    Load();
  }
}

// Shift+Return, keypad Enter and Return must each add exactly one LF byte and one block.
TEST_P(MemoActions, EnterAndShiftEnterBothInsertALineFeed) {
  for (std::size_t at = 0; at <= U.size(); ++at) {
    CaretTo(at);
    const int lines = Memo->document()->blockCount();
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Memo->Bytes(), Join(U, 0, at) + "\n" + Join(U, at)) << at;
    EXPECT_EQ(Memo->document()->blockCount(), lines + 1);
    Key(Qt::Key_Enter, Qt::KeypadModifier);
    Key(Qt::Key_Return);
    EXPECT_EQ(Memo->Bytes(), Join(U, 0, at) + "\n\n\n" + Join(U, at)) << at;
    while (Memo->document()->isUndoAvailable()) Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Memo->Bytes(), GetParam().Bytes) << at;
    Load();
  }
}

// gtest parameter names may hold only letters, digits and underscores, so any other character
// becomes '_'; "lone cr" gives "lone_cr".
INSTANTIATE_TEST_SUITE_P(Documents, MemoActions, ::testing::ValuesIn(Documents),
                         [](const ::testing::TestParamInfo<TDocument>& param) {
                           std::string name = param.param.Name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

class Memo : public TVelWindows {};

TEST_F(Memo, EveryKindOfCharacterComesBackAtEveryPlaceInLongText) {
  // Long text goes out several units at a time; what needs a look of its own
  // may stand in any lane, and a byte that is no UTF-8 anywhere, or a
  // reserved character of the document, changes the whole road.
  const char* pieces[] = {"\r",           "\r\n",         "\n",           "\xE2\x80\xA9",
                          "\xEF\xB7\x90", "\xEF\xB7\x91", "\xEF\x9C\x8D", "\xF0\x9F\x98\x80",
                          "\xC3\xA9",     "\xE2\x82\xAC", "\x80",         "\xFF",
                          "\xED\xA0\x80"};
  TVelMemo* memo = Velmor->RichMemo1;
  for (const char* piece : pieces)
    for (std::size_t before = 0; before < 18; ++before) {
      // The first copy of each piece starts at every byte offset from 0 to 17. The second copy
      // always starts at byte 19 plus the piece's length (21 for "\r\n"), after 17 letters and the
      // two-byte "\xD0\xBA". before 'c's follow it.
      const std::string bytes = std::string(before, 'a') + piece + std::string(17 - before, 'b') +
                                "\xD0\xBA" + piece + std::string(before, 'c');
      memo->SetBytes(bytes);
      // Failures print the bytes in hex, since many of them do not show as text.
      ASSERT_EQ(memo->Bytes(), bytes) << testsupport::ToHex(bytes.data(), bytes.size());
      memo->selectAll();
      ASSERT_EQ(memo->SelectedBytes(), bytes) << testsupport::ToHex(bytes.data(), bytes.size());
    }
}

TEST_F(Memo, TextFromOtherProgramsComesInAsItsUtf8) {
  TVelMemo* memo = Velmor->RichMemo1;
  memo->SetBytes("[]");
  QTextCursor c = memo->textCursor();
  c.setPosition(1);
  memo->setTextCursor(c);
  // Only plain text is set, with no bytes format, so the memo must take the text as another
  // program gives it. setMimeData takes ownership of the object, hence the bare new.
  auto* mime = new QMimeData;
  // CRLF and a character of the reserved range, as another program gives them.
  mime->setText(QString::fromUtf8("a\r\n\xEF\x9C\x8D\xE2\x80\xA9\xF0\x9F\x98\x80"));
  QApplication::clipboard()->setMimeData(mime);
  memo->paste();
  // The text lands between the brackets as its own UTF-8: CRLF stays two bytes and the
  // reserved-range character keeps its three bytes.
  EXPECT_EQ(memo->Bytes(), "[a\r\n\xEF\x9C\x8D\xE2\x80\xA9\xF0\x9F\x98\x80]");
}

TEST_F(Memo, InputMethodsAndKeysCannotSlipInAReservedCharacter) {
  TVelMemo* memo = Velmor->RichMemo1;
  memo->SetBytes("");
  memo->setFocus();
  // A committed input-method string reaches the memo without any key event, so this checks a
  // second way in beside typing.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\xEF\x9F\xBF\xE2\x80\xA9"));
  QApplication::sendEvent(memo, &commit);
  Type(memo, QString::fromUtf8("\xEF\x9E\x80"));
  EXPECT_EQ(memo->Bytes(), "\xEF\x9F\xBF\xE2\x80\xA9\xEF\x9E\x80");
}

// Alt with a key is a command; when nothing takes it the text stays as it
// was. AltGr characters come without the Alt modifier and type.
TEST_F(Memo, KeysWithAltNeverChangeTheText) {
  TVelMemo* memo = Velmor->RichMemo1;
  memo->SetBytes("ab");
  memo->document()->setModified(false);
  memo->setFocus();
  struct TKey {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Text;
  };
  // The table covers letters, shifted letters, digits, space, tab, Return, a key code of 0 with
  // non-Latin text, and Ctrl+Alt. Each press and release pair must leave "ab" alone.
  const TKey alt[] = {
      {Qt::Key_F, Qt::AltModifier, "f"},
      {Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier, "F"},
      {Qt::Key_1, Qt::AltModifier, "1"},
      {Qt::Key_Space, Qt::AltModifier, " "},
      {Qt::Key_Tab, Qt::AltModifier, "\t"},
      {Qt::Key_Return, Qt::AltModifier, "\r"},
      {Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, "\r"},
      {0, Qt::AltModifier, "\xD0\xB0"},
      {Qt::Key_F, Qt::AltModifier | Qt::ControlModifier, "f"},
  };
  for (const TKey& k : alt) {
    QKeyEvent press(QEvent::KeyPress, k.Key, k.Modifiers, QString::fromUtf8(k.Text));
    QApplication::sendEvent(memo, &press);
    QKeyEvent release(QEvent::KeyRelease, k.Key, k.Modifiers, QString::fromUtf8(k.Text));
    QApplication::sendEvent(memo, &release);
    EXPECT_EQ(memo->Bytes(), "ab") << k.Text;
  }
  EXPECT_FALSE(memo->document()->isModified());
  // Alt alone, pressed and released, types nothing either.
  Press(memo, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(memo->Bytes(), "ab");

  // What AltGr gives (here "@" and "€") types, and so does a plain key.
  for (const char* typed : {"@", "\xE2\x82\xAC"}) {
    // These events carry GroupSwitchModifier and no Alt, so they count as typing.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::GroupSwitchModifier, QString::fromUtf8(typed));
    QApplication::sendEvent(memo, &press);
  }
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
  QApplication::sendEvent(memo, &press);
  // Everything typed lands before "ab", where the caret stood after SetBytes.
  EXPECT_EQ(memo->Bytes(),
            "@\xE2\x82\xAC"
            "fab");
}

TEST_F(Memo, ShowsAMarkForEachPlaceholder) {
  Velmor->show();
  TVelMemo* memo = Velmor->RichMemo1;
  // Six lone CRs are drawn against six spaces; if the CRs drew nothing, the two grabs would be
  // equal.
  memo->SetBytes("\r\r\r\r\r\r");
  const QImage marks = memo->viewport()->grab().toImage();
  memo->SetBytes("      ");
  const QImage blanks = memo->viewport()->grab().toImage();
  EXPECT_NE(marks, blanks);  // the reserved characters do not paint as nothing
}

// Figures counted the slow way, from the memo's own text.
struct TFigures {
  int Column, Line, Start, Length;
  bool operator==(const TFigures&) const = default;
};

std::ostream& operator<<(std::ostream& o, const TFigures& f) {
  return o << f.Column << "," << f.Line << "," << f.Start << "," << f.Length;
}

// cps(to) counts the characters in the first to UTF-16 units by skipping low surrogates, so a pair
// counts once: for "a", an astral character and "b", cps(4) is 3. Column is counted from the block
// start, line is the block number, and start and length come from the selection ends.
TFigures Counted(const TVelMemo* memo) {
  const QString raw = memo->document()->toRawText();
  const auto cps = [&](int to) {
    int n = 0;
    for (int i = 0; i < to; ++i) n += !raw[i].isLowSurrogate();
    return n;
  };
  const QTextCursor c = memo->textCursor();
  const int start = cps(c.selectionStart());
  return {cps(c.position()) - cps(c.block().position()), c.blockNumber(), start,
          cps(c.selectionEnd()) - start};
}

TFigures Shown(const TVelMemo* memo) {
  return {memo->CaretColumn(), memo->CaretLine(), memo->SelStart(), memo->SelLength()};
}

// A position between characters, never between the halves of a pair.
int Between(const TVelMemo* memo, int p) {
  return memo->document()->characterAt(p).isLowSurrogate() ? p - 1 : p;
}

TEST_F(Memo, FiguresStayRightThroughRandomEditsUndoAndRedo) {
  TVelMemo* memo = Velmor->RichMemo1;
  memo->SetBytes("a\xF0\x9F\x98\x80\nb\n\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\nc\xFF\n");
  memo->setFocus();
  // The fixed seed makes the 400 random steps the same on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const QString pieces[] = {QString::fromUtf8("\xF0\x9F\x98\x80"), "x", "\n",
                            QString::fromUtf8("\xF0\x9F\x8E\xB5\n\xF0\x9F\x8E\xB5")};
  for (int step = 0; step < 400; ++step) {
    const int end = memo->document()->characterCount() - 1;
    QTextCursor c = memo->textCursor();
    // Typing holds two of the seven branches, so it is chosen twice as often as each other action.
    switch (rng() % 7) {
      case 0:
      case 1:
        Type(memo, pieces[rng() % 4]);
        break;
      case 2:
        Press(memo, rng() % 2 ? Qt::Key_Backspace : Qt::Key_Delete);
        break;
      case 3:  // a selection, sometimes removed
        // Both ends are drawn from 0 to the end and moved out of any pair, so the selection may
        // run either way or be empty.
        c.setPosition(Between(memo, static_cast<int>(rng() % (end + 1))));
        c.setPosition(Between(memo, static_cast<int>(rng() % (end + 1))), QTextCursor::KeepAnchor);
        memo->setTextCursor(c);
        if (rng() % 2) Press(memo, Qt::Key_Delete);
        break;
      case 4:
        Press(memo, Qt::Key_Z, Qt::ControlModifier);
        break;
      case 5:
        Press(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        break;
      default:
        Press(memo, rng() % 2 ? Qt::Key_Up : Qt::Key_Right);
        break;
    }
    // Every place the caret can be, not only where the edit left it.
    const QTextCursor keep = memo->textCursor();
    // Every third position is sampled to keep the run short. A position inside a pair is skipped,
    // since no caret step stops there.
    for (int p = 0; p <= memo->document()->characterCount() - 1; p += 3) {
      QTextCursor at(memo->document());
      at.setPosition(p);
      if (memo->document()->characterAt(p).isLowSurrogate()) continue;  // inside a pair
      memo->setTextCursor(at);
      ASSERT_EQ(Shown(memo), Counted(memo)) << "step " << step << " position " << p;
    }
    // The caret the step left is put back and checked too, so the next step starts from it.
    memo->setTextCursor(keep);
    ASSERT_EQ(Shown(memo), Counted(memo)) << "step " << step;
  }
}

TEST_F(Memo, StatusPanelsGrowWithTheirFigures) {
  Velmor->show();
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += std::string(99, 'z') + "\n";
  lines += std::string(1234, 'z');
  // 20000 lines of 99 letters plus a line feed, then 1234 letters, make 2001234 characters.
  Velmor->RichMemo1->SetBytes(lines);
  QTextCursor c = Velmor->RichMemo1->textCursor();
  c.movePosition(QTextCursor::End);
  c.setPosition(765432, QTextCursor::KeepAnchor);
  Velmor->RichMemo1->setTextCursor(c);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const QStringList want = {"33", "7655", "765433", "1235802"};
  for (int i = 0; i < 4; ++i) {
    QLabel* panel = Velmor->StatusPanels[static_cast<std::size_t>(i)];
    EXPECT_EQ(panel->text(), want[i]);
    // Each panel's content width, less its margins on both sides, must hold its whole figure.
    EXPECT_GE(panel->contentsRect().width() - 2 * panel->margin(),
              panel->fontMetrics().horizontalAdvance(panel->text()))
        << i;
  }
  Velmor->RichMemo1->SetBytes("");
  QCoreApplication::processEvents();
  EXPECT_EQ(Velmor->StatusPanels[0]->width(), 50);  // back to the design width
}

TEST_F(Memo, SavingAfterEditsWritesTheEditedBytes) {
  // The end of the road: what the memo holds after edits is what Save enciphers.
  for (int s = 1; s <= 15; ++s) Tunes->PassBox(s)->setChecked(s == psCHR);
  std::string message;
  ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::CHR, 5, message)) << message;
  TVelMemo* memo = Velmor->RichMemo1;
  memo->SetBytes("caf\xE9\r\n\xF0\x9F\x98\x80");
  memo->setFocus();
  Press(memo, Qt::Key_End, Qt::ControlModifier);
  Press(memo, Qt::Key_Left);
  Press(memo, Qt::Key_Left, Qt::ShiftModifier);  // the line feed after the CR
  // Typing over the selected LF leaves the CR in place: CR and LF are separate caret steps.
  Type(memo, "!");
  const std::string expected = "caf\xE9\r!\xF0\x9F\x98\x80";
  ASSERT_EQ(memo->Bytes(), expected);
  const fs::path doc = Home / "edited.qv";
  Dialogs.SaveNames = {doc.string()};
  // Save As enciphers with only CHR ticked; no message means the job went through.
  Velmor->ActionSaveAs->trigger();
  ASSERT_TRUE(Dialogs.Messages.empty());
  // New empties the memo, so what Open brings back can only come from the file.
  Velmor->ActionNew->trigger();
  Dialogs.OpenNames = {doc.string()};
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(memo->Bytes(), expected);
  // The file is as long as the text, as with the other CHR-only saves.
  EXPECT_EQ(fs::file_size(doc), expected.size());
}

}  // namespace
