// Pictures of the windows as a person sees them, written into the build tree
// (screenshots/) for a look; the test checks that they hold something and,
// under a dark theme, that text stands out from the tiles behind it.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <set>

#include "editor/core/velcryptjob.h"
#include "editor/core/velkeys.h"
#include "editor/ui/velcryp.h"
#include "editor/ui/vellang.h"
#include "editor/ui/velmain.h"
#include "editor/ui/velsearch.h"
#include "editor/ui/veltune.h"
#include "editor/ui/velwidgets.h"
#include "support/velgui.h"

using namespace velgui;
namespace fs = std::filesystem;

namespace {

// Takes the build directory from the environment, or the working directory when it is unset, and
// makes the screenshots folder under it on each call; create_directories leaves an existing folder
// alone, so every shot lands in the same place.
fs::path ShotDir() {
  const char* build = std::getenv("QUORVAN_BUILD_DIR");
  fs::path dir = fs::path(build ? build : ".") / "screenshots";
  fs::create_directories(dir);
  return dir;
}

// Saves the picture and checks that it is more than one flat colour.
void Shot(QWidget* w, const char* name) {
  // grab paints the widget into a pixmap even when it is not on screen, which is why the crypt and
  // language windows below can be shot without being shown; a null image stops the test before any
  // file is written.
  const QImage img = w->grab().toImage();
  ASSERT_FALSE(img.isNull()) << name;
  const fs::path file = ShotDir() / (std::string(name) + ".png");
  ASSERT_TRUE(img.save(QString::fromStdString(file.string()))) << file;
  // Every third pixel in each direction is sampled, so a 900x560 window gives 300 x 187 = 56100
  // samples.
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
  // A flat picture has one colour and an almost empty one only a few; more than 20 is taken as a
  // sign that text and frames were painted.
  EXPECT_GT(colours.size(), 20u) << name;
}

}  // namespace

class Screens : public TVelWindows {};

TEST_F(Screens, MainSettingsCryptAndAbout) {
  Velmor->resize(900, 560);
  Velmor->show();
  Velmor->RichMemo1->SetBytes(
      "Quorvan keeps this letter enciphered on disk.\n"
      "Tabs\tand no-break\xC2\xA0spaces, CRLF line ends\r\n"
      "and characters such as \xE2\x82\xAC, \xD0\x96 or \xCE\xA9 stay exactly as typed.\n");
  Velmor->RichMemo1->document()->setModified(true);
  QTextCursor c = Velmor->RichMemo1->textCursor();
  // The anchor at 8 and the caret at 13 select five characters, so the picture shows a selection
  // as well as text.
  c.setPosition(8);
  c.setPosition(13, QTextCursor::KeepAnchor);
  Velmor->RichMemo1->setTextCursor(c);
  Velmor->SetCaption((Home / "letter.qv").string());
  QApplication::processEvents();
  Shot(Velmor, "main-window");

  Tunes->CheckBox2->setChecked(true);
  Tunes->CheckBox5->setChecked(true);
  Tunes->btCheckBox1->setChecked(true);
  Tunes->Password1->setText("secret");
  Tunes->Password2->setText("secret");
  Tunes->FileKeyCHR->setText(QString::fromStdString((Home / "letter.chr").string()));
  Tunes->show();
  QApplication::processEvents();
  Shot(Tunes, "settings-window");
  Tunes->hide();

  // The encryption dialog halfway through a job.
  for (int s = 1; s <= 15; ++s) Tunes->PassBox(s)->setChecked(s == psCHR);
  std::string message;
  // A CHR key of length 1000 is made before the save, since the CHR box is the only pass ticked
  // just above.
  ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::CHR, 1000, message));
  // 400000 bytes make the job long enough for the timer to find the gauge part way through.
  Velmor->RichMemo1->SetBytes(std::string(400000, 'z'));
  bool shot = false;
  // With interval 0 the timer fires whenever the event loop is idle, including while the save
  // started below is still running, which is how the dialog is caught mid-job.
  QTimer spy;
  spy.setInterval(0);
  QObject::connect(&spy, &QTimer::timeout, [&] {
    // shot keeps it to one picture; the value must pass a third of the range, so with a maximum of
    // 300 it needs at least 101.
    if (!shot && VelCrypt->isVisible() &&
        VelCrypt->Gauge1->value() > VelCrypt->Gauge1->maximum() / 3) {
      shot = true;
      Shot(VelCrypt, "crypt-dialog");
    }
  });
  spy.start();
  Dialogs.SaveNames = {(Home / "letter.qv").string()};
  Velmor->ActionSaveAs->trigger();
  // Stopped so the later processEvents calls no longer run the check.
  spy.stop();
  EXPECT_TRUE(shot);

  Info->show();
  QApplication::processEvents();
  Shot(Info, "about-box");
  Info->hide();

  Velmor->ReplaceDialog1->SetFindText("green");
  Velmor->ReplaceDialog1->SetReplaceText("blue");
  Velmor->ReplaceDialog1->show();
  QApplication::processEvents();
  Shot(Velmor->ReplaceDialog1, "replace-dialog");
  Velmor->ReplaceDialog1->hide();
}

// ---------------------------------------------------------------------------
// A dark desktop theme (light text on dark backgrounds, as GTK's Adwaita dark
// gives Qt): where the windows paint their own light tile, their text must
// still stand out from it.

namespace {

// Starts from a default palette and gives Active and Inactive the same dark roles; Disabled keeps
// the dark window and base and greys only the text, and grey on that window still gives a contrast
// of about 3.9.
QPalette DarkPalette() {
  const QColor window(0x35, 0x35, 0x35), base(0x2D, 0x2D, 0x2D), text(0xEE, 0xEE, 0xEC),
      grey(0x91, 0x91, 0x90);
  QPalette p;
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, window);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, window);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::Highlight, QColor(0x15, 0x53, 0x9E));
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::ToolTipBase, base);
    p.setColor(group, QPalette::ToolTipText, text);
  }
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, grey);
  for (const auto role : {QPalette::Window, QPalette::Button})
    p.setColor(QPalette::Disabled, role, window);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  return p;
}

// The colour behind a widget's text: its window brush, a tile by its average.
QColor Behind(const QPalette& palette, QPalette::ColorRole role = QPalette::Window) {
  const QBrush brush = palette.brush(role);
  // color() of a texture brush does not say what is painted, so the tile image is reduced to one
  // colour instead; every other style gives its colour directly.
  if (brush.style() == Qt::TexturePattern) return AverageColour(brush.textureImage());
  return brush.color();
}

// Each channel in 0..1 is made linear, by dividing by 12.92 at or below 0.03928 and through the
// 2.4 power above it, then weighted with green heaviest; white gives 1 and black 0.
double Luminance(const QColor& c) {
  const auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The 0.05 added to both keeps black from dividing by zero: white on black gives 1.05 / 0.05 =
  // 21, and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class DarkScreens : public TVelWindows {
 protected:
  QPalette FSaved;
  // Keeps the current palette in FSaved and installs the dark one, so the windows start out under
  // it.
  void BeforeCreate() override {
    FSaved = QApplication::palette();
    QApplication::setPalette(DarkPalette());
  }
  void TearDown() override {
    // The base teardown runs first and the palette goes back after it, so the next test starts
    // from the saved one.
    TVelWindows::TearDown();
    QApplication::setPalette(FSaved);
  }
};

TEST_F(DarkScreens, TextStandsOutFromTheTilesBehindIt) {
  Velmor->resize(900, 560);
  Velmor->show();
  Velmor->RichMemo1->SetBytes("Dark theme, light tiles: every caption must still read.\n");
  QApplication::processEvents();
  Shot(Velmor, "main-window-dark");
  Tunes->btCheckBox1->setChecked(true);
  Tunes->show();
  QApplication::processEvents();
  Shot(Tunes, "settings-window-dark");
  VelCrypt->Panel1->setText("/home/user/letter.qv");
  Shot(VelCrypt, "crypt-dialog-dark");
  Shot(Lang, "language-window-dark");

  // Role picks which text colour of the widget's palette is set against its window colour; Name
  // labels a failure.
  struct TCheck {
    const char* Name;
    QWidget* Widget;
    QPalette::ColorRole Role;
  };
  const TCheck checks[] = {
      {"menu bar captions", Velmor->menuBar(), QPalette::ButtonText},
      {"menu bar", Velmor->menuBar(), QPalette::WindowText},
      {"status figures", Velmor->StatusPanels[0], QPalette::WindowText},
      {"pass check box", Tunes->CheckBox2, QPalette::WindowText},
      {"method group title", Tunes->BoxMetod, QPalette::WindowText},
      {"password label", Tunes->Label1, QPalette::WindowText},
      {"key group title", Tunes->BoxCHR, QPalette::WindowText},
      {"disabled key group title", Tunes->BoxBIT, QPalette::WindowText},
      {"crypt file name", VelCrypt->Panel1, QPalette::WindowText},
      {"crypt pass name", VelCrypt->StatusPanel, QPalette::WindowText},
      {"language group", Lang->RadioLang, QPalette::WindowText},
  };
  for (const TCheck& c : checks) {
    const QPalette& p = c.Widget->palette();
    // A disabled widget is read from the Disabled group, so for the BIT group, off here because
    // only the CHR box is ticked, its grey title is what gets measured.
    const QPalette::ColorGroup group =
        c.Widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor ink = p.color(group, c.Role);
    // Behind reads the Window brush from the palette's current group, whichever group the ink came
    // from.
    const QColor behind = Behind(p);
    // Disabled text may be fainter, yet must still read.
    EXPECT_GE(Contrast(ink, behind), c.Widget->isEnabled() ? 4.5 : 3.0)
        << c.Name << ": " << ink.name().toStdString() << " on " << behind.name().toStdString();
  }
  // The edits and buttons keep the theme's own pair of colours.
  for (QWidget* w : std::initializer_list<QWidget*>{Tunes->Password1, Velmor->RichMemo1})
    EXPECT_GE(Contrast(w->palette().color(QPalette::Text), w->palette().color(QPalette::Base)),
              4.5);
  EXPECT_GE(Contrast(Tunes->BitBtnOK->palette().color(QPalette::ButtonText),
                     Tunes->BitBtnOK->palette().color(QPalette::Button)),
            4.5);
  Tunes->hide();
}
