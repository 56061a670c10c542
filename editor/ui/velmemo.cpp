#include "editor/ui/velmemo.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace {

// Marks a placeholder character; the value is the character it stands for,
// or ByteMark + the byte for a byte that is no UTF-8.
constexpr int OriginalProperty = QTextFormat::UserProperty + 1;
constexpr int ByteMark = 0x110000;

char16_t PlaceholderFor(int original) {
  if (original == '\r') return u'\u21B5';
  if (original == 0x2029) return u'\u00B6';
  return u'\uFFFD';
}

// QTextDocument takes these as block separators, so they cannot stand as they are.
bool NeedsPlaceholder(char32_t c) {
  return c == U'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t Utf8Length(const std::string& s, std::size_t i, char32_t& cp) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = at(i);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char c = at(i + k);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int CodePoints(QStringView text) {
  int n = 0;
  for (const QChar c : text)
    if (!c.isLowSurrogate()) ++n;
  return n;
}

// Code points of the document before the position pos.
int CountCodePointsBefore(const QTextDocument* doc, int pos) {
  const QTextBlock target = doc->findBlock(pos);
  int n = 0;
  for (QTextBlock b = doc->begin(); b.isValid() && b != target; b = b.next())
    n += CodePoints(b.text()) + 1;
  return n + CodePoints(QStringView(target.text()).left(pos - target.position()));
}

}  // namespace

TVelMemo::TVelMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TVelMemo::DropPlaceholderFormat);
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { NoteInsertion(position, added); });
}

void TVelMemo::NoteInsertion(int position, int added) {
  if (FMayHoldAstral || added <= 0) return;
  QTextCursor c(document());
  const int end = std::min(position + added, document()->characterCount() - 1);
  c.setPosition(std::min(position, end));
  c.setPosition(end, QTextCursor::KeepAnchor);
  for (const QChar ch : c.selectedText())
    if (ch.isSurrogate()) {
      FMayHoldAstral = true;
      return;
    }
}

int TVelMemo::CodePointsBefore(int position) const {
  return FMayHoldAstral ? CountCodePointsBefore(document(), position) : position;
}

void TVelMemo::DropPlaceholderFormat() {
  // Typing next to a placeholder must not make the typed text a placeholder.
  if (currentCharFormat().hasProperty(OriginalProperty)) setCurrentCharFormat(QTextCharFormat());
}

void TVelMemo::InsertBytes(QTextCursor& cursor, const std::string& bytes) {
  const QTextCharFormat plain;
  QTextCharFormat marked;
  marked.setForeground(QColor(150, 150, 150));
  QString run;
  const auto flush = [&] {
    if (!run.isEmpty()) cursor.insertText(run, plain);
    run.clear();
  };
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t len = Utf8Length(bytes, i, cp);
    int original = -1;
    if (len == 0)
      original = ByteMark + static_cast<unsigned char>(bytes[i]);
    else if (NeedsPlaceholder(cp))
      original = static_cast<int>(cp);
    if (original >= 0) {
      flush();
      marked.setProperty(OriginalProperty, original);
      cursor.insertText(QString(QChar(PlaceholderFor(original))), marked);
      i += len == 0 ? 1 : len;
      continue;
    }
    if (cp >= 0x10000) {
      run += QChar(QChar::highSurrogate(cp));
      run += QChar(QChar::lowSurrogate(cp));
    } else {
      run += QChar(static_cast<char16_t>(cp));
    }
    i += len;
  }
  flush();
}

void TVelMemo::SetBytes(const std::string& bytes) {
  QTextDocument* doc = document();
  {
    // One notice for the whole text, not one per piece inserted.
    const QSignalBlocker quiet(this);
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    FMayHoldAstral = false;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();  // one layout pass at the end
    InsertBytes(cursor, bytes);
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    setTextCursor(QTextCursor(doc));
    setCurrentCharFormat(QTextCharFormat());
  }
  emit textChanged();
  emit cursorPositionChanged();
}

namespace {

// The bytes of the document between two positions (UTF-16 units).
std::string BytesBetween(const QTextDocument* doc, int from, int to) {
  std::string out;
  for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const int start = std::max(from, f.position());
      const int end = std::min(to, f.position() + f.length());
      if (start >= end) continue;
      const QString text = f.text().mid(start - f.position(), end - start);
      const QVariant original = f.charFormat().property(OriginalProperty);
      if (!original.isValid()) {
        out += text.toStdString();
        continue;
      }
      const int value = original.toInt();
      for (const QChar c : text) {
        if (c.unicode() != PlaceholderFor(value))
          out += QString(c).toStdString();
        else if (value >= ByteMark)
          out += static_cast<char>(value - ByteMark);
        else
          AppendUtf8(out, static_cast<char32_t>(value));
      }
    }
    const int separator = b.position() + b.length() - 1;
    if (b.next().isValid() && separator >= from && separator < to) out += '\n';
  }
  return out;
}

}  // namespace

std::string TVelMemo::Bytes() const {
  return BytesBetween(document(), 0, document()->characterCount());
}

std::string TVelMemo::SelectedBytes() const {
  const QTextCursor c = textCursor();
  return BytesBetween(document(), c.selectionStart(), c.selectionEnd());
}

QMimeData* TVelMemo::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  mime->setText(QString::fromStdString(SelectedBytes()));
  return mime;
}

void TVelMemo::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  QTextCursor cursor = textCursor();
  {
    const QSignalBlocker quiet(this);
    cursor.beginEditBlock();
    InsertBytes(cursor, source->text().toStdString());
    cursor.endEditBlock();
    setTextCursor(cursor);
  }
  emit textChanged();
  emit cursorPositionChanged();
  ensureCursorVisible();
}

int TVelMemo::CaretColumn() const {
  const QTextCursor c = textCursor();
  if (!FMayHoldAstral) return c.positionInBlock();
  return CodePoints(QStringView(c.block().text()).left(c.positionInBlock()));
}

int TVelMemo::CaretLine() const { return textCursor().blockNumber(); }

int TVelMemo::SelStart() const { return CodePointsBefore(textCursor().selectionStart()); }

int TVelMemo::SelLength() const {
  const QTextCursor c = textCursor();
  if (!c.hasSelection()) return 0;
  return CodePointsBefore(c.selectionEnd()) - SelStart();
}
