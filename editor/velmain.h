#pragma once
// The main window: the document in one memo, the editor's commands, the
// settings check before every save and open, and the close question.
#include <QAbstractButton>
#include <QDialog>
#include <QVBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QPushButton;
class QMenu;
class QPrinter;
class QStatusBar;
class QToolBar;
class TVelFindDialog;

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

class TVelmor : public QMainWindow {
    Q_OBJECT
public:
    TVelmor();
    ~TVelmor() override;

    TVelMemo* RichMemo1;
    QToolBar* ToolBar1;
    QStatusBar* StatusBar1;
    std::array<QLabel*, 5> StatusPanels{};
    QPixmap Image1; // the background tile of this window and of the dialogs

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    // Hands a save or an open to the encryption dialog; true when it completed.
    bool RunJob(const std::string& fileName, bool save);
    QAction* MakeAction(const QString& caption, const QKeySequence& shortcut, const char* theme,
                        const char* image, const QString& hint, void (TVelmor::*handler)());
    void BuildMenus();

    std::string FCaption;
    std::unique_ptr<QPrinter> FPrinter;
};

// Runs a command's handler; an error escaping it is shown in the error box
// and the program goes on.
void VelGuard(const std::function<void()>& handler);

// Clicks on the button run the form's handler through VelGuard.
template <class TForm>
void VelOnClick(QAbstractButton* button, TForm* form, void (TForm::*handler)())
{
    QObject::connect(button, &QAbstractButton::clicked, form,
                     [form, handler] { VelGuard([&] { (form->*handler)(); }); });
}

// The background tile as a palette brush of a widget.
void SetTiledBackground(QWidget* widget, const QPixmap& tile);

// The icon of a theme name, or the program's own picture where no theme has it.
QIcon VelIcon(const char* theme, const char* image);

// A button showing one of the program's own pictures beside its caption.
QPushButton* VelBitmapButton(const QString& caption, const char* image, QWidget* parent);
// The settings and language dialogs: a silver window whose panels sit edge to
// edge in one column; returns that column.
QVBoxLayout* VelSilverColumn(QDialog* dialog);
// A dialog's row of OK, Save and Cancel buttons in box, captioned from the message table.
void VelDialogButtons(QWidget* box, QPushButton*& ok, QPushButton*& save, QPushButton*& cancel);

extern TVelmor* Velmor;
