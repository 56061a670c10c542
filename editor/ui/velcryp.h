#pragma once
// The encryption dialog: runs one save or open job as soon as it is shown,
// with the file name, the current pass and the progress on screen, and ends
// its modal display with Accepted exactly when the job completed. While the
// job waits for another program's lock on the file, the dialog says so and
// the user may stop waiting (the button, Escape or the close button).
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/core/velcryptjob.h"
#include "editor/ui/velwidgets.h"

class QLabel;
class QPushButton;
class QStatusBar;

class TVelCrypt : public QDialog, public TVelCryptHost {
  Q_OBJECT
 public:
  explicit TVelCrypt(QWidget* parent);
  ~TVelCrypt() override;

  TVelGauge* Gauge1;
  QLabel* Panel1;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel;      // the status bar's one panel
  QPushButton* StopButton;  // beside it, shown only while a lock is waited for

  // The document the jobs save from and open into; the main window connects them.
  std::function<std::string()> GetDocument;
  std::function<void(std::string&&)> PutDocument;

  bool SaveFile(const std::string& Name);
  bool LoadFile(const std::string& Name);
  // Hands deciphered bytes to Put and wipes what Put did not take with it.
  static void HandOver(std::string& Bytes, const std::function<void(std::string&&)>& Put);

  // TVelCryptHost
  void SetStatusText(const std::string& Text) override;
  void SetProgressMax(std::int64_t Max) override;
  void SetProgressPosition(std::int64_t Pos) override;
  void ProcessMessages() override;
  void ShowMessage(const std::string& Text) override;
  bool PassChecked(int Step) const override;
  std::string Password() const override;
  bool Waiting(const std::string& Text) override;
  void WaitOver() override;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void FormCreate();
  void FormActivate();
  void FormClose();
  void StopButtonClick();
  // Asks a wait that is on to stop; nothing outside a wait.
  void StopWait();
  // Puts the status and the bar back as they were before the wait.
  void EndWait();

  TVelCryptJob FJob;
  bool FRunning = false;
  bool FWaiting = false;
  bool FStopAsked = false;
  std::int64_t FProgressMax = 0;  // as the job last set it
  // What the wait covered up.
  QString FStatusBefore;
  std::int64_t FPositionBefore = 0;
  int FShownBefore = 0;
};

extern TVelCrypt* VelCrypt;
