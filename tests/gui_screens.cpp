// Pictures of the windows as a person sees them, written into the build tree
// (screenshots/) for a look; the test checks only that they hold something.
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <set>

#include "editor/core/velcryptjob.h"
#include "editor/core/velkeys.h"
#include "editor/ui/velcryp.h"
#include "editor/ui/velmain.h"
#include "editor/ui/velsearch.h"
#include "editor/ui/veltune.h"
#include "support/velgui.h"

using namespace velgui;
namespace fs = std::filesystem;

namespace {

fs::path ShotDir() {
  const char* build = std::getenv("QUORVAN_BUILD_DIR");
  fs::path dir = fs::path(build ? build : ".") / "screenshots";
  fs::create_directories(dir);
  return dir;
}

// Saves the picture and checks that it is more than one flat colour.
void Shot(QWidget* w, const char* name) {
  const QImage img = w->grab().toImage();
  ASSERT_FALSE(img.isNull()) << name;
  const fs::path file = ShotDir() / (std::string(name) + ".png");
  ASSERT_TRUE(img.save(QString::fromStdString(file.string()))) << file;
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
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
  ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::CHR, 1000, message));
  Velmor->RichMemo1->SetBytes(std::string(400000, 'z'));
  bool shot = false;
  QTimer spy;
  spy.setInterval(0);
  QObject::connect(&spy, &QTimer::timeout, [&] {
    if (!shot && VelCrypt->isVisible() &&
        VelCrypt->Gauge1->value() > VelCrypt->Gauge1->maximum() / 3) {
      shot = true;
      Shot(VelCrypt, "crypt-dialog");
    }
  });
  spy.start();
  Dialogs.SaveNames = {(Home / "letter.qv").string()};
  Velmor->ActionSaveAs->trigger();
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
