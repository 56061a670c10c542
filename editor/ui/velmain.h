#pragma once
// The main window: the document in one memo, the editor's commands, the
// settings check before every save and open, and the close question.
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <memory>
#include <string>

#include "editor/ui/vellang.h"
#include "editor/ui/velmemo.h"

class QAction;
class QPushButton;
class QMenu;
class QPrinter;
class QStatusBar;
class QToolBar;
class TVelFindDialog;

class TVelmor : public QMainWindow, public TLangHost {
  Q_OBJECT
 public:
  TVelmor();
  ~TVelmor() override;

  TVelMemo* RichMemo1;
  QToolBar* ToolBar1;
  QStatusBar* StatusBar1;
  std::array<QLabel*, 5> StatusPanels{};
  QPixmap Image1;  // the background tile of this window and of the dialogs

  QAction *ActionNew, *ActionOpen, *ActionSave, *ActionSaveAs, *ActionPrintSetup, *ActionPrint,
      *ActionExit, *ActionUndo, *ActionCut, *ActionCopy, *ActionPaste, *ActionSelectAll,
      *ActionFind, *ActionSearch, *ActionReplace, *ActionTunes, *ActionLang, *ActionHelp,
      *ActionInternet, *ActionInfo;
  QMenu *MenuItem1, *MenuItem2, *MenuItem3, *MenuItem4, *MenuItem5;
  QMenu* PopupMenu1;
  TVelFindDialog* FindDialog1;
  TVelFindDialog* ReplaceDialog1;

  // The document's file name, held in the caption; empty while it has none.
  std::string Caption() const;
  void SetCaption(const std::string& fileName);

  // Shows the window maximised, its normal geometry the designed size
  // centred on the screen.
  void ShowAtStart();

  bool CheckTunes();
  bool SaveDocument(bool UseCaptionFile);

  void ActionNewExecute();
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionSaveAsExecute();
  void ActionExitExecute();
  void ActionTunesExecute();
  void ActionLangExecute();
  void ActionInfoExecute();
  void ActionPrintSetupExecute();
  void ActionPrintExecute();
  void ActionFindExecute();
  void ActionSearchExecute();
  void ActionReplaceExecute();
  void ActionHelpExecute();
  void ActionInternetExecute();
  void FindDialog1Find();
  void ReplaceDialog1Find();
  void ReplaceDialog1Replace();
  // The printer that Print Setup sets up and Print prints on, made when first needed.
  QPrinter& Printer();
  // Follows every change of the memo: caret and selection figures, Save.
  void ApplicationProperties1Idle();

  // TLangHost: the captions and hints of the commands, the menu titles, and
  // the find and replace dialogs.
  void AddLangTargets(TLangTargets& targets) override;
  void LangApplied() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  bool FormCloseQuery();
  void FormClose();
  // Hands a save or an open to the encryption dialog; true when it completed.
  // A save over the file whose text did not open as text asks first.
  bool RunJob(const std::string& fileName, bool save);
  bool MaySaveOver(const std::string& fileName);
  // Opens a page in a web browser; says so when none could be started.
  QAction* MakeAction(const QString& caption, const QKeySequence& shortcut, const char* theme,
                      const char* image, const QString& hint, void (TVelmor::*handler)());
  void BuildMenus();

  std::string FCaption;
  // The file whose last open gave bytes that are no UTF-8, until the user
  // agrees to save over it; empty when there is none.
  std::string FNotUtf8File;
  bool FStatusPending = false;  // an update of the status figures is on its way
  std::unique_ptr<QPrinter> FPrinter;
};

extern TVelmor* Velmor;
