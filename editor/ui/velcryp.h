#pragma once
// The encryption dialog: runs one save or open job as soon as it is shown,
// with the file name, the current pass and the progress on screen, and ends
// its modal display with Accepted exactly when the job completed.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "editor/core/velcryptjob.h"
#include "editor/ui/velwidgets.h"

class QLabel;
class QStatusBar;

class TVelCrypt : public QDialog, public TVelCryptHost {
  Q_OBJECT
 public:
  explicit TVelCrypt(QWidget* parent);
  ~TVelCrypt() override;

  TVelGauge* Gauge1;
  QLabel* Panel1;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel;  // the status bar's one panel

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

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void FormCreate();
  void FormActivate();
  void FormClose();

  TVelCryptJob FJob;
  bool FRunning = false;
};

extern TVelCrypt* VelCrypt;
