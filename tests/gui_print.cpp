// Print Setup and Print on the Qt printer (into PDF files), the help page,
// the home page and the about box's link through stand-in browsers, and the
// folder listing in a QTreeWidget.
#include <QAction>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QTreeWidget>

#include "editor/ui/velmain.h"
#include "editor/ui/velqtutils.h"
#include "support/fakebrowser.h"
#include "support/passchain.h"
#include "support/velgui.h"

using namespace velgui;
using testsupport::TFakeBrowsers;
using testsupport::TLaunchWatch;
using testsupport::TScopedPath;
namespace fs = std::filesystem;

namespace {

// Pages of a PDF file as Qt writes it: one "/Type /Page" object each.
int PdfPages(const std::string& pdf) {
  // Each match of "/Type /Page" counts unless the next character is 's', which skips the "/Type
  // /Pages" tree node. A file with one "/Type /Pages" and two "/Type /Page" objects gives 2.
  int pages = 0;
  const std::string mark = "/Type /Page";
  for (std::size_t at = pdf.find(mark); at != std::string::npos; at = pdf.find(mark, at + 1))
    if (pdf.compare(at, mark.size() + 1, mark + "s") != 0) ++pages;
  return pages;
}

std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

class Printing : public TVelWindows {
 protected:
  fs::path Pdf;

  void SetUp() override {
    TVelWindows::SetUp();
    Pdf = Home / "out.pdf";
    // The window's own printer writes every job into out.pdf, so a test can count the pages that a
    // job produced.
    QPrinter& p = Velmor->Printer();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(Pdf.string()));
    // 3.5 inches at 144 pixels an inch: 504 pixels, (504 - 72) / 30 = 14 lines a page.
    p.setPageLayout(QPageLayout(QPageSize(QSizeF(4, 3.5), QPageSize::Inch), QPageLayout::Portrait,
                                QMarginsF(0, 0, 0, 0)));
  }
};

}  // namespace

TEST_F(Printing, PrintWritesTheMemoLinesPageByPageOnTheChosenPrinter) {
  EXPECT_TRUE(Velmor->ActionPrint->isEnabled());
  EXPECT_TRUE(Velmor->ActionPrintSetup->isEnabled());
  EXPECT_EQ(Velmor->ActionPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

  Velmor->RichMemo1->SetBytes(Lines(14));
  // False declines the print dialog: the dialog is shown once, but no PDF may be written.
  Dialogs.PrintAnswers = {false};
  Velmor->ActionPrint->trigger();
  EXPECT_EQ(Dialogs.PrintShown, 1);
  EXPECT_FALSE(fs::exists(Pdf));

  const struct {
    int Lines;
    int Pages;
  } cases[] = {{14, 1}, {15, 2}, {28, 2}, {29, 3}, {0, 1}};
  for (const auto& c : cases) {
    // Removing the file first means that a case writing nothing fails, instead of counting the
    // pages left by the case before it.
    fs::remove(Pdf);
    Velmor->RichMemo1->SetBytes(Lines(c.Lines));
    Dialogs.PrintAnswers = {true};
    Velmor->ActionPrint->trigger();
    EXPECT_EQ(PdfPages(ReadFile(Pdf)), c.Pages) << c.Lines << " lines";
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_EQ(Velmor->Printer().resolution(), TQtPrinter::Resolution);
}

TEST_F(Printing, TheJobIsNamedByTheCaptionCutWithinWholeCharacters) {
  Velmor->SetCaption("/home/me/letter.qv");
  Dialogs.PrintAnswers = {true};
  Velmor->ActionPrint->trigger();
  EXPECT_EQ(Velmor->Printer().docName(), "/home/me/letter.qv");

  // 2 + 128 two-byte characters: a cut at 255 bytes would split the 127th.
  const std::string caption = "//" + [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "\xC3\xA9";
    return s;
  }();
  Velmor->SetCaption(caption);
  Dialogs.PrintAnswers = {true};
  Velmor->ActionPrint->trigger();
  // The cut keeps "//" and 126 whole two-byte characters, 2 + 252 = 254 bytes, one byte short of
  // the 255 that would split a character.
  EXPECT_EQ(Velmor->Printer().docName().toStdString(), caption.substr(0, 254));
}

TEST_F(Printing, APageTooShortForALineIsReportedAndNothingPrints) {
  // By the sizing in SetUp, 0.6 inch is about 86 pixels, and (86 - 72) / 30 leaves room for no
  // line at all.
  Velmor->Printer().setPageLayout(QPageLayout(QPageSize(QSizeF(4, 0.6), QPageSize::Inch),
                                              QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  Velmor->RichMemo1->SetBytes("one line");
  Dialogs.PrintAnswers = {true};
  Velmor->ActionPrint->trigger();
  // Exactly one error is reported, and the PDF is never created.
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_FALSE(fs::exists(Pdf));
}

TEST_F(Printing, PrintSetupShowsItsDialog) {
  // Print Setup shows only its own dialog and never the Print dialog.
  Velmor->ActionPrintSetup->trigger();
  EXPECT_EQ(Dialogs.PrinterSetupShown, 1);
  EXPECT_EQ(Dialogs.PrintShown, 0);
}

// ---------------------------------------------------------------------------

// Runs the event loop until OpenInBrowser has stopped watching what it
// started: whatever it was to report has been reported by then.
bool BrowserWatchesEnd() {
  // Each round blocks in processEvents until some event arrives, rather than spinning, then checks
  // again whether any browser watch is left.
  return testsupport::WaitFor(
      [] { return BrowserWatches() == 0; },
      [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
}

class Browsing : public TVelWindows {};

TEST_F(Browsing, HelpOpensTheGuideInTheProgramFolderOnlyWhenItIsThere) {
  // Both fakes are held, so a launch cannot end before Release. Only the first one found on the
  // path may be started.
  TFakeBrowsers fake({"xdg-open", "firefox"}, /*held=*/true);
  const TScopedPath path(fake.Bin());
  const TLaunchWatch watch;
  // The folder name holds a space, a ';' and '$(x)'; the browser must still receive the guide path
  // as a single argument, unchanged.
  velglobals::ProgramDir = (Home / "program dir;$(x)").string() + "/";
  EXPECT_EQ(Velmor->ActionHelp->shortcut(), QKeySequence(Qt::Key_F1));

  // The guide does not exist yet, so Help starts nothing.
  Velmor->ActionHelp->trigger();
  // A held browser cannot have ended: one that the command started is still here.
  EXPECT_EQ(watch.Started(), std::vector<pid_t>{});

  const std::string guide = velglobals::ProgramDir + "help/guide.htm";
  fs::create_directories(fs::path(guide).parent_path());
  WriteFile(guide, "<html></html>");
  Velmor->ActionHelp->trigger();
  // One browser, the first one found.
  const std::vector<pid_t> started = watch.Started();
  ASSERT_EQ(started.size(), 1u);
  // Its command line is laid out once it runs, which may be after the
  // command has returned.
  const auto start = fake.WaitStarted("xdg-open");
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->Pid, started[0]);
  EXPECT_EQ(start->Program, fake.Bin() + "/xdg-open");
  const auto command = TLaunchWatch::CommandLine(started[0]);
  ASSERT_GE(command.size(), 2u);
  EXPECT_EQ(command.at(command.size() - 2), fake.Bin() + "/xdg-open");
  fake.Release();
  const auto args = fake.WaitArgs("xdg-open");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{guide});
  // Once the watch has ended, any report of a failed launch would already be in Messages, so an
  // empty list means none was made.
  ASSERT_TRUE(BrowserWatchesEnd());
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(Browsing, TheAboutBoxLinkOpensItsHomePage) {
  // This fake is not held, so it runs as soon as it is started.
  TFakeBrowsers fake({"xdg-open"});
  const TScopedPath path(fake.Bin());
  Info->show();
  const QPointF inside(5, 5);
  // A left-button press and release at (5, 5), sent straight to the label, make the click on the
  // about box's link.
  QMouseEvent press(QEvent::MouseButtonPress, inside, Info->RxLabel3->mapToGlobal(inside),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Info->RxLabel3, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, Info->RxLabel3->mapToGlobal(inside),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Info->RxLabel3, &release);
  const auto args = fake.WaitArgs("xdg-open");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{TInfo::HomePage});
  // Following the link leaves the about box open.
  EXPECT_TRUE(Info->isVisible());
  ASSERT_TRUE(BrowserWatchesEnd());
  EXPECT_TRUE(Dialogs.Messages.empty());
  Info->hide();
}

// ---------------------------------------------------------------------------

TEST(FolderListView, ListFolderFillsATreeWidgetSortedByName) {
  App();
  testsupport::ScratchDir dir;
  WriteFile(dir / "b.txt", "bee");
  WriteFile(dir / "c", "");
  fs::create_directory(dir / "A");
  QTreeWidget tree;
  const QIcon folder = QIcon::fromTheme("folder"), file = QIcon::fromTheme("text-x-generic");
  TTreeListView view(&tree, {folder, file});
  // A stale row is added before the listing; it must be gone afterwards, so ListFolder replaces
  // the tree's contents rather than appending to them.
  tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
  velutils::ListFolder(dir.Path().string() + "/", view);

  QStringList names;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) names << tree.topLevelItem(i)->text(0);
  // ".." comes first, and the entries follow by name.
  EXPECT_EQ(names, (QStringList{"..", "A", "b.txt", "c"}));
  const QTreeWidgetItem* b = tree.topLevelItem(2);
  // Column 1 holds the size in bytes: "bee" is 3.
  EXPECT_EQ(b->text(1), "3");
  EXPECT_EQ(b->text(3), "_A___");
  // UserRole is 1 for the file and 0 for the folder, which matches the order of the two icons
  // handed to the view.
  EXPECT_EQ(b->data(0, Qt::UserRole).toInt(), 1);
  EXPECT_EQ(tree.topLevelItem(1)->text(3), "D____");
  EXPECT_EQ(tree.topLevelItem(1)->data(0, Qt::UserRole).toInt(), 0);
  // Updates are enabled again once the listing has returned.
  EXPECT_TRUE(tree.updatesEnabled());
}
