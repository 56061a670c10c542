#pragma once
#include <QPlainTextEdit>
#include <string>
#include <vector>

class QMimeData;

// The memo. Its text is the document's bytes; what a text document cannot
// hold as it is stands in it as a reserved character that itself says what it
// stands for (see velmemo.cpp), so that Bytes() gives back exactly what
// SetBytes() was handed, and every edit changes exactly the bytes it touches.
class TVelMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TVelMemo(QWidget* parent = nullptr);

  // The private clipboard type that carries a selection's exact bytes.
  static const char* const BytesMimeType;

  std::string Bytes() const;
  void SetBytes(const std::string& bytes);
  // Whether the bytes last handed to SetBytes held some that are no UTF-8:
  // a text that did not come out as text, as a wrong password gives.
  bool LoadedNotUtf8() const { return FLoadedNotUtf8; }
  // The bytes of the current selection, as copied to the clipboard.
  std::string SelectedBytes() const;
  // Inserts bytes at the caret, replacing the selection, as one undo step.
  void InsertBytes(const std::string& bytes);

  // The memo's own text for these bytes, and the bytes of such a text.
  static QString Decoded(const std::string& bytes);
  static std::string Encoded(QString text);

  // Caret and selection counted in Unicode characters, from 0.
  int CaretColumn() const;
  int CaretLine() const;
  int SelStart() const;
  int SelLength() const;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void InsertText(const QString& memoText);
  void NoteChange(int position, int removed, int added);
  // Characters outside the Basic Multilingual Plane (two UTF-16 units each)
  // before the block with this number, and in a block before a column.
  int AstralBefore(int blockNumber) const;
  int AstralInBlock(int blockNumber) const;
  int CodePointsBefore(int position) const;

  // Blocks that hold astral characters, by block number, with their counts;
  // every other block holds none. Kept up to date on every change.
  std::vector<int> FAstralBlock;
  std::vector<int> FAstralCount;
  mutable std::vector<int> FAstralPrefix;  // sums before each entry, valid below FPrefixValid
  mutable std::size_t FPrefixValid = 0;
  int FBlockCount = 1;
  bool FLoading = false;
  bool FLoadedNotUtf8 = false;
};
