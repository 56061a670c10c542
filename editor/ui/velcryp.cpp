#include "editor/ui/velcryp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "crypto/SecureFill.h"
#include "editor/core/velglobals.h"
#include "editor/ui/veldialogs.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/veltune.h"
#include "editor/ui/velwidgets.h"

TVelCrypt* VelCrypt = nullptr;

TVelCrypt::TVelCrypt(QWidget* parent) : QDialog(parent), FJob(*this) {
  setObjectName(QStringLiteral("VelCrypt"));
  setWindowTitle(QStringLiteral("Crypt"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowIcon(VelIcon(nullptr, "tunes"));
  setFixedSize(400, 77);
  VelKeepPlace(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Gauge1 = new TVelGauge(this);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setFixedHeight(20);
  Gauge1->setTextVisible(false);
  layout->addWidget(Gauge1);

  Panel1 = new QLabel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setTextFormat(Qt::PlainText);
  layout->addWidget(Panel1, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(25);
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel = new QLabel(StatusBar1);
  StatusPanel->setMinimumWidth(50);
  StatusPanel->setAlignment(Qt::AlignCenter);
  StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusBar1->addWidget(StatusPanel, 1);  // the whole bar: room for the longest line
  StopButton = new QPushButton(veltexts::StopWaiting, StatusBar1);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  // Enter typed for another window must not end a wait by chance.
  StopButton->setAutoDefault(false);
  StatusBar1->addPermanentWidget(StopButton);
  StopButton->hide();
  VelOnClick(StopButton, this, &TVelCrypt::StopButtonClick);
  layout->addWidget(StatusBar1);

  FormCreate();
}

TVelCrypt::~TVelCrypt() {
  if (VelCrypt == this) VelCrypt = nullptr;
}

void TVelCrypt::FormCreate() {
  SetTiledBackground(Panel1, VelBackgroundTile());
  SetTiledBackground(StatusBar1, VelBackgroundTile());
}

void TVelCrypt::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The job starts once the modal display runs its event loop.
  QMetaObject::invokeMethod(
      this, [this] { FormActivate(); }, Qt::QueuedConnection);
}

void TVelCrypt::FormActivate() {
  namespace g = velglobals;
  if (g::CryptBusy || FRunning || !isVisible()) return;
  FRunning = true;  // from here on Escape and the close button wait for the job
  FStopAsked = false;
  SetProgressMax(0);
  SetProgressPosition(0);
  SetStatusText("");
  Panel1->setText(QString::fromStdString(g::CryptFileName));
  // The job holds the event loop between its slices: the window is first
  // put on the screen (a window manager may take a moment to map it) and
  // painted, with the file name, before the job begins.
  QElapsedTimer waited;
  waited.start();
  for (const QWindow* window = windowHandle();
       window && !window->isExposed() && isVisible() && waited.elapsed() < 500;)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  repaint();
  g::CryptBusy = true;
  bool ok = false;
  VelGuard([&] { ok = g::CryptMode ? SaveFile(g::CryptFileName) : LoadFile(g::CryptFileName); });
  // A job that threw during a wait did not say it was over.
  if (FWaiting) EndWait();
  // The bar stays as the job left it, to the byte.
  Gauge1->ShowPosition();
  FRunning = false;
  done(ok ? QDialog::Accepted : QDialog::Rejected);
}

bool TVelCrypt::SaveFile(const std::string& Name) {
  return FJob.SaveFile(Name, GetDocument ? GetDocument() : std::string());
}

void TVelCrypt::HandOver(std::string& Bytes, const std::function<void(std::string&&)>& Put) {
  // What the taker left behind is plain text; the guard also holds when it throws.
  const QVsecure::WipeGuard<std::string> wipe(Bytes, 0);
  if (Put) Put(std::move(Bytes));
}

bool TVelCrypt::LoadFile(const std::string& Name) {
  std::string bytes;
  if (!FJob.LoadFile(Name, bytes)) return false;
  // A large text takes the memo a while: say so instead of the last pass.
  Gauge1->ShowPosition();
  StatusPanel->setText(veltexts::TextLoading);
  StatusPanel->repaint();
  HandOver(bytes, PutDocument);
  return true;
}

void TVelCrypt::FormClose() { velglobals::CryptBusy = false; }

void TVelCrypt::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TVelCrypt::reject() {
  // A running job finishes; its outcome decides the result. A wait for a
  // lock is the one thing the user may cut short.
  StopWait();
  if (!FRunning) QDialog::reject();
}

void TVelCrypt::closeEvent(QCloseEvent* event) {
  StopWait();
  if (FRunning)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void TVelCrypt::StopButtonClick() { StopWait(); }

void TVelCrypt::StopWait() {
  if (FWaiting) FStopAsked = true;
}

bool TVelCrypt::Waiting(const std::string& Text) {
  if (!FWaiting) {
    FWaiting = true;
    // A key pressed before the wait began was not meant to stop it.
    FStopAsked = false;
    FStatusBefore = StatusPanel->text();
    FPositionBefore = Gauge1->Position();
    FShownBefore = Gauge1->value();
    const QString text = QString::fromStdString(Text);
    StatusPanel->setText(text);
    StatusPanel->setToolTip(text);
    // Busy rather than some progress: nothing tells how long the wait lasts.
    Gauge1->setRange(0, 0);
    // The language may have changed since the last wait.
    StopButton->setText(veltexts::StopWaiting);
    StopButton->show();
    // The button takes its room before anything is painted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A text longer than the room left beside the button reads from its start.
    if (StatusPanel->fontMetrics().horizontalAdvance(text) > StatusPanel->contentsRect().width())
      StatusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    repaint();
  }
  ProcessMessages();
  return !FStopAsked;
}

void TVelCrypt::WaitOver() {
  if (FWaiting) EndWait();
}

void TVelCrypt::EndWait() {
  FWaiting = false;
  FStopAsked = false;
  StopButton->hide();
  StatusPanel->setText(FStatusBefore);
  StatusPanel->setToolTip(QString());
  StatusPanel->setAlignment(Qt::AlignCenter);
  Gauge1->SetMax(FProgressMax);
  Gauge1->SetPosition(FPositionBefore);
  // What it showed may be short of the last position, within the same pixel.
  Gauge1->setValue(FShownBefore);
}

void TVelCrypt::SetStatusText(const std::string& Text) {
  StatusPanel->setText(QString::fromStdString(Text));
}

void TVelCrypt::SetProgressMax(std::int64_t Max) {
  FProgressMax = Max;
  Gauge1->SetMax(Max);
}

// Once per slice: the gauge is redrawn only when its filled length changes.
void TVelCrypt::SetProgressPosition(std::int64_t Pos) { Gauge1->SetPosition(Pos); }

// Once per slice, so that clicks and keys are answered during a long job: all
// pending events and nothing more (no waiting, no flushing of our own).
void TVelCrypt::ProcessMessages() { QCoreApplication::processEvents(); }

void TVelCrypt::ShowMessage(const std::string& Text) { VelDialogs().ShowMessage(Text); }

bool TVelCrypt::PassChecked(int Step) const {
  const QCheckBox* box = Tunes->PassBox(Step);
  return box && box->isChecked();
}

std::string TVelCrypt::Password() const {
  // The one copy handed on is the job's, which wipes it; the UTF-8 on the way is wiped here.
  QByteArray utf8 = Tunes->Password1->text().toUtf8();
  const QVsecure::WipeGuard<QByteArray> wipe(utf8, 0);
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
