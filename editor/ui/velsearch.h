#pragma once
// Find and replace: the dialogs of the main window, which keep their texts
// and options between showings, and the search and replace steps they drive
// on the memo. Positions and lengths count Unicode characters.
#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

enum TFindOption : unsigned {
  frDown = 1u,
  frMatchCase = 2u,
  frWholeWord = 4u,  // kept, not used by the search
  frReplace = 8u,
  frReplaceAll = 16u,
};
using TFindOptions = unsigned;

class TVelFindDialog : public QDialog {
  Q_OBJECT
 public:
  // A replace dialog has the replace text and the two replace buttons.
  TVelFindDialog(QWidget* parent, bool replacing);

  QString FindText() const;
  void SetFindText(const QString& text);
  QString ReplaceText() const;
  void SetReplaceText(const QString& text);
  TFindOptions Options() const;
  void SetOptions(TFindOptions options);

  // Shows the dialog modally; its buttons call the handlers meanwhile.
  void Execute();
  // Captions from the texts of the language applied last.
  void ApplyTexts();

  std::function<void()> OnFind;     // Find Next
  std::function<void()> OnReplace;  // Replace and Replace All

  QLineEdit* FindEdit;
  QLineEdit* ReplaceEdit = nullptr;
  QLabel* FindLabel;
  QLabel* ReplaceLabel = nullptr;
  QCheckBox* MatchCaseBox;
  QGroupBox* DirectionBox;
  QRadioButton *UpButton, *DownButton;
  QPushButton* FindButton;
  QPushButton *ReplaceButton = nullptr, *ReplaceAllButton = nullptr;
  QPushButton* CancelButton;

 private:
  void Press(TFindOptions set, TFindOptions clear, const std::function<void()>& handler);

  TFindOptions FOtherOptions = 0;  // the options without a control of their own
};

// Selects the next occurrence of What after the selection (frDown) or the
// last one wholly before it; letter case counts only with frMatchCase.
// Nothing found: the selection stays and the result is false. The memo
// takes the focus either way; an empty What finds nothing.
bool SearchMemo(QPlainTextEdit* memo, const QString& What, TFindOptions Options);

// Replaces the selection with With when it is What exactly; otherwise first
// searches as SearchMemo does and replaces what that finds. With
// frReplaceAll it goes on in the chosen direction until nothing more is
// found, as one undo step. Afterwards nothing is selected and the caret
// stands after the last text inserted.
void ReplaceInMemo(QPlainTextEdit* memo, const QString& What, const QString& With,
                   TFindOptions Options);
