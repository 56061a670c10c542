/*
 * Builds the about box as a fixed 252 by 182 window: a scaled picture fills it, and five bold,
 * centred labels with see-through backgrounds lie over it. One of these labels shows the home-page
 * address and opens it in the browser when a left click is released inside it. The show and hide
 * handlers work together so that the box comes back where the user left it over the main window,
 * and is centred otherwise. The global Info is cleared only when the box it points at is
 * destroyed.
 */
#include "editor/ui/velinfo.h"

#include <QColor>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include "editor/core/velglobals.h"
#include "editor/ui/veldialogs.h"

TInfo* Info = nullptr;

const std::string TInfo::HomePage = velglobals::HomePageAddress;

namespace {

// Makes a centred, bold label at a fixed place, with a font size in pixels and a text colour of
// its own; the translucent background lets the picture under it show through.
QLabel* RxLabel(QWidget* parent, const QString& text, QRect place, int pixels, QColor colour) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignCenter);
  label->setAttribute(Qt::WA_TranslucentBackground);
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

}  // namespace

TInfo::TInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(252, 182);

  Image1 = new QLabel(this);
  // The picture takes the dialog's whole rect, which is already at the fixed size set above, and
  // is scaled to fill it.
  Image1->setGeometry(rect());
  Image1->setScaledContents(true);
  Image1->setPixmap(QPixmap(QStringLiteral(":/images/about.png")));

  RxLabel5 =
      RxLabel(this, QStringLiteral("Quorvan"), QRect(14, 40, 226, 90), 37, QColor(Qt::green));
  RxLabel5->setWordWrap(true);
  RxLabel3 = RxLabel(this, QString::fromStdString(HomePage), QRect(24, 16, 208, 13), 13,
                     QColor(0x40, 0x80, 0xFF));
  RxLabel3->setCursor(Qt::WhatsThisCursor);
  // The dialog filters the link label's events, and eventFilter turns a click on it into
  // RxLabel3Click.
  RxLabel3->installEventFilter(this);
  RxLabel1 = RxLabel(this, QStringLiteral("Enciphering text editor"), QRect(24, 0, 208, 19), 13,
                     QColor(0xFF, 0x40, 0x40));
  RxLabel2 = RxLabel(this, QStringLiteral("Version 0.1"), QRect(8, 152, 240, 13), 11,
                     QColor(0xC0, 0xDC, 0xC0));
  RxLabel4 = RxLabel(this, QStringLiteral("Your text stays yours"), QRect(16, 168, 224, 13), 11,
                     QColor(0xC0, 0xDC, 0xC0));
}

void TInfo::showEvent(QShowEvent* event) {
  // Before the window is mapped: where it was left while the main window was
  // up, else centred over the main window, or over the screen while that is
  // not shown yet (the splash).
  if (!event->spontaneous()) {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    const auto centreOn = [this](QPoint centre) {
      QRect box = frameGeometry();
      box.moveCenter(centre);
      move(box.topLeft());
    };
    // A remembered place comes first; only hideEvent sets it, and only while the main window is
    // visible.
    if (FPlace)
      move(*FPlace);
    else if (main && main->isVisible())
      centreOn(main->frameGeometry().center());
    else if (const QScreen* screen = this->screen())
      centreOn(screen->availableGeometry().center());
  }
  QDialog::showEvent(event);
}

void TInfo::hideEvent(QHideEvent* event) {
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  // Only a hide done by the program, not one the window system reports, records the place, and
  // only while the main window is up. Hiding the splash therefore leaves FPlace empty, so the
  // first showing over the main window is centred.
  if (!event->spontaneous() && main && main->isVisible()) FPlace = pos();
  QDialog::hideEvent(event);
}

TInfo::~TInfo() {
  // The global is cleared only when it still points at this box, so it never comes to point at a
  // deleted one.
  if (Info == this) Info = nullptr;
}

void TInfo::RxLabel3Click() { OpenInBrowser(HomePage); }

bool TInfo::eventFilter(QObject* watched, QEvent* event) {
  // The release must be of the left button and inside the label, so pressing on the link and
  // dragging off before letting go opens nothing; a click that is taken is eaten, not passed on.
  if (watched == RxLabel3 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      RxLabel3->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
    RxLabel3Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
