#include "editor/ui/velwidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/core/velglobals.h"
#include "editor/ui/veldialogs.h"

void VelGuard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    VelDialogs().ShowError(e.what());
  }
}

void SetTiledBackground(QWidget* widget, const QPixmap& tile) {
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::Window, QBrush(tile));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QIcon VelIcon(const char* theme, const char* image) {
  const QIcon own(QStringLiteral(":/images/%1.png").arg(QLatin1String(image)));
  return theme ? QIcon::fromTheme(QLatin1String(theme), own) : own;
}

QPushButton* VelBitmapButton(const QString& caption, const char* image, QWidget* parent) {
  auto* button = new QPushButton(VelIcon(nullptr, image), caption, parent);
  button->setIconSize(QSize(22, 22));
  button->setAutoDefault(false);
  return button;
}

QVBoxLayout* VelSilverColumn(QDialog* dialog) {
  QPalette silver = dialog->palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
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
  row->addStretch(1);
  for (QPushButton* b : {ok, save, cancel}) {
    b->setMinimumWidth(100);
    row->addWidget(b);
    row->addStretch(1);
  }
}

const QPixmap& VelBackgroundTile() {
  static const QPixmap tile(QStringLiteral(":/images/background.png"));
  return tile;
}
