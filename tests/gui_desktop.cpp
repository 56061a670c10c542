// The windows as a desktop user meets them: the main window's geometry,
// dialogs that reopen where they were, the keyboard coming back after a file
// dialog, the shipped user guide, and the one home-page address.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <set>

#include "editor/core/velcryptjob.h"
#include "editor/core/velkeys.h"
#include "editor/ui/vellang.h"
#include "editor/ui/velmain.h"
#include "editor/ui/velsearch.h"
#include "editor/ui/velstart.h"
#include "editor/ui/veltune.h"
#include "support/fakebrowser.h"
#include "support/jobhost.h"
#include "support/velgui.h"

using namespace velgui;
using testsupport::TFakeBrowsers;
using testsupport::TScopedPath;
namespace fs = std::filesystem;

class Desktop : public TVelWindows {};

TEST_F(Desktop, TheMainWindowShowsMaximisedOverANormalGeometryThatFitsTheScreen) {
  Velmor->ShowAtStart();
  QApplication::processEvents();
  EXPECT_TRUE(Velmor->isMaximized());
  const QRect normal = Velmor->normalGeometry();
  EXPECT_EQ(normal.size(), QSize(620, 480));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centred as a whole, frame and all: the client area may sit off by the frame.
  EXPECT_LE(std::abs(normal.center().x() - screen.center().x()), 30);
  EXPECT_LE(std::abs(normal.center().y() - screen.center().y()), 30);

  Velmor->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(Velmor->size(), QSize(620, 480));
  EXPECT_TRUE(screen.contains(Velmor->frameGeometry()));
}

TEST_F(Desktop, DialogsReopenWhereTheyWere) {
  Velmor->show();
  const std::pair<const char*, QWidget*> dialogs[] = {
      {"settings", Tunes},
      {"language", Lang},
      {"about", Info},
      {"find", Velmor->FindDialog1},
      {"replace", Velmor->ReplaceDialog1},
  };
  for (const auto& [name, dialog] : dialogs) {
    dialog->show();
    QApplication::processEvents();
    const QPoint moved = dialog->pos() + QPoint(37, 23);
    dialog->move(moved);
    QApplication::processEvents();
    for (int again = 0; again < 2; ++again) {
      dialog->hide();
      QApplication::processEvents();
      dialog->show();
      QApplication::processEvents();
      EXPECT_EQ(dialog->pos(), moved) << name << " showing " << again + 2;
    }
    dialog->hide();
  }
}

// The about box comes up in the middle of the main window, wherever that
// stands, and not where it stood as the splash window.
TEST_F(Desktop, TheAboutBoxOpensCentredOverTheMainWindow) {
  // Away from the middle of the screen, where the splash stood.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  Velmor->showNormal();
  Velmor->resize(620, 480);
  Velmor->move(screen.bottomRight() - QPoint(640, 500));
  QApplication::processEvents();
  QPoint centre;
  QTimer::singleShot(0, [&] {
    centre = Info->frameGeometry().center();
    Info->close();
  });
  Velmor->ActionInfo->trigger();
  const QPoint main = Velmor->frameGeometry().center();
  EXPECT_LE(std::abs(centre.x() - main.x()), 2) << centre.x() << " " << main.x();
  EXPECT_LE(std::abs(centre.y() - main.y()), 2) << centre.y() << " " << main.y();
}

// The titles the window system is handed are the captions as they are: no
// application name after them.
TEST_F(Desktop, WindowTitlesAreTheCaptionsAlone) {
  const QString name = QCoreApplication::applicationName();
  SetUpVelApplication();
  EXPECT_EQ(QCoreApplication::applicationName(), "Quorvan");
  // A display name set apart from the application name is what Qt's window
  // systems add to every title; none is set, so it follows the name.
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
  QCoreApplication::setApplicationName(name);

  Velmor->show();
  Info->show();
  QApplication::processEvents();
  EXPECT_EQ(Velmor->windowHandle()->title(), "");
  EXPECT_EQ(Info->windowHandle()->title(), "Info");
  Velmor->SetCaption("/tmp/a [*] b.qv");
  EXPECT_EQ(Velmor->windowHandle()->title(), "/tmp/a [*] b.qv");
  Info->hide();
}

// A window manager may hand the keyboard elsewhere when a file dialog closes;
// the window that opened the dialog is made active again, the memo focused,
// so that its shortcuts work at once.
TEST_F(Desktop, TheKeyboardComesBackAfterAFileDialog) {
  VelDialogsInUse = nullptr;
  InstallQtVelDialogs(Velmor);
  Velmor->show();
  Velmor->activateWindow();
  Velmor->RichMemo1->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), Velmor);

  QWidget elsewhere;
  elsewhere.resize(50, 50);
  for (const bool open : {true, false}) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      seen = dialog != nullptr;
      elsewhere.show();
      elsewhere.activateWindow();
      QApplication::processEvents();
      if (dialog) dialog->reject();
    });
    std::string name;
    EXPECT_FALSE(open ? VelDialogs().ExecuteOpenDialog(name)
                      : VelDialogs().ExecuteSaveDialog(name));
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeWindow(), Velmor) << (open ? "open" : "save");
    EXPECT_EQ(QApplication::focusWidget(), Velmor->RichMemo1) << (open ? "open" : "save");
    elsewhere.hide();
  }
  VelDialogsInUse = &Dialogs;
}

// The guide that the build lays beside the program.
fs::path ShippedGuide() {
  const char* build = std::getenv("QUORVAN_BUILD_DIR");
  return fs::path(build ? build : ".") / "help" / "guide.htm";
}

TEST_F(Desktop, HelpOpensTheGuideShippedBesideTheProgram) {
  ASSERT_TRUE(fs::is_regular_file(ShippedGuide())) << ShippedGuide();
  TFakeBrowsers fake({"xdg-open"});
  const TScopedPath path(fake.Bin());
  velglobals::ProgramDir = ShippedGuide().parent_path().parent_path().string() + "/";
  Velmor->ActionHelp->trigger();
  const auto args = fake.WaitArgs("xdg-open");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{ShippedGuide().string()});
}

TEST_F(Desktop, TheGuideListsEveryShortcutOfTheMainWindow) {
  const std::string guide = ReadFile(ShippedGuide());
  std::set<std::string> listed;
  const std::string open = "<kbd>", close = "</kbd>";
  for (std::size_t at = guide.find(open); at != std::string::npos; at = guide.find(open, at)) {
    at += open.size();
    listed.insert(guide.substr(at, guide.find(close, at) - at));
  }
  std::set<std::string> shortcuts;
  for (const QAction* a : Velmor->findChildren<QAction*>())
    if (!a->shortcut().isEmpty())
      shortcuts.insert(a->shortcut().toString(QKeySequence::PortableText).toStdString());
  EXPECT_FALSE(shortcuts.empty());
  EXPECT_EQ(listed, shortcuts);
  for (const char* point : {"quorvan.ini", ".velmor", "CHR", "BIT", "garbage", "header"})
    EXPECT_NE(guide.find(point), std::string::npos) << point;
}

TEST_F(Desktop, TheAboutBoxAndTheInternetCommandShareOneAddress) {
  EXPECT_EQ(Info->RxLabel3->text().toStdString(), TInfo::HomePage);
  // The Internet command opens the language's address; every shipped
  // language file gives the about box's.
  for (const char* file : {"English.ini", "Russian.ini"}) {
    std::ifstream in(fs::path(std::getenv("QUORVAN_BUILD_DIR")) / file);
    std::string line, url;
    while (std::getline(in, line))
      if (line.rfind("UrlHome=", 0) == 0) url = line.substr(8);
    if (!url.empty() && url.back() == '\r') url.pop_back();
    EXPECT_EQ(url, TInfo::HomePage) << file;
  }
  TFakeBrowsers fake({"xdg-open"});
  const TScopedPath path(fake.Bin());
  Velmor->ActionInternet->trigger();
  const auto args = fake.WaitArgs("xdg-open");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{TInfo::HomePage});
}

// Under a file-size limit (ulimit -f) the program's save fails with a message
// instead of the program being ended, with the unsaved text, by SIGXFSZ.
TEST_F(Desktop, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram) {
  SetUpVelApplication();
  const fs::path doc = Home / "doc.qv";
  { std::ofstream(doc) << "the old document"; }
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the display-free job here: the windows stay with the parent.
    const rlimit limit{1 << 20, 1 << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    testsupport::RecorderHost host;
    host.Only({psCHR});
    const std::vector<std::uint16_t> key{1, 0};
    velkeys::SetKey(velkeys::TKeyKind::CHR, key.data(), key.size());
    TVelCryptJob job(host);
    const bool saved = job.SaveFile(doc, std::string(3 << 20, 'x'));
    const bool told =
        host.Messages.size() == 1 && host.Messages[0].find("File too large") != std::string::npos;
    _exit(!saved && told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(doc);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old document");
}
