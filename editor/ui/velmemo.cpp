// The memo holds the document's bytes as text. QTextDocument cannot hold
// every byte string as it is: a byte that is no UTF-8 has no character, and
// CR, U+2029, U+FDD0 and U+FDD1 turn into block breaks on the way in. Each
// of these stands in the memo as one character of a reserved private-use
// range that encodes what it stands for, the way a surrogate-escape decoder
// maps each invalid byte to a code point of its own:
//
//   U+F780..U+F7FF  the byte 0x80..0xFF that is no UTF-8
//   U+F70D          CR
//   U+F729          U+2029
//   U+F750, U+F751  U+FDD0, U+FDD1
//
// A real character of the range U+F700..U+F7FF in the document is escaped
// too, as its three bytes, so the mapping back to bytes is exact. The record
// of what a placeholder stands for is the character itself, not a character
// format, a side table or anything else Qt could drop or misplace: whatever
// selections, format changes, undo and redo, drag and drop or input methods
// do, a placeholder is copied, moved and removed as one character, and
// Encoded() turns any text of the memo back into bytes. The only code that
// must know the scheme is the way in (Decoded(), used for loading, pasting,
// dropping, typing and input methods) and the way out (Encoded()).
//
// The reserved characters have no glyph in ordinary fonts, so paintEvent()
// draws the marks the user knows over them: a grey return arrow for CR, a
// pilcrow for U+2029 and a replacement mark for a byte that is no UTF-8.
#include "editor/ui/velmemo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t ReservedFirst = 0xF700;
constexpr char16_t ReservedLast = 0xF7FF;
constexpr char16_t ByteBase = 0xF700;  // + the byte, 0x80..0xFF
constexpr char16_t CrMark = 0xF70D;
constexpr char16_t ParagraphMark = 0xF729;
constexpr char16_t Fdd0Mark = 0xF750;
constexpr char16_t Fdd1Mark = 0xF751;

bool IsReserved(char32_t c) { return c >= ReservedFirst && c <= ReservedLast; }

// Length of the well-formed UTF-8 sequence at s[i], or 0.
inline std::size_t Utf8Length(const unsigned char* s, std::size_t i, std::size_t n, char32_t& cp) {
  const unsigned char b = s[i];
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
  if (len > n - i) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char c = s[i + k];
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

// Blocks (lines) holding astral characters: block number and count.
using TAstralLines = std::vector<std::pair<int, int>>;

// notUtf8, when given, tells whether some byte was no UTF-8.
QString DecodeBytes(const std::string& bytes, TAstralLines* astral, bool* notUtf8 = nullptr) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Never more UTF-16 units than bytes: four bytes make at most two units.
  QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  char16_t* const begin = d;
  int line = 0;
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      if (b == '\n') ++line;
      *d++ = b == '\r' ? CrMark : b;
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = Utf8Length(s, i, n, cp);
    if (len == 0) {
      *d++ = static_cast<char16_t>(ByteBase + b);
      if (notUtf8) *notUtf8 = true;
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      *d++ = QChar::highSurrogate(cp);
      *d++ = QChar::lowSurrogate(cp);
      if (astral) {
        if (astral->empty() || astral->back().first != line) astral->emplace_back(line, 0);
        ++astral->back().second;
      }
    } else if (IsReserved(cp)) {
      for (std::size_t k = 0; k < len; ++k) *d++ = static_cast<char16_t>(ByteBase + s[i + k]);
    } else if (cp == 0x2029) {
      *d++ = ParagraphMark;
    } else if (cp == 0xFDD0) {
      *d++ = Fdd0Mark;
    } else if (cp == 0xFDD1) {
      *d++ = Fdd1Mark;
    } else {
      *d++ = static_cast<char16_t>(cp);
    }
    i += len;
  }
  out.truncate(d - begin);
  return out;
}

// The mark drawn over a reserved character.
QChar MarkFor(char16_t c) {
  if (c == CrMark) return QChar(0x21B5);
  if (c == ParagraphMark) return QChar(0x00B6);
  return QChar(0xFFFD);
}

int AstralIn(QStringView text) {
  int n = 0;
  for (const QChar c : text) n += c.isHighSurrogate();
  return n;
}

}  // namespace

const char* const TVelMemo::BytesMimeType = "application/x-quorvan-bytes";

QString TVelMemo::Decoded(const std::string& bytes) { return DecodeBytes(bytes, nullptr); }

namespace {

// The bytes a unit of the memo's text stands for, beyond one; next is the
// unit after it. Bit operations only, no branch: the compiler takes many
// units at a time.
inline std::uint32_t ExtraBytes(std::uint32_t u, std::uint32_t next) {
  const std::uint32_t one =
      std::uint32_t(u == 0x2029) | std::uint32_t(u - 0xF780u <= 0x7Fu) | std::uint32_t(u == CrMark);
  // A surrogate pair counts 2 + 2 below, and is 4 bytes.
  const std::uint32_t pair =
      std::uint32_t(u - 0xD800u < 0x400u) & std::uint32_t(next - 0xDC00u < 0x400u);
  return std::uint32_t(u >= 0x80) + std::uint32_t(u >= 0x800) - 2 * (one | pair);
}

// The character a placeholder of a single character stands for, or 0.
inline char16_t StoodFor(char16_t u) {
  switch (u) {
    case CrMark:
      return u'\r';
    case ParagraphMark:
      return 0x2029;
    case Fdd0Mark:
      return 0xFDD0;
    case Fdd1Mark:
      return 0xFDD1;
    default:
      return 0;
  }
}

// Every unit of the memo's text as its bytes, placeholders included.
std::string EncodeUnits(QStringView text) {
  const char16_t* s = text.utf16();
  const std::size_t n = static_cast<std::size_t>(text.size());
  // Four units at a time while they are ASCII: most text is.
  const auto ascii4 = [s](std::size_t i) {
    std::uint64_t v;
    std::memcpy(&v, s + i, sizeof v);
    return (v & 0xFF80FF80FF80FF80ull) == 0;
  };
  // First the length, so the bytes are written once into their final place.
  std::size_t size = n;
  for (std::size_t i = 0; i + 1 < n; ++i) size += ExtraBytes(s[i], s[i + 1]);
  if (n > 0) size += ExtraBytes(s[n - 1], 0);
  std::string out(size, '\0');
  auto* d = reinterpret_cast<unsigned char*>(out.data());
  const auto three = [&d](char32_t c) {
    *d++ = static_cast<unsigned char>(0xE0 | (c >> 12));
    *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  };
  // Units from..to-1: four at a time while they are ASCII, then one by one.
  const auto each = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      while (i + 4 <= to && ascii4(i)) {
        for (std::size_t k = 0; k < 4; ++k) d[k] = static_cast<unsigned char>(s[i + k]);
        d += 4;
        i += 4;
      }
      if (i >= to) break;
      const char16_t u = s[i];
      if (u < 0x80) {
        *d++ = static_cast<unsigned char>(u);
      } else if (u < 0x800) {
        *d++ = static_cast<unsigned char>(0xC0 | (u >> 6));
        *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
      } else if (u == 0x2029) {
        *d++ = '\n';  // the block separator
      } else if (u >= ByteBase + 0x80 && u <= ReservedLast) {
        *d++ = static_cast<unsigned char>(u - ByteBase);
      } else if (u == CrMark) {
        *d++ = '\r';
      } else if (const char16_t stood = StoodFor(u)) {
        three(stood);
      } else if (QChar::isHighSurrogate(u) && i + 1 < to && QChar::isLowSurrogate(s[i + 1])) {
        const char32_t c = QChar::surrogateToUcs4(u, s[++i]);
        *d++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *d++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else {
        three(QChar::isSurrogate(u) ? 0xFFFD : u);  // a lone half cannot come from bytes
      }
    }
  };
  each(0, n);
  return out;
}

#if defined(__SSE2__)
// Eight units at once: masks (two bits a unit) of those that are ASCII, of
// those below U+0800, and of those that need a look of their own
// (surrogates, U+2029 and the reserved range), the latter apart.
struct TLook8 {
  unsigned Ascii, Below800, Surrogates, Marks;
};

inline unsigned Ones32(std::uint32_t x) {
  // Without relying on a popcount instruction, which plain x86-64 lacks.
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

inline TLook8 Look8(const char16_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto masked = [&v](int mask, int value) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(mask))),
                                             _mm_set1_epi16(short(value))));
  };
  const int separators = _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(0x2029)));
  return {unsigned(masked(0xFF80, 0)), unsigned(masked(0xF800, 0)),
          unsigned(masked(0xF800, 0xD800)), unsigned(masked(0xFF00, 0xF700) | separators)};
}
#endif

}  // namespace

std::string TVelMemo::Encoded(QString text) {
  // Text without bytes that are no UTF-8 and without unpaired surrogates
  // goes through Qt's own encoder, which is several times faster than a unit
  // loop: the placeholders it has are first put back, in place, as the
  // characters they stand for, and the block separators as line feeds.
  const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
  const std::size_t n = static_cast<std::size_t>(text.size());
  std::size_t size = n, bytes = 0, highs = 0, lows = 0, pairs = 0;
  const auto count = [&](std::size_t i) {
    const std::uint32_t u = s[i];
    const std::uint32_t next = i + 1 < n ? s[i + 1] : 0;
    const std::uint32_t high = u - 0xD800u < 0x400u;
    size += ExtraBytes(u, next);
    bytes += u - 0xF780u <= 0x7Fu;
    highs += high;
    lows += u - 0xDC00u < 0x400u;
    pairs += high & std::uint32_t(next - 0xDC00u < 0x400u);
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const TLook8 l = Look8(s + i);
    if (l.Surrogates != 0) {
      for (std::size_t k = i; k < i + 8; ++k) count(k);
      if (bytes != 0) return EncodeUnits(text);
      continue;
    }
    size += Ones32((~l.Ascii & 0xFFFFu) | (~l.Below800 & 0xFFFFu) << 16) / 2;
    // Counted as three bytes each above: a separator and a CR are one, a
    // byte that is no UTF-8 sends the text the slow way.
    for (unsigned m = l.Marks; m != 0; m &= m - 1, m &= m - 1) {
      const char16_t u = s[i + std::countr_zero(m) / 2];
      if (u == 0x2029 || u == CrMark)
        size -= 2;
      else if (u - 0xF780u <= 0x7Fu)
        return EncodeUnits(text);
    }
  }
#endif
  for (; i < n; ++i) count(i);
  if (bytes != 0 || highs != pairs || lows != pairs) return EncodeUnits(text);

  char16_t* w = reinterpret_cast<char16_t*>(text.data());
  const auto restore = [w](std::size_t k) {
    if (w[k] == 0x2029)
      w[k] = u'\n';
    else if (const char16_t c = StoodFor(w[k]))
      w[k] = c;
  };
  i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8)
    for (unsigned m = Look8(w + i).Marks; m != 0; m &= m - 1, m &= m - 1)
      restore(i + std::countr_zero(m) / 2);
#endif
  for (; i < n; ++i) restore(i);

  // Well-formed UTF-16 has one UTF-8 length: the one counted above. The
  // slack keeps any wide store of the encoder inside the buffer.
  constexpr std::size_t Slack = 64;
  std::string out(size + Slack, '\0');
  QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const char* end = encoder.appendToBuffer(out.data(), QStringView(w, text.size()));
  if (end != out.data() + size) throw std::runtime_error("the text could not be encoded");
  out.resize(size);
  return out;
}

TVelMemo::TVelMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FBlockCount = document()->blockCount();
  connect(document(), &QTextDocument::contentsChange, this, &TVelMemo::NoteChange);
}

void TVelMemo::NoteChange(int position, int /*removed*/, int added) {
  if (FLoading) return;
  const QTextDocument* doc = document();
  const int blocks = doc->blockCount();
  const int grown = blocks - FBlockCount;
  FBlockCount = blocks;
  const int last = doc->characterCount() - 1;
  const QTextBlock first = doc->findBlock(std::clamp(position, 0, last));
  const int from = first.blockNumber();
  const int to = doc->findBlock(std::clamp(position + added, 0, last)).blockNumber();
  const int oldTo = to - grown;

  const auto lo = std::lower_bound(FAstralBlock.begin(), FAstralBlock.end(), from);
  const auto hi = std::upper_bound(lo, FAstralBlock.end(), oldTo);
  const std::size_t at = static_cast<std::size_t>(lo - FAstralBlock.begin());
  const bool had = lo != hi;

  // The common case, a change inside one line without astral characters:
  // only the inserted characters need a look.
  std::vector<std::pair<int, int>> fresh;
  if (from == to && grown == 0 && !had) {
    int n = 0;
    if (added > 0 && added <= 256) {
      for (int p = position; p < position + added; ++p) n += doc->characterAt(p).isHighSurrogate();
    } else if (added > 0) {
      n = AstralIn(first.text());
    }
    if (n == 0) return;
    fresh.emplace_back(from, n);
  } else {
    QTextBlock b = first;
    for (int k = from; k <= to && b.isValid(); ++k, b = b.next())
      if (const int n = AstralIn(b.text())) fresh.emplace_back(k, n);
  }

  const std::size_t end = static_cast<std::size_t>(hi - FAstralBlock.begin());
  FAstralBlock.erase(FAstralBlock.begin() + static_cast<std::ptrdiff_t>(at),
                     FAstralBlock.begin() + static_cast<std::ptrdiff_t>(end));
  FAstralCount.erase(FAstralCount.begin() + static_cast<std::ptrdiff_t>(at),
                     FAstralCount.begin() + static_cast<std::ptrdiff_t>(end));
  if (grown != 0)
    for (std::size_t i = at; i < FAstralBlock.size(); ++i) FAstralBlock[i] += grown;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    FAstralBlock.insert(FAstralBlock.begin() + static_cast<std::ptrdiff_t>(at + i), fresh[i].first);
    FAstralCount.insert(FAstralCount.begin() + static_cast<std::ptrdiff_t>(at + i),
                        fresh[i].second);
  }
  FPrefixValid = std::min(FPrefixValid, at);
}

int TVelMemo::AstralBefore(int blockNumber) const {
  const std::size_t k = static_cast<std::size_t>(
      std::lower_bound(FAstralBlock.begin(), FAstralBlock.end(), blockNumber) -
      FAstralBlock.begin());
  if (k == 0) return 0;
  FAstralPrefix.resize(FAstralBlock.size() + 1);
  if (FPrefixValid == 0) {
    FAstralPrefix[0] = 0;
    FPrefixValid = 1;
  }
  for (; FPrefixValid <= k; ++FPrefixValid)
    FAstralPrefix[FPrefixValid] = FAstralPrefix[FPrefixValid - 1] + FAstralCount[FPrefixValid - 1];
  return FAstralPrefix[k];
}

int TVelMemo::AstralInBlock(int blockNumber) const {
  const auto it = std::lower_bound(FAstralBlock.begin(), FAstralBlock.end(), blockNumber);
  return it != FAstralBlock.end() && *it == blockNumber
             ? FAstralCount[static_cast<std::size_t>(it - FAstralBlock.begin())]
             : 0;
}

int TVelMemo::CodePointsBefore(int position) const {
  const QTextBlock block = document()->findBlock(position);
  const int number = block.blockNumber();
  int astral = AstralBefore(number);
  if (AstralInBlock(number) > 0)
    astral += AstralIn(QStringView(block.text()).left(position - block.position()));
  return position - astral;
}

void TVelMemo::SetBytes(const std::string& bytes) {
  TAstralLines astral;
  FLoadedNotUtf8 = false;
  const QString text = DecodeBytes(bytes, &astral, &FLoadedNotUtf8);
  FLoading = true;
  setPlainText(text);  // Qt's own bulk path: one insertion, no undo history
  FLoading = false;
  FBlockCount = document()->blockCount();
  FAstralBlock.clear();
  FAstralCount.clear();
  for (const auto& [line, count] : astral) {
    FAstralBlock.push_back(line);
    FAstralCount.push_back(count);
  }
  FPrefixValid = 0;
}

std::string TVelMemo::Bytes() const { return Encoded(document()->toRawText()); }

std::string TVelMemo::SelectedBytes() const { return Encoded(textCursor().selectedText()); }

void TVelMemo::InsertText(const QString& memoText) {
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.insertText(memoText, QTextCharFormat());
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TVelMemo::InsertBytes(const std::string& bytes) { InsertText(Decoded(bytes)); }

QMimeData* TVelMemo::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  const std::string bytes = SelectedBytes();
  mime->setData(QString::fromLatin1(BytesMimeType), QByteArray(bytes.data(), bytes.size()));
  // Other programs get plain UTF-8 text; a leading BOM stays in it.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  mime->setText(utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
  return mime;
}

bool TVelMemo::canInsertFromMimeData(const QMimeData* source) const {
  return source && (source->hasFormat(QString::fromLatin1(BytesMimeType)) || source->hasText());
}

void TVelMemo::insertFromMimeData(const QMimeData* source) {
  if (!source) return;
  const QString own = QString::fromLatin1(BytesMimeType);
  if (source->hasFormat(own)) {
    const QByteArray bytes = source->data(own);
    InsertBytes(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } else if (source->hasText()) {
    InsertBytes(source->text().toStdString());  // its UTF-8, exactly
  }
}

namespace {

// Characters that must not reach the document as they are.
bool NeedsEscape(QStringView text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (IsReserved(u) || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1) return true;
  }
  return false;
}

}  // namespace

void TVelMemo::keyPressEvent(QKeyEvent* event) {
  // A key with Alt is a command that found no taker, never typing (Qt would
  // type its letter); AltGr arrives without Alt, so its characters still type.
  if ((event->modifiers() & Qt::AltModifier) && !event->text().isEmpty()) {
    event->ignore();
    return;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Shift+Enter (and Meta+Enter) would insert U+2028, a line break on the
    // screen that is no line feed in the bytes: every Enter is a line feed.
    QKeyEvent plain(event->type(), event->key(), event->modifiers() & Qt::KeypadModifier,
                    event->text(), event->isAutoRepeat(), event->count());
    QPlainTextEdit::keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
    return;
  }
  if (!isReadOnly() && NeedsEscape(event->text()) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    InsertBytes(event->text().toStdString());
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TVelMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (!NeedsEscape(event->commitString())) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent escaped(event->preeditString(), event->attributes());
  escaped.setCommitString(Decoded(event->commitString().toStdString()), event->replacementStart(),
                          event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&escaped);
  event->setAccepted(escaped.isAccepted());
}

void TVelMemo::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  const QTextDocument* doc = document();
  const QRect area = event->rect();
  const QTextCursor cursor = textCursor();
  const int selFrom = cursor.selectionStart(), selTo = cursor.selectionEnd();
  QPainter painter(viewport());
  const QFontMetricsF metrics(font());
  // Blocks stand where QPlainTextEdit::paintEvent draws them.
  QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QPointF top = offset;
    const QRectF r = blockBoundingRect(block).translated(offset);
    offset.ry() += r.height();
    if (r.top() > area.bottom()) break;
    if (!block.isVisible() || r.bottom() < area.top()) continue;
    const QTextLayout* layout = block.layout();
    const QPointF origin = top + layout->position();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      // Only the columns on the screen: a line may be very long.
      const int first = std::max(line.textStart(), line.xToCursor(area.left() - origin.x()) - 1);
      const int end = std::min(line.textStart() + line.textLength(),
                               line.xToCursor(area.right() - origin.x()) + 1);
      for (int k = first; k < end; ++k) {
        const int at = block.position() + k;
        const char16_t u = doc->characterAt(at).unicode();
        if (!IsReserved(u)) continue;
        const qreal x = origin.x() + line.cursorToX(k);
        const qreal x2 = origin.x() + line.cursorToX(k + 1);
        const QRectF cell(x, origin.y() + line.y(), x2 - x, line.height());
        const bool selected = at >= selFrom && at < selTo;
        // The caret may stand at the cell's left edge: leave that column to it.
        const QRectF fill = cursor.position() == at ? cell.adjusted(1, 0, 0, 0) : cell;
        painter.fillRect(fill, selected ? palette().highlight() : palette().base());
        const QChar mark = MarkFor(u);
        const qreal wide = metrics.horizontalAdvance(mark);
        painter.save();
        painter.translate(cell.center());
        // Narrowed, not shrunk, when the cell is narrower than the mark.
        if (wide > cell.width() && wide > 0) painter.scale(cell.width() / wide, 1);
        painter.setFont(font());
        painter.setPen(selected ? palette().highlightedText().color() : QColor(150, 150, 150));
        const QRectF box(-wide / 2 - 1, -cell.height() / 2, wide + 2, cell.height());
        painter.drawText(box, Qt::AlignCenter, QString(mark));
        painter.restore();
      }
    }
  }
}

int TVelMemo::CaretColumn() const {
  const QTextCursor c = textCursor();
  const int column = c.positionInBlock();
  if (AstralInBlock(c.blockNumber()) == 0) return column;
  return column - AstralIn(QStringView(c.block().text()).left(column));
}

int TVelMemo::CaretLine() const { return textCursor().blockNumber(); }

int TVelMemo::SelStart() const { return CodePointsBefore(textCursor().selectionStart()); }

int TVelMemo::SelLength() const {
  const QTextCursor c = textCursor();
  if (!c.hasSelection()) return 0;
  return CodePointsBefore(c.selectionEnd()) - SelStart();
}
