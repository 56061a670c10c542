#pragma once
// The settings window: which passes a save or an open runs (kept in the
// per-user settings file), the password typed twice, and the creation and
// loading of the CHR and BIT transposition keys.
#include <QDialog>
#include <array>
#include <string>

#include "editor/core/velkeys.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TTunes : public QDialog {
  Q_OBJECT
 public:
  explicit TTunes(QWidget* parent);
  ~TTunes() override;

  QGroupBox *BoxMetod, *BoxPswrd, *BoxCHR, *BoxBIT, *BoxButton;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7,
      *CheckBox8, *CheckBox9, *CheckBox10, *CheckBox11, *CheckBox12, *CheckBox13;
  QCheckBox *btCheckBox1, *btCheckBox2;
  QLineEdit *Password1, *Password2;
  QLabel *Label1, *Label2;
  // Labelled edits: the edit and its label.
  QLineEdit *LengthKeyCHR, *LengthKeyBIT, *FileKeyCHR, *FileKeyBIT;
  QLabel *LengthKeyCHRLabel, *LengthKeyBITLabel, *FileKeyCHRLabel, *FileKeyBITLabel;
  QPushButton *CreateKeyCHR, *CreateKeyBIT, *OpenFileKeyCHR, *OpenFileKeyBIT;
  QPushButton *BitBtnOK, *BitBtnSave, *BitBtnCancel;

  // The box of a pass step, 1 to 15 in pass order; null outside.
  QCheckBox* PassBox(int step) const;

  void BitBtnOKClick();
  void BitBtnSaveClick();
  void BitBtnCancelClick();
  void CheckBox1Change();
  void btCheckBox1Change();
  void btCheckBox2Change();
  void CreateKeyCHRClick();
  void CreateKeyBITClick();
  void OpenFileKeyCHRClick();
  void OpenFileKeyBITClick();
  // Whether a character typed into a length field goes in; the field's
  // text may be set to the largest length instead.
  bool LengthKeyCHRKeyPress(char key);
  bool LengthKeyBITKeyPress(char key);

  // The per-user settings file.
  static std::string SettingsFileName();

  // Cancel and Escape: the boxes as they were
  // when the window was shown.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormActivate();
  QGroupBox* MakeKeyGroup(const QString& title, const QString& length, QLineEdit*& lengthEdit,
                          QLabel*& lengthLabel, QPushButton*& create, QLineEdit*& fileEdit,
                          QLabel*& fileLabel, QPushButton*& open);
  bool LengthKeyPress(QLineEdit* field, char key);
  static std::int64_t LengthOf(const QLineEdit* field);
  void CreateKey(velkeys::TKeyKind kind, QLineEdit* lengthEdit, QLineEdit* fileEdit);
  void OpenFileKey(velkeys::TKeyKind kind, QLineEdit* lengthEdit, QLineEdit* fileEdit);

  std::array<QCheckBox*, 15> FPassBoxes{};
};

extern TTunes* Tunes;
