#pragma once
// Widget helpers shared by the editor's windows: guarded handlers, the
// program's pictures and background tile, and the settings dialogs' frame.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QProgressBar>
#include <QString>
#include <cstdint>
#include <functional>

class QDialog;
class QIcon;
class QImage;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Runs a command's handler; an error escaping it is shown in the error box
// and the program goes on.
void VelGuard(const std::function<void()>& handler);

// Clicks on the button run the form's handler through VelGuard.
template <class TForm>
void VelOnClick(QAbstractButton* button, TForm* form, void (TForm::*handler)()) {
  QObject::connect(button, &QAbstractButton::clicked, form,
                   [form, handler] { VelGuard([&] { (form->*handler)(); }); });
}

// The background tile as a palette brush of a widget, with text colours that
// read on it whatever the desktop theme: the widget's own text and that of
// the check boxes, labels and group titles inside it. Its edits and buttons
// keep the theme's colours, which go with the theme's own backgrounds.
void SetTiledBackground(QWidget* widget, const QPixmap& tile);
// The same for a bar whose items draw their captions as button text (the menu bar).
void SetTiledBar(QWidget* bar, const QPixmap& tile);
// The colour a picture shows on average: what text on it must stand out from.
QColor AverageColour(const QImage& image);
// A text colour that reads on the colour: black on light, white on dark.
QColor TextColourOn(const QColor& background);

// The window comes back where it was when it was last hidden; some window
// managers would otherwise shift it by their frame at every showing.
void VelKeepPlace(QWidget* window);

// The icon of a theme name, or the program's own picture where no theme has it.
QIcon VelIcon(const char* theme, const char* image);

// A button showing one of the program's own pictures beside its caption.
QPushButton* VelBitmapButton(const QString& caption, const char* image, QWidget* parent);
// The settings and language dialogs: a silver window whose panels sit edge to
// edge in one column; returns that column.
QVBoxLayout* VelSilverColumn(QDialog* dialog);
// A dialog's row of OK, Save and Cancel buttons in box, captioned from the message table.
void VelDialogButtons(QWidget* box, QPushButton*& ok, QPushButton*& save, QPushButton*& cancel);

// A progress bar for a long job that reports its position very often: it
// counts in 64-bit positions (a larger maximum is shown in coarser steps, as
// QProgressBar counts in int) and passes a position on to the bar only when
// the filled length changes by a pixel, so the thousands of reports in
// between cost a multiplication each instead of a style query and a repaint.
class TVelGauge final : public QProgressBar {
 public:
  explicit TVelGauge(QWidget* parent);
  void SetMax(std::int64_t Max);
  void SetPosition(std::int64_t Pos);
  // The last position reported, exactly; value() is the last one shown.
  std::int64_t Position() const { return FPosition; }
  // Shows the last position exactly, e.g. when the job is over.
  void ShowPosition();
  // None while the text is hidden: QProgressBar formats it (three numbers in
  // the locale) at every step, shown or not, to decide whether to repaint.
  QString text() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int Scaled(std::int64_t Pos) const { return static_cast<int>(Pos >> FShift); }
  // Pixels of the bar filled at a value.
  int Filled(int Value) const;

  std::int64_t FPosition = 0;
  int FShift = 0;
  int FFill = -1;  // pixels filled as last shown; -1: show the next position
};

// The background tile of the main window and of the dialogs.
const QPixmap& VelBackgroundTile();
