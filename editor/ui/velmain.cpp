/*
 * Builds the editor's main window and routes its commands. The constructor makes the actions,
 * connects them to handlers run through VelGuard, builds the menus, tool bar and status panels,
 * and runs FormCreate, which sets the program and user folders and clears the keys and the
 * language list. Saving and opening pass CheckTunes, then RunJob, which puts the file name and
 * direction into globals and runs the encryption dialog modally; only an accepted job changes the
 * caption or the modified flag. FNotUtf8File remembers a file whose opening gave text that was not
 * UTF-8, and saving over it asks first. Closing a modified text asks whether to save it, and the
 * window stays open when that save fails or is cancelled.
 */
#include "editor/ui/velmain.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/core/velutils.h"
#include "editor/ui/velcryp.h"
#include "editor/ui/veldialogs.h"
#include "editor/ui/velinfo.h"
#include "editor/ui/velqtutils.h"
#include "editor/ui/velsearch.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/veltune.h"
#include "editor/ui/velwidgets.h"

TVelmor* Velmor = nullptr;

namespace {

// An empty name, a missing file, a folder and any error all give false; the error_code overload
// keeps the filesystem call from throwing.
bool FileExists(const std::string& name) {
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

// Equal strings count as the same file without asking the filesystem. Otherwise equivalent
// compares the files the names point to, and a missing file or any error gives false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

}  // namespace

static void InitVelResources() {
  // The pictures live in a static library, whose resources register only when asked.
  Q_INIT_RESOURCE(images);
}

TVelmor::TVelmor() {
  InitVelResources();
  // The dialogs are installed with this window as the fallback parent before anything can show a
  // box; dialogs that a test has installed stay in place.
  InstallQtVelDialogs(this);
  setObjectName(QStringLiteral("Velmor"));
  resize(620, 480);

  Image1 = VelBackgroundTile();
  RichMemo1 = new TVelMemo(this);
  RichMemo1->setObjectName(QStringLiteral("RichMemo1"));
  setCentralWidget(RichMemo1);

  // Each action gets its caption, shortcut, icon names, hint and handler here; a null handler
  // means the command is connected elsewhere.
  ActionNew = MakeAction("New", QKeySequence(Qt::CTRL | Qt::Key_N), "document-new", "new",
                         "Create new file", &TVelmor::ActionNewExecute);
  ActionOpen = MakeAction("Open", QKeySequence(Qt::CTRL | Qt::Key_O), "document-open", "open",
                          "Open file", &TVelmor::ActionOpenExecute);
  ActionSave = MakeAction("Save", QKeySequence(Qt::CTRL | Qt::Key_S), "document-save", "save",
                          "Save file", &TVelmor::ActionSaveExecute);
  ActionSaveAs = MakeAction("SaveAs", QKeySequence(), "document-save-as", "saveas",
                            "Save file As...", &TVelmor::ActionSaveAsExecute);
  ActionPrintSetup = MakeAction("Print Setup", QKeySequence(), "document-page-setup", "printsetup",
                                "Printer Setup", &TVelmor::ActionPrintSetupExecute);
  ActionPrint = MakeAction("Print", QKeySequence(Qt::CTRL | Qt::Key_P), "document-print", "print",
                           "Print text", &TVelmor::ActionPrintExecute);
  ActionExit = MakeAction("Exit", QKeySequence(Qt::Key_F10), "application-exit", "exit",
                          "Exit from programm", &TVelmor::ActionExitExecute);
  // Undo, cut, copy, paste and select-all have no handler of their own: the connections to the
  // memo below carry them out.
  ActionUndo = MakeAction("Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "edit-undo", "undo",
                          "Undo edit text", nullptr);
  ActionCut = MakeAction("Cut", QKeySequence(Qt::CTRL | Qt::Key_X), "edit-cut", "cut",
                         "Cut edit text", nullptr);
  ActionCopy = MakeAction("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "edit-copy", "copy",
                          "Copy edit text", nullptr);
  ActionPaste = MakeAction("Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "edit-paste", "paste",
                           "Paste edit text", nullptr);
  ActionSelectAll = MakeAction("Select All", QKeySequence(Qt::CTRL | Qt::Key_A), nullptr, nullptr,
                               QString(), nullptr);
  ActionFind = MakeAction("Find", QKeySequence(Qt::CTRL | Qt::Key_F), "edit-find", "find",
                          "Find text", &TVelmor::ActionFindExecute);
  ActionSearch = MakeAction("Search Again", QKeySequence(Qt::Key_F3), "edit-find-next",
                            "searchagain", QString(), &TVelmor::ActionSearchExecute);
  ActionReplace = MakeAction("Replace", QKeySequence(Qt::CTRL | Qt::Key_H), "edit-find-replace",
                             "replace", "Search and replace text", &TVelmor::ActionReplaceExecute);
  ActionTunes = MakeAction("Encryption", QKeySequence(Qt::Key_F9), "preferences-system", "tunes",
                           QString(), &TVelmor::ActionTunesExecute);
  ActionLang = MakeAction("Language", QKeySequence(), "preferences-desktop-locale", "lang",
                          QString(), &TVelmor::ActionLangExecute);
  ActionHelp = MakeAction("Contents", QKeySequence(Qt::Key_F1), "help-contents", "contents",
                          QString(), &TVelmor::ActionHelpExecute);
  ActionInternet = MakeAction("Internet", QKeySequence(), "internet-web-browser", "internet",
                              QString(), &TVelmor::ActionInternetExecute);
  ActionInfo = MakeAction("About", QKeySequence(), "help-about", "info", QString(),
                          &TVelmor::ActionInfoExecute);

  // The memo's own commands.
  connect(ActionUndo, &QAction::triggered, RichMemo1, &QPlainTextEdit::undo);
  connect(ActionCut, &QAction::triggered, RichMemo1, &QPlainTextEdit::cut);
  connect(ActionCopy, &QAction::triggered, RichMemo1, &QPlainTextEdit::copy);
  connect(ActionPaste, &QAction::triggered, RichMemo1, &QPlainTextEdit::paste);
  connect(ActionSelectAll, &QAction::triggered, RichMemo1, &QPlainTextEdit::selectAll);

  FindDialog1 = new TVelFindDialog(this, false);
  // The search callbacks also run through VelGuard, like the actions made by MakeAction.
  FindDialog1->OnFind = [this] { VelGuard([this] { FindDialog1Find(); }); };
  ReplaceDialog1 = new TVelFindDialog(this, true);
  ReplaceDialog1->OnFind = [this] { VelGuard([this] { ReplaceDialog1Find(); }); };
  ReplaceDialog1->OnReplace = [this] { VelGuard([this] { ReplaceDialog1Replace(); }); };

  BuildMenus();

  StatusBar1 = statusBar();
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // The first four panels hold figures and are centred; any panel after them is aligned left.
  for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setMinimumWidth(50);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(i < 4 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    StatusBar1->addWidget(panel);
    StatusPanels[i] = panel;
  }

  // One update when the events of the moment are done, however many signals came.
  const auto follow = [this] {
    // The flag folds a burst of signals into one update: the first signal queues a single call,
    // and the rest return until that call clears the flag. A paste that moves the cursor, changes
    // the selection and changes the text therefore updates the panels once.
    if (FStatusPending) return;
    FStatusPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          FStatusPending = false;
          ApplicationProperties1Idle();
        },
        Qt::QueuedConnection);
  };
  connect(RichMemo1, &QPlainTextEdit::cursorPositionChanged, this, follow);
  connect(RichMemo1, &QPlainTextEdit::selectionChanged, this, follow);
  connect(RichMemo1, &QPlainTextEdit::textChanged, this, follow);
  // Save follows the modified flag at once: a command may come before the figures do.
  connect(RichMemo1, &QPlainTextEdit::modificationChanged, ActionSave, &QAction::setEnabled);

  FormCreate();
  // Fills the panels once now, since no signal has arrived yet to do it.
  ApplicationProperties1Idle();
}

TVelmor::~TVelmor() {
  if (Velmor == this) Velmor = nullptr;
}

QAction* TVelmor::MakeAction(const QString& caption, const QKeySequence& shortcut,
                             const char* theme, const char* image, const QString& hint,
                             void (TVelmor::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setShortcut(shortcut);
  // A null image means no icon, as for Select All.
  if (image) action->setIcon(VelIcon(theme, image));
  // Without a tool tip of its own an action shows its caption, whatever language it is in.
  // The hint is no status tip: one would cover the status panels while shown.
  action->setToolTip(hint);
  // A null handler adds no connection; otherwise the member function is called on this window
  // inside VelGuard.
  if (handler)
    connect(action, &QAction::triggered, this,
            [this, handler] { VelGuard([&] { (this->*handler)(); }); });
  return action;
}

void TVelmor::BuildMenus() {
  QMenuBar* bar = menuBar();
  MenuItem1 = bar->addMenu(QStringLiteral("File"));
  MenuItem1->addActions({ActionNew, ActionOpen, ActionSave, ActionSaveAs});
  MenuItem1->addSeparator();
  MenuItem1->addActions({ActionPrintSetup, ActionPrint});
  MenuItem1->addSeparator();
  MenuItem1->addAction(ActionExit);

  MenuItem2 = bar->addMenu(QStringLiteral("Edit"));
  MenuItem2->addAction(ActionUndo);
  MenuItem2->addSeparator();
  MenuItem2->addActions({ActionCut, ActionCopy, ActionPaste});
  MenuItem2->addSeparator();
  MenuItem2->addAction(ActionSelectAll);

  MenuItem3 = bar->addMenu(QStringLiteral("Search"));
  MenuItem3->addActions({ActionFind, ActionSearch, ActionReplace});

  MenuItem4 = bar->addMenu(QStringLiteral("Options"));
  MenuItem4->addActions({ActionTunes, ActionLang});

  MenuItem5 = bar->addMenu(QStringLiteral("Help"));
  MenuItem5->addActions({ActionHelp, ActionInternet});
  MenuItem5->addSeparator();
  MenuItem5->addAction(ActionInfo);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction(ActionUndo);
  PopupMenu1->addSeparator();
  PopupMenu1->addActions({ActionCut, ActionCopy, ActionPaste});
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(ActionSelectAll);
  // The memo's context menu is this window's own, holding only the editing commands; the request
  // position is in viewport coordinates and is mapped to the screen.
  RichMemo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(RichMemo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(RichMemo1->viewport()->mapToGlobal(at)); });

  ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(22, 22));
  ToolBar1->addSeparator();
  ToolBar1->addActions({ActionNew, ActionOpen, ActionSave, ActionSaveAs});
  ToolBar1->addSeparator();
  ToolBar1->addActions({ActionPrintSetup, ActionPrint});
  ToolBar1->addSeparator();
  ToolBar1->addActions({ActionUndo, ActionCut, ActionCopy, ActionPaste});
  ToolBar1->addSeparator();
  ToolBar1->addActions({ActionFind, ActionReplace});
  ToolBar1->addSeparator();
  ToolBar1->addAction(ActionTunes);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ActionExit);
  ToolBar1->addSeparator();
}

void TVelmor::FormCreate() {
  SetTiledBackground(this, Image1);
  SetTiledBar(menuBar(), Image1);
  // Styles paint a tool bar with a gradient of its window colour, which a
  // picture brush does not have; a style sheet takes the tile as it is.
  ToolBar1->setStyleSheet(
      QStringLiteral("QToolBar { background-image: url(:/images/background.png); border: 0px; }"));
  SetTiledBackground(statusBar(), Image1);

  namespace g = velglobals;
  // The program folder always ends in a slash, because other names are joined to it by plain
  // concatenation, for example ProgramDir + "help/guide.htm".
  std::string dir = QCoreApplication::applicationDirPath().toStdString();
  g::ProgramDir = dir.empty() || dir.back() != '/' ? dir + "/" : dir;
  const char* home = std::getenv("HOME");
  // With HOME unset, the user folder becomes "/.velmor/".
  g::UserDir = std::string(home ? home : "") + "/.velmor/";
  g::IniFileName = "quorvan.ini";
  g::LngFileName = "velmor.lng";
  // One level only; a folder that cannot be made leaves the defaults in use.
  ::mkdir(g::UserDir.c_str(), 0700);
  g::LangList.clear();
  // Both keys start cleared; CheckTunes refuses a checked key pass while the length of its key is
  // 0.
  velkeys::ClearKey(velkeys::TKeyKind::CHR);
  velkeys::ClearKey(velkeys::TKeyKind::BIT);
  // An empty caption means no file yet, so Save goes through Save As.
  SetCaption("");
  g::CryptBusy = false;
}

void TVelmor::ShowAtStart() {
  // The normal geometry is the designed size in the middle of the screen,
  // so that leaving the maximised state gives a window that fits, frame and all.
  resize(620, 480);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect normal(QPoint(), size());
    normal.moveCenter(screen->availableGeometry().center());
    move(normal.topLeft());
  }
  showMaximized();
}

std::string TVelmor::Caption() const { return FCaption; }

// FCaption keeps the name exactly as given, and only the title doubles the marker, so a name such
// as "a[*].txt" appears as written and not as Qt's modification mark.
void TVelmor::SetCaption(const std::string& fileName) {
  FCaption = fileName;
  // "[*]" in a title marks modification to Qt; doubled, it shows as written.
  setWindowTitle(
      QString::fromStdString(fileName).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void TVelmor::ApplicationProperties1Idle() {
  // Column, line and selection start are shown counted from 1, and the selection length is shown
  // as it is.
  StatusPanels[0]->setText(QString::number(RichMemo1->CaretColumn() + 1));
  StatusPanels[1]->setText(QString::number(RichMemo1->CaretLine() + 1));
  StatusPanels[2]->setText(QString::number(RichMemo1->SelStart() + 1));
  StatusPanels[3]->setText(QString::number(RichMemo1->SelLength()));
  // A panel grows with its figure and never shrinks below its design width.
  for (QLabel* panel : StatusPanels) panel->setFixedWidth(std::max(50, panel->sizeHint().width()));
  // Also enables Save from the modified flag here, so it agrees with the modificationChanged
  // connection.
  ActionSave->setEnabled(RichMemo1->document()->isModified());
}

void TVelmor::AddLangTargets(TLangTargets& targets) {
  const std::pair<const char*, QAction*> actions[] = {
      {"ActionNew", ActionNew},
      {"ActionOpen", ActionOpen},
      {"ActionSave", ActionSave},
      {"ActionSaveAs", ActionSaveAs},
      {"ActionPrintSetup", ActionPrintSetup},
      {"ActionPrint", ActionPrint},
      {"ActionExit", ActionExit},
      {"ActionUndo", ActionUndo},
      {"ActionCut", ActionCut},
      {"ActionCopy", ActionCopy},
      {"ActionPaste", ActionPaste},
      {"ActionSelectAll", ActionSelectAll},
      {"ActionFind", ActionFind},
      {"ActionSearch", ActionSearch},
      {"ActionReplace", ActionReplace},
      {"ActionTunes", ActionTunes},
      {"ActionLang", ActionLang},
      {"ActionHelp", ActionHelp},
      {"ActionInternet", ActionInternet},
      {"ActionInfo", ActionInfo},
  };
  for (const auto& [name, action] : actions) {
    // Each action gets two targets, for example "Velmor.ActionOpen.Caption" for its text and
    // "Velmor.ActionOpen.Hint" for its tool tip.
    const std::string full = std::string("Velmor.") + name;
    QAction* const a = action;
    targets[full + ".Caption"] = [a](const QString& s) { a->setText(s); };
    // Tool buttons show the hint; an empty one lets them show the caption.
    targets[full + ".Hint"] = [a](const QString& s) { a->setToolTip(s); };
  }
  const std::pair<const char*, QMenu*> menus[] = {
      {"MenuItem1", MenuItem1}, {"MenuItem2", MenuItem2}, {"MenuItem3", MenuItem3},
      {"MenuItem4", MenuItem4}, {"MenuItem5", MenuItem5},
  };
  for (const auto& [name, menu] : menus) {
    QMenu* const m = menu;
    // A menu has only a caption target, which sets its title.
    targets[std::string("Velmor.") + name + ".Caption"] = [m](const QString& s) { m->setTitle(s); };
  }
}

void TVelmor::LangApplied() {
  // The find and replace dialogs take their texts from the message table, which LoadLanguage has
  // just updated before calling this.
  FindDialog1->ApplyTexts();
  ReplaceDialog1->ApplyTexts();
}

bool TVelmor::CheckTunes() {
  namespace g = velglobals;
  bool any = false, cipher = false;
  // Steps 1 to 15 each have a pass box, and at least one must be checked. A checked step from 1 to
  // 13 needs a password, so with only 14 and 15 checked the password checks are skipped and only
  // the key checks remain.
  for (int step = 1; step <= 15; ++step)
    if (Tunes->PassBox(step)->isChecked()) {
      any = true;
      cipher = cipher || step <= 13;
    }
  if (!any) {
    VelDialogs().ShowMessage(g::NotMetod);
    return false;
  }
  if (cipher) {
    // Compared as the fields hold them: no copy of a password is left behind.
    // Blank means nothing but codes up to 32, as trimming counts them.
    const QString one = Tunes->Password1->text();
    // An empty field counts as blank too, since all_of over no characters is true.
    if (std::all_of(one.begin(), one.end(), [](QChar c) { return c.unicode() <= 32; })) {
      VelDialogs().ShowMessage(g::PwdNotEnter);
      return false;
    }
    // The second field must equal the first exactly; it is not trimmed before the comparison.
    if (Tunes->Password2->text() != one) {
      VelDialogs().ShowMessage(g::PwdNotEqu);
      return false;
    }
  }
  // A checked key pass needs a key of non-zero length, and the message says which key is missing.
  if (Tunes->btCheckBox1->isChecked() && g::KeyCHRLen == 0) {
    VelDialogs().ShowMessage(g::NotKey + " - CHR");
    return false;
  }
  if (Tunes->btCheckBox2->isChecked() && g::KeyBITLen == 0) {
    VelDialogs().ShowMessage(g::NotKey + " - BIT");
    return false;
  }
  return true;
}

bool TVelmor::MaySaveOver(const std::string& fileName) {
  // The question comes only when the target is the file that was opened as non-UTF-8 text; any
  // other name passes, as does every name when no such file is remembered.
  if (FNotUtf8File.empty() || !SameFile(fileName, FNotUtf8File)) return true;
  // Nothing in the file tells a wrong password; saving the garbled text over
  // it would leave no way back to the document.
  const QString text =
      veltexts::WithName(veltexts::SaveNotUtf8, QString::fromStdString(FNotUtf8File));
  // The default answer is No, so Enter keeps the file, as does closing the box. A Yes forgets the
  // file, so later saves over it go on without asking again.
  if (VelDialogs().AskYesNo(text.toStdString(), TVelDialogs::TAnswer::No) !=
      TVelDialogs::TAnswer::Yes)
    return false;
  FNotUtf8File.clear();
  return true;
}

// The job reads its file name and direction from these globals, so they are set just before exec;
// the result is true only when the dialog ends as Accepted.
bool TVelmor::RunJob(const std::string& fileName, bool save) {
  if (save && !MaySaveOver(fileName)) return false;
  velglobals::CryptFileName = fileName;
  velglobals::CryptMode = save;
  return VelCrypt->exec() == QDialog::Accepted;
}

void TVelmor::ActionSaveAsExecute() {
  if (!CheckTunes()) return;
  // The save dialog proposes the current caption as the name.
  std::string name = Caption();
  if (!VelDialogs().ExecuteSaveDialog(name)) return;
  if (RunJob(name, true)) {
    // The caption and the modified flag change only after the job has succeeded, so a failed save
    // leaves the window naming the old file.
    SetCaption(name);
    RichMemo1->document()->setModified(false);
  }
}

void TVelmor::ActionSaveExecute() {
  // With no file yet, Save becomes Save As, which runs CheckTunes itself.
  if (Caption().empty()) {
    ActionSaveAsExecute();
    return;
  }
  if (!CheckTunes()) return;
  if (RunJob(Caption(), true)) RichMemo1->document()->setModified(false);
}

void TVelmor::ActionOpenExecute() {
  if (!CheckTunes()) return;
  // A modified text is saved first, under a dialog titled with SaveBeforeOpen; cancelling that
  // dialog, or a job that does not complete, stops the opening.
  if (RichMemo1->document()->isModified()) {
    std::string name = Caption();
    if (!VelDialogs().ExecuteSaveDialog(name, veltexts::SaveBeforeOpen.toStdString())) return;
    // Opening after a failed save would replace the only copy of the text.
    if (!RunJob(name, true)) return;
    SetCaption(name);
  }
  // The open dialog starts with no proposed name.
  std::string name;
  if (!VelDialogs().ExecuteOpenDialog(name)) return;
  if (RunJob(name, false)) {
    SetCaption(name);
    RichMemo1->document()->setModified(false);
    // Remembers the file when the memo reports that its text was not UTF-8, and forgets any
    // earlier one otherwise, so MaySaveOver asks only about the file open now.
    FNotUtf8File = RichMemo1->LoadedNotUtf8() ? name : std::string();
  }
}

void TVelmor::ActionNewExecute() {
  // A modified text must be saved first. SaveDocument(false) always shows the save dialog, and a
  // cancel or a failed save keeps the text as it is.
  if (RichMemo1->document()->isModified() && !SaveDocument(false)) return;
  RichMemo1->SetBytes("");
  SetCaption("");
  RichMemo1->document()->setModified(false);
  FNotUtf8File.clear();
}

bool TVelmor::SaveDocument(bool UseCaptionFile) {
  if (!CheckTunes()) return false;
  std::string name = Caption();
  // With UseCaptionFile set and an existing file under the caption, the text is saved there
  // without a dialog; otherwise the save dialog proposes the caption. Unlike Save As, this does
  // not change the caption.
  if (!(UseCaptionFile && FileExists(name)) && !VelDialogs().ExecuteSaveDialog(name)) return false;
  if (!RunJob(name, true)) return false;
  RichMemo1->document()->setModified(false);
  return true;
}

void TVelmor::ActionExitExecute() { close(); }

void TVelmor::ActionTunesExecute() { Tunes->exec(); }

void TVelmor::ActionLangExecute() { Lang->exec(); }

void TVelmor::ActionInfoExecute() { Info->exec(); }

QPrinter& TVelmor::Printer() {
  // The printer is made on first use and then kept, so what the setup dialog chose holds for later
  // printing.
  if (!FPrinter) FPrinter = std::make_unique<QPrinter>();
  return *FPrinter;
}

void TVelmor::ActionPrintSetupExecute() { VelDialogs().ExecutePrinterSetupDialog(Printer()); }

void TVelmor::ActionPrintExecute() {
  if (!VelDialogs().ExecutePrintDialog(Printer())) return;
  // The job's title: the caption cut to 255 bytes, not inside a character.
  std::string title = Caption();
  if (title.size() > 255) {
    std::size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80) --n;
    title.resize(n);
  }
  TQtPrinter printer(Printer());
  // The memo's bytes are split into lines and printed with the memo's font and the title, and the
  // callback lets pending events run while printing goes on.
  velutils::PrintStrings(velutils::TextLines(RichMemo1->Bytes()),
                         TQtPrinter::FontOf(RichMemo1->font()), title, printer,
                         [] { QCoreApplication::processEvents(); });
}

void TVelmor::ActionFindExecute() { FindDialog1->Execute(); }

// Search Again reuses the find dialog's text and options, even when that dialog is not shown.
void TVelmor::ActionSearchExecute() { FindDialog1Find(); }

void TVelmor::ActionReplaceExecute() { ReplaceDialog1->Execute(); }

void TVelmor::FindDialog1Find() {
  SearchMemo(RichMemo1, FindDialog1->FindText(), FindDialog1->Options());
}

void TVelmor::ReplaceDialog1Find() {
  // The replace dialog copies its text and options into the find dialog, so Search Again goes on
  // with the same search.
  FindDialog1->SetOptions(ReplaceDialog1->Options());
  FindDialog1->SetFindText(ReplaceDialog1->FindText());
  FindDialog1Find();
}

void TVelmor::ReplaceDialog1Replace() {
  FindDialog1->SetOptions(ReplaceDialog1->Options());
  FindDialog1->SetFindText(ReplaceDialog1->FindText());
  // Replacing copies the same settings into the find dialog before it hands the memo the replace
  // dialog's find text, replacement and options.
  ReplaceInMemo(RichMemo1, ReplaceDialog1->FindText(), ReplaceDialog1->ReplaceText(),
                ReplaceDialog1->Options());
}

void TVelmor::ActionHelpExecute() {
  const std::string guide = velglobals::ProgramDir + "help/guide.htm";
  // Help does nothing when the guide is not in the program's help folder.
  if (FileExists(guide)) OpenInBrowser(guide);
}

// The address the about box shows, so that both lead to the same page.
void TVelmor::ActionInternetExecute() { OpenInBrowser(velglobals::UrlHome); }

bool TVelmor::FormCloseQuery() {
  if (!RichMemo1->document()->isModified()) return true;
  // The question names the caption. Yes saves to the caption's file when it exists and otherwise
  // asks for a name, and closing goes on only if that save completes; Cancel keeps the window
  // open; No closes without saving.
  switch (
      VelDialogs().AskYesNoCancel(velformat::FormatOneString(velglobals::OverWrite, Caption()))) {
    case TVelDialogs::TAnswer::Yes:
      return SaveDocument(true);
    case TVelDialogs::TAnswer::Cancel:
      return false;
    case TVelDialogs::TAnswer::No:
      break;
  }
  return true;
}

// The language list is emptied as the window closes.
void TVelmor::FormClose() { velglobals::LangList.clear(); }

void TVelmor::closeEvent(QCloseEvent* event) {
  bool close = false;
  // close starts false, so a query that ends without returning a value keeps the window open.
  VelGuard([&] { close = FormCloseQuery(); });
  if (!close) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}
