#pragma once
#include <QPlainTextEdit>
#include <string>

class QMimeData;

// The memo. Its text is the document's bytes decoded as UTF-8; characters
// that a text document cannot hold as they are (carriage returns, paragraph
// separators, bytes that are no UTF-8) stand in it as marked placeholders,
// so that Bytes() gives back exactly what SetBytes() was handed.
class TVelMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TVelMemo(QWidget* parent = nullptr);

  std::string Bytes() const;
  void SetBytes(const std::string& bytes);
  // The bytes of the current selection, as copied to the clipboard.
  std::string SelectedBytes() const;

  // Caret and selection counted in Unicode characters, from 0.
  int CaretColumn() const;
  int CaretLine() const;
  int SelStart() const;
  int SelLength() const;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void InsertBytes(QTextCursor& cursor, const std::string& bytes);
  void DropPlaceholderFormat();
  void NoteInsertion(int position, int added);
  int CodePointsBefore(int position) const;

  // Whether a character outside the Basic Multilingual Plane has come in;
  // until then positions count characters already.
  bool FMayHoldAstral = false;
};
