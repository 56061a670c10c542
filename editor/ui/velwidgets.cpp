/*
 * Widget helpers shared by the editor's windows. VelGuard shows exceptions from button handlers in
 * the error box. The tile helpers give a widget the background picture and text colours derived
 * from its average colour. VelKeepPlace puts a window back where it was last hidden. Other helpers
 * build icons, picture buttons, the silver dialog column and its OK/Save/Cancel row. TVelGauge
 * shifts 64-bit positions into int range, hands a position to QProgressBar only when the filled
 * pixel count changes, and paints itself with three flat fills.
 */
#include "editor/ui/velwidgets.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "editor/core/velglobals.h"
#include "editor/ui/veldialogs.h"

// Only exceptions derived from std::exception are caught; anything else goes on up.
void VelGuard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    VelDialogs().ShowError(e.what());
  }
}

// A null image gives an invalid QColor. Each channel is summed in 64 bits and divided by the pixel
// count: a pixel of red 0 and one of red 255 give red 127.
QColor AverageColour(const QImage& image) {
  if (image.isNull()) return QColor();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::uint64_t r = 0, g = 0, b = 0, n = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      r += static_cast<std::uint64_t>(qRed(p));
      g += static_cast<std::uint64_t>(qGreen(p));
      b += static_cast<std::uint64_t>(qBlue(p));
      ++n;
    }
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

// Channels are linearised as in sRGB and weighted. Mid grey 0x80 linearises to about 0.216, above
// 0.179, so it gets black text.
QColor TextColourOn(const QColor& background) {
  // Relative luminance: above the middle grey black reads better than white.
  const auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF()) +
                   0.0722 * linear(background.blueF());
  return l > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {

void SetTile(QWidget* widget, const QPixmap& tile,
             std::initializer_list<QPalette::ColorRole> text) {
  const QColor behind = AverageColour(tile.toImage());
  const QColor ink = TextColourOn(behind);
  // Greyed out, yet still apart from the tile.
  const QColor grey = ink.lightness() < 128 ? QColor(0x70, 0x70, 0x70) : QColor(0xA0, 0xA0, 0xA0);
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::Window, QBrush(tile));
  for (const QPalette::ColorRole role : text) {
    palette.setColor(QPalette::Active, role, ink);
    palette.setColor(QPalette::Inactive, role, ink);
    palette.setColor(QPalette::Disabled, role, grey);
  }
  widget->setPalette(palette);
  // Without auto-fill, the Window brush would not be painted behind the widget.
  widget->setAutoFillBackground(true);
}

}  // namespace

void SetTiledBackground(QWidget* widget, const QPixmap& tile) {
  SetTile(widget, tile, {QPalette::WindowText});
}

void SetTiledBar(QWidget* bar, const QPixmap& tile) {
  SetTile(bar, tile, {QPalette::WindowText, QPalette::ButtonText});
}

// The filter is parented to the window, so it lives exactly as long as the window does.
void VelKeepPlace(QWidget* window) {
  // Remembers the frame's place at every hiding and moves there before the
  // next showing maps the window.
  class TKeeper final : public QObject {
   public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* w = static_cast<QWidget*>(watched);
      // Only the program's own hide and show calls count, not the window system's. Until the first
      // hide, FPlace is empty and the window system places the window.
      if (event->type() == QEvent::Hide && !event->spontaneous() && w->isWindow())
        FPlace = w->pos();
      else if (event->type() == QEvent::Show && !event->spontaneous() && FPlace)
        w->move(*FPlace);
      // Events are never swallowed; the window still handles its own hide and show.
      return false;
    }

   private:
    std::optional<QPoint> FPlace;
  };
  window->installEventFilter(new TKeeper(window));
}

QIcon VelIcon(const char* theme, const char* image) {
  // The program's picture is the resource ":/images/<image>.png". A null theme gives that picture
  // alone.
  const QIcon own(QStringLiteral(":/images/%1.png").arg(QLatin1String(image)));
  return theme ? QIcon::fromTheme(QLatin1String(theme), own) : own;
}

QPushButton* VelBitmapButton(const QString& caption, const char* image, QWidget* parent) {
  auto* button = new QPushButton(VelIcon(nullptr, image), caption, parent);
  button->setIconSize(QSize(22, 22));
  // With auto-default off, Enter in a dialog does not press this button.
  button->setAutoDefault(false);
  return button;
}

// Panels are laid edge to edge with no margins or spacing, on silver with black text.
QVBoxLayout* VelSilverColumn(QDialog* dialog) {
  QPalette silver = dialog->palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  silver.setColor(QPalette::WindowText, Qt::black);
  dialog->setPalette(silver);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

void VelDialogButtons(QWidget* box, QPushButton*& ok, QPushButton*& save, QPushButton*& cancel) {
  auto* row = new QHBoxLayout(box);
  ok = VelBitmapButton(QString::fromStdString(velglobals::ButtonOK), "ok", box);
  save = VelBitmapButton(QString::fromStdString(velglobals::ButtonSave), "save", box);
  cancel = VelBitmapButton(QString::fromStdString(velglobals::ButtonCancel), "cancel", box);
  // Stretches around and between the three buttons keep them equally spaced at any width.
  row->addStretch(1);
  for (QPushButton* b : {ok, save, cancel}) {
    b->setMinimumWidth(100);
    row->addWidget(b);
    row->addStretch(1);
  }
}

TVelGauge::TVelGauge(QWidget* parent) : QProgressBar(parent) {
  // A range of 0 to 1 shows an empty bar until SetMax; an equal minimum and maximum would make
  // QProgressBar show a busy indicator.
  setRange(0, 1);
  setValue(0);
}

bool TVelGauge::event(QEvent* event) {
  const bool handled = QProgressBar::event(event);
  // paintEvent covers every pixel, so nothing beneath need be drawn first;
  // the styles make a bar see-through whenever they polish it.
  if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
    setAttribute(Qt::WA_OpaquePaintEvent);
  return handled;
}

void TVelGauge::SetMax(std::int64_t Max) {
  FShift = 0;
  while ((Max >> FShift) > INT_MAX) ++FShift;
  // A maximum of zero or below still gives a range of 0 to 1.
  setRange(0, std::max(1, Scaled(Max)));
  // Forces the next SetPosition through to the bar under the new range.
  FFill = -1;
}

int TVelGauge::Filled(int Value) const {
  const std::int64_t span = static_cast<std::int64_t>(maximum()) - minimum();
  if (span <= 0) return 0;
  // One pixel of frame on each side is left out. At width 202 with a range of 0 to 1000, value 500
  // fills 200 × 500 / 1000 = 100 pixels.
  const std::int64_t inner = std::max(0, width() - 2);
  return static_cast<int>((static_cast<std::int64_t>(Value) - minimum()) * inner / span);
}

void TVelGauge::SetPosition(std::int64_t Pos) {
  FPosition = Pos;
  const int value = Scaled(Pos);
  const int fill = Filled(value);
  // Only when the fill changes by a pixel does the position reach setValue and the repaint it
  // causes.
  if (fill == FFill) return;
  FFill = fill;
  setValue(value);
}

void TVelGauge::ShowPosition() {
  setValue(Scaled(FPosition));
  // The bar now shows the exact last position, and the next SetPosition is passed on whatever its
  // fill.
  FFill = -1;
}

QString TVelGauge::text() const { return isTextVisible() ? QProgressBar::text() : QString(); }

// A frame and a flat fill, as a gauge has: the styles' bars draw gradients
// and striped strokes that cost a job of many small slices a tenth of a
// millisecond and more at every step.
void TVelGauge::paintEvent(QPaintEvent*) {
  // Fills only: a pen's outline costs the raster engine more than the rest.
  QPainter painter(this);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const int fill = Filled(value());
  // Mid covers the whole rectangle, leaving a one-pixel frame around the two fills drawn over it.
  painter.fillRect(rect(), palette().mid());
  painter.fillRect(inner.adjusted(fill, 0, 0, 0), palette().base());
  painter.fillRect(QRect(inner.topLeft(), QSize(fill, inner.height())), palette().highlight());
}

void TVelGauge::resizeEvent(QResizeEvent* event) {
  QProgressBar::resizeEvent(event);
  // A new width maps positions to different pixel counts, so the next position is passed on.
  FFill = -1;
}

const QPixmap& VelBackgroundTile() {
  // Loaded once, on the first call, and shared by every window after that.
  static const QPixmap tile(QStringLiteral(":/images/background.png"));
  return tile;
}
