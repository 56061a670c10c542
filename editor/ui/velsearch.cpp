/*
 * Builds the find and replace dialogs and runs their search and replace on a QPlainTextEdit. The
 * buttons record in FOtherOptions whether a replace or a replace-all was asked, then call OnFind
 * or OnReplace, which read Options() and the texts back. SearchMemo and ReplaceInMemo turn the
 * document into code points with the document position of each, search there so that a surrogate
 * pair counts as one character, and map matches back to positions for selecting and editing.
 * Folding lowers one code point at a time, so folded and unfolded text line up position for
 * position.
 */
#include "editor/ui/velsearch.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "editor/core/velglobals.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/velwidgets.h"

// ---------------------------------------------------------------------------
// The dialogs.

TVelFindDialog::TVelFindDialog(QWidget* parent, bool replacing) : QDialog(parent) {
  setObjectName(replacing ? QStringLiteral("ReplaceDialog1") : QStringLiteral("FindDialog1"));
  VelKeepPlace(this);

  auto* fields = new QGridLayout;
  FindEdit = new QLineEdit(this);
  FindLabel = new QLabel(this);
  FindLabel->setBuddy(FindEdit);
  fields->addWidget(FindLabel, 0, 0);
  fields->addWidget(FindEdit, 0, 1);
  // Only a replace dialog creates these; otherwise the replace members stay null, which
  // ApplyTexts, ReplaceText and SetReplaceText test before use.
  if (replacing) {
    ReplaceEdit = new QLineEdit(this);
    ReplaceLabel = new QLabel(this);
    ReplaceLabel->setBuddy(ReplaceEdit);
    fields->addWidget(ReplaceLabel, 1, 0);
    fields->addWidget(ReplaceEdit, 1, 1);
  }
  MatchCaseBox = new QCheckBox(this);
  auto* direction = DirectionBox = new QGroupBox(this);
  UpButton = new QRadioButton(direction);
  DownButton = new QRadioButton(direction);
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(UpButton);
  directionLayout->addWidget(DownButton);
  auto* options = new QHBoxLayout;
  options->addWidget(MatchCaseBox);
  options->addWidget(direction);

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  left->addStretch();

  auto* buttons = new QVBoxLayout;
  FindButton = new QPushButton(this);
  FindButton->setDefault(true);
  buttons->addWidget(FindButton);
  if (replacing) {
    ReplaceButton = new QPushButton(this);
    ReplaceAllButton = new QPushButton(this);
    buttons->addWidget(ReplaceButton);
    buttons->addWidget(ReplaceAllButton);
  }
  CancelButton = new QPushButton(this);
  buttons->addWidget(CancelButton);
  buttons->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);

  // Find Next clears both replace flags, Replace sets frReplace and clears frReplaceAll, and
  // Replace All does the reverse, so a handler sees only the button just pressed.
  connect(FindButton, &QPushButton::clicked, this,
          [this] { Press(0, frReplace | frReplaceAll, OnFind); });
  if (replacing) {
    connect(ReplaceButton, &QPushButton::clicked, this,
            [this] { Press(frReplace, frReplaceAll, OnReplace); });
    connect(ReplaceAllButton, &QPushButton::clicked, this,
            [this] { Press(frReplaceAll, frReplace, OnReplace); });
  }
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // A replace dialog starts with both replace flags set; the first button press narrows them to
  // one or none.
  SetOptions(replacing ? (frDown | frReplace | frReplaceAll) : frDown);
  ApplyTexts();
}

void TVelFindDialog::ApplyTexts() {
  namespace t = veltexts;
  setWindowTitle(ReplaceEdit ? t::ReplaceTitle : t::FindTitle);
  FindLabel->setText(t::FindWhat);
  if (ReplaceLabel) ReplaceLabel->setText(t::ReplaceWith);
  MatchCaseBox->setText(t::MatchCase);
  DirectionBox->setTitle(t::Direction);
  UpButton->setText(t::Up);
  DownButton->setText(t::Down);
  FindButton->setText(t::FindNext);
  if (ReplaceButton) ReplaceButton->setText(t::ReplaceOne);
  if (ReplaceAllButton) ReplaceAllButton->setText(t::ReplaceAll);
  CancelButton->setText(QString::fromStdString(velglobals::ButtonCancel));
}

QString TVelFindDialog::FindText() const { return FindEdit->text(); }

void TVelFindDialog::SetFindText(const QString& text) { FindEdit->setText(text); }

QString TVelFindDialog::ReplaceText() const {
  return ReplaceEdit ? ReplaceEdit->text() : QString();
}

void TVelFindDialog::SetReplaceText(const QString& text) {
  if (ReplaceEdit) ReplaceEdit->setText(text);
}

TFindOptions TVelFindDialog::Options() const {
  TFindOptions options = FOtherOptions;
  if (DownButton->isChecked()) options |= frDown;
  if (MatchCaseBox->isChecked()) options |= frMatchCase;
  return options;
}

void TVelFindDialog::SetOptions(TFindOptions options) {
  // Direction and case are held by the controls, so only the other bits are kept; with frDown
  // clear the Up button is checked.
  FOtherOptions = options & ~(frDown | frMatchCase);
  (options & frDown ? DownButton : UpButton)->setChecked(true);
  MatchCaseBox->setChecked(options & frMatchCase);
}

void TVelFindDialog::Execute() {
  FindEdit->setFocus();
  FindEdit->selectAll();
  exec();
}

void TVelFindDialog::Press(TFindOptions set, TFindOptions clear,
                           const std::function<void()>& handler) {
  // Clearing comes before setting: with 24 held (both replace flags), Replace gives (24 & ~16) | 8
  // = 8.
  FOtherOptions = (FOtherOptions & ~clear) | set;
  if (handler) handler();
}

// ---------------------------------------------------------------------------
// The search.

namespace {

// Text as code points; a paragraph break of the document reads as a line feed.
std::u32string CodePointsOf(QStringView text, std::vector<int>* offsets = nullptr) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  if (offsets) {
    offsets->clear();
    offsets->reserve(static_cast<std::size_t>(text.size()) + 1);
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Each code point gets the index of its first UTF-16 unit, so a pair's second unit has no
    // entry; the last entry, the text's size, marks the end.
    if (offsets) offsets->push_back(static_cast<int>(i));
    const QChar c = text[i];
    // A surrogate without a partner after it passes as a code point of its own.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += QChar::surrogateToUcs4(c, text[i + 1]);
      ++i;
    } else if (c == QChar::ParagraphSeparator) {
      out += U'\n';
    } else {
      out += c.unicode();
    }
  }
  if (offsets) offsets->push_back(static_cast<int>(text.size()));
  return out;
}

// Letters folded to small ones one character at a time, so that every
// position stays where it was.
std::u32string Folded(std::u32string text, bool matchCase) {
  if (!matchCase)
    for (char32_t& c : text) c = QChar::toLower(c);
  return text;
}

// The memo's text as code points with the document position of each.
struct TMemoText {
  std::u32string Text;
  std::vector<int> Offsets;  // one per code point, then the end

  explicit TMemoText(const QPlainTextEdit* memo) {
    Text = CodePointsOf(memo->document()->toRawText(), &Offsets);
  }
  int Position(std::size_t codePoint) const { return Offsets[codePoint]; }
  std::size_t CodePoint(int position) const {
    // A position inside a surrogate pair maps to the code point after it.
    return static_cast<std::size_t>(std::lower_bound(Offsets.begin(), Offsets.end(), position) -
                                    Offsets.begin());
  }
};

void Select(QPlainTextEdit* memo, int from, int to) {
  QTextCursor c(memo->document());
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
}

std::u32string SelectedCodePoints(const QPlainTextEdit* memo) {
  return CodePointsOf(memo->textCursor().selectedText());
}

}  // namespace

bool SearchMemo(QPlainTextEdit* memo, const QString& What, TFindOptions Options) {
  memo->setFocus();
  const bool matchCase = Options & frMatchCase;
  const std::u32string what = Folded(CodePointsOf(What), matchCase);
  // An empty pattern would match anywhere.
  if (what.empty()) return false;
  const TMemoText memoText(memo);
  const QTextCursor cursor = memo->textCursor();
  std::size_t at;
  if (Options & frDown) {
    // Searching from the end of the selection lets a repeated Find Next move past the match it
    // just selected.
    const std::size_t from = memoText.CodePoint(cursor.selectionEnd());
    const std::size_t k = Folded(memoText.Text.substr(from), matchCase).find(what);
    if (k == std::u32string::npos) return false;
    at = from + k;
  } else {
    const std::size_t before = memoText.CodePoint(cursor.selectionStart());
    // Only text before the selection start is searched: with the selection at code point 10 and a
    // three-character What, a match at 7 is found but one at 8 is not.
    at = Folded(memoText.Text.substr(0, before), matchCase).rfind(what);
    if (at == std::u32string::npos) return false;
  }
  // Offsets has an entry for the end, so a match that ends the text still maps to a position.
  Select(memo, memoText.Position(at), memoText.Position(at + what.size()));
  return true;
}

void ReplaceInMemo(QPlainTextEdit* memo, const QString& What, const QString& With,
                   TFindOptions Options) {
  const bool matchCase = Options & frMatchCase;
  const std::u32string what = CodePointsOf(What);
  // An exact selection, case included, is replaced as it stands; anything else first sends a
  // search out from the selection.
  if (SelectedCodePoints(memo) != what && !SearchMemo(memo, What, Options)) {
    // A selection that is no occurrence of the text is not the user's to lose.
    const std::u32string selected = SelectedCodePoints(memo);
    // Without frMatchCase, a selection that differs from What only in case is still replaced after
    // a failed search.
    if (selected.empty() || Folded(selected, matchCase) != Folded(what, matchCase)) return;
  }
  QTextCursor edit = memo->textCursor();
  // An empty What with nothing selected arrives here and replaces nothing.
  if (!edit.hasSelection()) return;

  // The replace-all cursors below edit the same document inside this block, so everything joins
  // one undo step.
  edit.beginEditBlock();
  const int insertedAt = edit.selectionStart();
  edit.insertText(With, QTextCharFormat());
  int caret = edit.position();

  if ((Options & frReplaceAll) && !what.empty()) {
    // The rest in one pass over the text as it stands now: each search
    // would begin after the text just inserted (forwards) or before it
    // (backwards), so no insertion is ever searched again.
    const std::u32string needle = Folded(what, matchCase);
    // A fresh snapshot, since the first insertion shifted every later position.
    const TMemoText memoText(memo);
    std::vector<std::size_t> matches;  // in the order the searches meet them
    if (Options & frDown) {
      const std::size_t from = memoText.CodePoint(caret);
      const std::u32string part = Folded(memoText.Text.substr(from), matchCase);
      for (std::size_t k = part.find(needle); k != std::u32string::npos;
           k = part.find(needle, k + needle.size()))
        matches.push_back(from + k);
    } else {
      const std::size_t limit = memoText.CodePoint(insertedAt);
      const std::u32string part = Folded(memoText.Text.substr(0, limit), matchCase);
      // end is an exclusive bound and rfind starts at end minus the needle length: with limit 10
      // and a needle of 3, rfind starts at 7; a hit at 5 sets end to 5 and the next rfind starts
      // at 2.
      for (std::size_t end = limit; end >= needle.size();) {
        const std::size_t p = part.rfind(needle, end - needle.size());
        if (p == std::u32string::npos) break;
        matches.push_back(p);
        end = p;
      }
    }
    const auto length = [&](std::size_t m) {
      // A match's length in UTF-16 units, which exceeds the needle's code-point count when it
      // holds surrogate pairs.
      return memoText.Position(m + needle.size()) - memoText.Position(m);
    };
    // Counted in UTF-16 units, the units of document positions.
    const int withLength = static_cast<int>(With.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
      // Right to left, so that the positions still to come stay valid.
      const std::size_t m = (Options & frDown) ? matches[matches.size() - 1 - i] : matches[i];
      QTextCursor c(memo->document());
      c.setPosition(memoText.Position(m));
      c.setPosition(memoText.Position(m + needle.size()), QTextCursor::KeepAnchor);
      c.insertText(With, QTextCharFormat());
    }
    if (!matches.empty()) {
      const std::size_t last = matches.back();
      // Forwards, each earlier replacement shifts the last one by its change in length: matches at
      // 10 and 20, three units each, With of five, give 20 + 5 + 2 = 27. Backwards the last match
      // is the leftmost and nothing before it has changed.
      caret = memoText.Position(last) + withLength;
      if (Options & frDown)
        for (std::size_t i = 0; i + 1 < matches.size(); ++i)
          caret += withLength - length(matches[i]);
    }
  }
  edit.endEditBlock();
  // A fresh cursor has no anchor, so nothing stays selected.
  QTextCursor after(memo->document());
  after.setPosition(caret);
  memo->setTextCursor(after);
}
