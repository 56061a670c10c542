#include "editor/ui/veldialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include "editor/core/velutils.h"
#include "editor/ui/veltexts.h"

// Dialogs of the running program: the standard Qt boxes.

namespace {

// When a file dialog closes, some window managers give the keyboard back to
// the window below without telling Qt that it is active again: typed letters
// still arrive but its shortcuts are ignored. The window that had the
// keyboard is made active again, with the focus where it was.
class TFocusBack {
 public:
  explicit TFocusBack(QWidget* parent)
      : FWindow(parent ? parent->window() : QApplication::activeWindow()),
        FFocus(FWindow ? FWindow->focusWidget() : nullptr) {}
  ~TFocusBack() {
    if (!FWindow || !FWindow->isVisible()) return;
    FWindow->raise();
    FWindow->activateWindow();
    if (FFocus && FFocus->window() == FWindow) FFocus->setFocus(Qt::ActiveWindowFocusReason);
  }
  TFocusBack(const TFocusBack&) = delete;
  TFocusBack& operator=(const TFocusBack&) = delete;

 private:
  QPointer<QWidget> FWindow;
  QPointer<QWidget> FFocus;
};

class TQtVelDialogs final : public TVelDialogs {
 public:
  void ShowMessage(const std::string& text) override {
    QMessageBox::information(Parent(), QApplication::applicationDisplayName(),
                             QString::fromStdString(text));
  }
  void ShowError(const std::string& text) override {
    QMessageBox::critical(Parent(), QApplication::applicationDisplayName(),
                          QString::fromStdString(text));
  }
  TAnswer AskYesNoCancel(const std::string& text) override {
    const auto answer = QMessageBox::question(
        Parent(), QApplication::applicationDisplayName(), QString::fromStdString(text),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) return TAnswer::Yes;
    return answer == QMessageBox::No ? TAnswer::No : TAnswer::Cancel;
  }
  TAnswer AskYesNo(const std::string& text, TAnswer defaultAnswer) override {
    const auto answer =
        QMessageBox::warning(Parent(), QApplication::applicationDisplayName(),
                             QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                             defaultAnswer == TAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes ? TAnswer::Yes : TAnswer::No;
  }
  bool ExecuteOpenDialog(std::string& fileName) override {
    const TFocusBack back(Parent());
    const QString chosen =
        QFileDialog::getOpenFileName(Parent(), QString(), QString::fromStdString(fileName));
    return Take(chosen, fileName);
  }
  bool ExecuteSaveDialog(std::string& fileName, const std::string& title) override {
    const TFocusBack back(Parent());
    const QString chosen = QFileDialog::getSaveFileName(Parent(), QString::fromStdString(title),
                                                        QString::fromStdString(fileName));
    return Take(chosen, fileName);
  }
  bool ExecutePrintDialog(QPrinter& printer) override {
    QPrintDialog dialog(&printer, Parent());
    return dialog.exec() == QDialog::Accepted;
  }
  void ExecutePrinterSetupDialog(QPrinter& printer) override {
    QPageSetupDialog dialog(&printer, Parent());
    dialog.exec();
  }

  void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

 private:
  QWidget* Parent() const {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return FMainWindow;
  }
  static bool Take(const QString& chosen, std::string& fileName) {
    if (chosen.isEmpty()) return false;
    fileName = chosen.toStdString();
    return true;
  }

  QPointer<QWidget> FMainWindow;
};

}  // namespace

void InstallQtVelDialogs(QWidget* mainWindow) {
  static TQtVelDialogs dialogs;
  if (VelDialogsInUse && VelDialogsInUse != &dialogs) return;  // a test's own
  dialogs.SetMainWindow(mainWindow);
  VelDialogsInUse = &dialogs;
}

namespace {

int Watches = 0;

void SayNoBrowser(const std::string& address) {
  // A watch may outlast the dialogs a test installed.
  if (!VelDialogsInUse) return;
  VelDialogs().ShowMessage(
      veltexts::WithName(veltexts::NoBrowser, QString::fromStdString(address)).toStdString());
}

// Looks at the launch now and then from the event loop, so the program goes
// on meanwhile; ends when the launcher has ended or the time is up.
void Watch(const velutils::TBrowserLaunch& launch, const std::string& address) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(std::chrono::milliseconds(50));
  QElapsedTimer clock;
  clock.start();
  ++Watches;
  QObject::connect(
      timer, &QTimer::timeout, timer, [timer, launch, address, clock, limit = BrowserWatchTime] {
        const velutils::TBrowserState state = launch.State();
        if (state == velutils::TBrowserState::Running && !clock.hasExpired(limit.count())) return;
        // Stopped before the box: its own event loop runs timers.
        timer->stop();
        timer->deleteLater();
        if (state == velutils::TBrowserState::Failed) SayNoBrowser(address);
        --Watches;
      });
  timer->start();
}

}  // namespace

void OpenInBrowser(const std::string& address) {
  const velutils::TBrowserLaunch launch = velutils::LaunchBrowser(address, "", "", 5);
  if (launch)
    Watch(launch, address);
  else
    SayNoBrowser(address);
}

int BrowserWatches() { return Watches; }
