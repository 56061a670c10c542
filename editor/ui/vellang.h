#pragma once
// The language window: the languages of the language list, the choice stored
// in the program-folder settings file, and the application of a language
// file's texts to the windows and the message table.
#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/core/vellangfile.h"

class QLocale;
class QString;

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The setters of a language text, by the target names of vellangfile::InterfaceTexts().
using TLangTargets = std::map<std::string, std::function<void(const QString&)>>;

// What the language window needs of the window whose commands it names.
class TLangHost {
 public:
  // Adds the setters of the host's own texts.
  virtual void AddLangTargets(TLangTargets& targets) = 0;
  // A language has been applied: texts the host builds from the message
  // table follow it.
  virtual void LangApplied() = 0;

 protected:
  ~TLangHost() = default;
};

class TLang : public QDialog {
  Q_OBJECT
 public:
  // Needs the settings window and the host (none for a window of its own):
  // its creation applies the chosen language to them.
  TLang(QWidget* parent, TLangHost* host);
  ~TLang() override;

  QWidget* Panel1;
  QGroupBox* RadioLang;
  // The lines of the language file last loaded; never shown.
  vellangfile::TLangFile LngMemo1;
  QGroupBox* GroupBox1;
  QPushButton *BitBtnOK, *BitBtnSave, *BitBtnCancel;

  // The radio group: its items and the selected one (-1 for none).
  QStringList Items() const;
  int ItemIndex() const;
  void SetItemIndex(int index);

  void LoadLanguage(const std::string& FileName);
  std::string LangValue(const std::string& Section, const std::string& Key,
                        const std::string& Default) const;

  void BitBtnOKClick();
  void BitBtnSaveClick();
  void BitBtnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormActivate();
  void SetItems(const std::vector<std::string>& items);
  // Takes the entry of the selected item into LangName and LangCharset and
  // gives the path of its language file.
  std::string SelectEntry();

  QButtonGroup* FGroup;
  std::vector<QRadioButton*> FItems;
  TLangHost* FHost;

  friend TLangTargets LangTextTargets(TLang& lang);
};

extern TLang* Lang;

// The locale of a language list's stem ("Russian" or a code such as "ru");
// the C locale when it names no language.
QLocale LangLocale(const std::string& LangName);
// Replaces Qt's own translations by those of the language (none for English
// or an unknown one); a language Qt has no translation for keeps Qt's English.
void LoadQtTranslations(const std::string& LangName);

// The widget texts that LoadLanguage sets: those of the host and the settings
// window (when they exist) and those of the language window lang.
TLangTargets LangTextTargets(TLang& lang);
