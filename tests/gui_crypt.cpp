// The main road through the real windows (type, tick, password, keys, save,
// open) and the encryption dialog: document bytes kept exactly, progress and
// status on screen, the busy flag, and the modal result.
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "editor/core/velcryptjob.h"
#include "editor/core/velkeys.h"
#include "editor/core/vellockwait.h"
#include "editor/ui/velcryp.h"
#include "editor/ui/velmain.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/veltune.h"
#include "support/document_oracle.h"
#include "support/velgui.h"

using namespace velgui;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// A key as the program keeps it: the entries of its table.
std::vector<std::uint16_t> KeyTable(bool bits) {
  const auto& perm = bits ? velglobals::KeyBITPerm : velglobals::KeyCHRPerm;
  return {perm.begin(), perm.begin() + (bits ? velglobals::KeyBITLen : velglobals::KeyCHRLen)};
}

// A key file: its entries as 16-bit numbers, least significant byte first.
std::vector<std::uint16_t> KeyFileTable(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  std::vector<std::uint16_t> key(bytes.size() / 2);
  for (std::size_t k = 0; k < key.size(); ++k)
    key[k] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * k]) |
                                        static_cast<std::uint8_t>(bytes[2 * k + 1]) << 8);
  return key;
}

// The document file of these bytes computed without the editor: the ticked
// passes in saving order, the ciphers by OpenSSL, the transpositions by the
// plain reference.
std::string Expected(std::string bytes, const std::vector<int>& steps, const std::string& password,
                     const std::vector<std::uint16_t>& chr, const std::vector<std::uint16_t>& bit) {
  for (int step : steps) {
    if (step == psCHR)
      bytes = testsupport::TranspositionReference(false, chr, bytes, true);
    else if (step == psBIT)
      bytes = testsupport::TranspositionReference(true, bit, bytes, true);
    else
      bytes = testsupport::OracleFile(step, password, bytes);
  }
  return bytes;
}

// The file of a CHR-only save with the key in place.
std::string ChrOnly(const std::string& bytes) {
  return Expected(bytes, {psCHR}, "", KeyTable(false), {});
}

void UseChrKey(int length) {
  for (int s = 1; s <= 15; ++s) Tunes->PassBox(s)->setChecked(s == psCHR);
  std::string message;
  ASSERT_TRUE(velkeys::CreateKey(velkeys::TKeyKind::CHR, length, message)) << message;
}

// A std::string literal: the text goes on past its NUL byte.
const std::string TrickyText =
    "CRLF line\r\nlone CR\rtab\there\xC2\xA0nbsp\n"
    "astral \xF0\x9F\x98\x80\xF0\x9D\x84\x9E end\n"
    "para\xE2\x80\xA9sep line\xE2\x80\xA8sep \xEF\xB7\x90 nonchar\n"
    "bad \xFF\xFE \xC0\x80 \xED\xA0\x80 \xE2\x82 cut\n"
    "nul \0 byte\n\n"
    "\r\n"s;

}  // namespace

class MainRoad : public TVelWindows {};

TEST_F(MainRoad, TypeTickPasswordKeysSaveAndOpenAgain) {
  Velmor->show();
  const QString text = QString::fromUtf8(
      "Hello, Quorvan!\nSecond line\twith a tab \xE2\x82\xAC and \xF0\x9F\x94\x91\n");
  Velmor->RichMemo1->setFocus();
  Type(Velmor->RichMemo1, text);
  const std::string bytes = text.toStdString();
  ASSERT_EQ(Velmor->RichMemo1->Bytes(), bytes);

  // Tick, through the boxes as a person would, the passes that another
  // library can check byte for byte; the rest follow below.
  std::vector<int> checkable(testsupport::OracleCipherSteps);
  checkable.push_back(psCHR);
  checkable.push_back(psBIT);
  std::sort(checkable.begin(), checkable.end());
  for (int s = 1; s <= 15; ++s) {
    QCheckBox* box = Tunes->PassBox(s);
    const bool wanted = std::count(checkable.begin(), checkable.end(), s) > 0;
    if (box->isChecked() != wanted) box->click();
    ASSERT_EQ(box->isChecked(), wanted) << s;
  }
  const std::string password = "s\xC3\xA9same 1";
  Type(Tunes->Password1, QString::fromUtf8(password));
  Type(Tunes->Password2, QString::fromUtf8(password));

  // Keys through the create buttons: the lengths as typed, the files as named.
  Tunes->LengthKeyCHR->clear();
  Type(Tunes->LengthKeyCHR, "37");
  Dialogs.SaveNames = {(Home / "chr.key").string(), (Home / "bit.key").string()};
  Tunes->CreateKeyCHR->click();
  Tunes->CreateKeyBIT->click();
  ASSERT_EQ(fs::file_size(Home / "chr.key"), 74u);
  ASSERT_EQ(fs::file_size(Home / "bit.key"), 256u);
  EXPECT_EQ(Tunes->FileKeyCHR->text().toStdString(), (Home / "chr.key").string());

  const fs::path doc = Home / "letter.qv";
  Dialogs.SaveNames = {doc.string()};
  Velmor->ActionSave->trigger();
  ASSERT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages[0];
  EXPECT_EQ(Velmor->Caption(), doc.string());
  EXPECT_FALSE(Velmor->RichMemo1->document()->isModified());

  const std::string file = ReadFile(doc);
  EXPECT_EQ(file.size(), bytes.size());
  EXPECT_NE(file, bytes);
  EXPECT_EQ(file, Expected(bytes, checkable, password, KeyFileTable(Home / "chr.key"),
                           KeyFileTable(Home / "bit.key")));

  Velmor->ActionNew->trigger();
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), "");
  Dialogs.OpenNames = {doc.string()};
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), bytes);
  EXPECT_EQ(Velmor->RichMemo1->toPlainText(), text);
  EXPECT_EQ(Velmor->Caption(), doc.string());
  EXPECT_FALSE(Velmor->RichMemo1->document()->isModified());
  EXPECT_FALSE(Velmor->ActionSave->isEnabled());
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_TRUE(Dialogs.Errors.empty());

  // Every pass ticked: another file, and it opens to the same text.
  for (int s = 1; s <= 15; ++s)
    if (!Tunes->PassBox(s)->isChecked()) Tunes->PassBox(s)->click();
  const fs::path all = Home / "all passes.qv";
  Dialogs.SaveNames = {all.string()};
  Velmor->ActionSaveAs->trigger();
  ASSERT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages[0];
  const std::string allFile = ReadFile(all);
  EXPECT_EQ(allFile.size(), bytes.size());
  EXPECT_NE(allFile, file);
  EXPECT_NE(allFile, bytes);
  Velmor->ActionNew->trigger();
  Dialogs.OpenNames = {all.string()};
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), bytes);
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(MainRoad, OpeningAndSavingUnchangedGivesTheSameBytes) {
  UseChrKey(7);
  const fs::path original = Home / "original.qv";
  WriteFile(original, ChrOnly(TrickyText));

  Dialogs.OpenNames = {original.string()};
  Velmor->ActionOpen->trigger();
  ASSERT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), TrickyText);

  const fs::path again = Home / "again.qv";
  Dialogs.SaveNames = {again.string()};
  Velmor->ActionSaveAs->trigger();
  EXPECT_EQ(ReadFile(again), ReadFile(original));
}

class Memo : public TVelWindows {};

TEST_F(Memo, HoldsTheDocumentBytesExactly) {
  const std::string cases[] = {
      "",
      "plain",
      "a\r\nb\r\n",
      "\r",
      "\r\r\n\n",
      "tab\tnbsp\xC2\xA0",
      "\xF0\x9F\x98\x80",
      "\xE2\x80\xA9",
      "\xEF\xB7\x90\xEF\xB7\x91",
      "\xFF",
      "\xC3",
      "\xE2\x82",
      std::string("\0\0", 2),
      TrickyText,
  };
  for (const std::string& bytes : cases) {
    Velmor->RichMemo1->SetBytes(bytes);
    EXPECT_EQ(Velmor->RichMemo1->Bytes(), bytes);
  }
}

TEST_F(Memo, TypingCopyingAndPastingBesidePlaceholdersKeepsBytes) {
  TVelMemo* memo = Velmor->RichMemo1;
  memo->SetBytes("a\r\nb");
  QTextCursor c = memo->textCursor();
  c.setPosition(2);  // after the carriage return
  memo->setTextCursor(c);
  memo->setFocus();
  Type(memo, "x");
  EXPECT_EQ(memo->Bytes(), "a\rx\nb");

  memo->SetBytes(TrickyText);
  memo->selectAll();
  memo->copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString().substr(0, 10), "CRLF line\r");
  memo->SetBytes("");
  memo->paste();
  EXPECT_EQ(memo->Bytes(), TrickyText);
}

class CryptDialog : public TVelWindows {};

TEST_F(CryptDialog, ShowsFileStepAndProgressAndEndsWithTheJobsResult) {
  UseChrKey(1000);
  std::string big(300000, 'q');
  Velmor->RichMemo1->SetBytes(big);
  Velmor->RichMemo1->document()->setModified(true);

  struct TSeen {
    int Value, Max;
    QString Status, Panel, Title;
    bool Busy, Visible;
  };
  std::vector<TSeen> seen;
  bool poked = false;
  QTimer spy;
  spy.setInterval(0);
  QObject::connect(&spy, &QTimer::timeout, [&] {
    // The dialog may be on screen a moment before the job begins.
    if (!VelCrypt->isVisible() || !velglobals::CryptBusy) return;
    seen.push_back({VelCrypt->Gauge1->value(), VelCrypt->Gauge1->maximum(),
                    VelCrypt->StatusPanel->text(), VelCrypt->Panel1->text(),
                    VelCrypt->windowTitle(), velglobals::CryptBusy, VelCrypt->isVisible()});
    if (!poked && seen.size() > 3) {
      // Escape, the close button and a new activation change nothing.
      poked = true;
      VelCrypt->reject();
      VelCrypt->close();
      QShowEvent again;
      QApplication::sendEvent(VelCrypt, &again);
    }
  });
  spy.start();
  const fs::path doc = Home / "big.qv";
  Dialogs.SaveNames = {doc.string()};
  Velmor->ActionSaveAs->trigger();
  spy.stop();

  ASSERT_GT(seen.size(), 5u);
  EXPECT_TRUE(poked);
  EXPECT_EQ(fs::file_size(doc), big.size());
  EXPECT_EQ(Velmor->Caption(), doc.string());
  EXPECT_FALSE(velglobals::CryptBusy);
  EXPECT_FALSE(VelCrypt->isVisible());
  bool sawChr = false, sawSave = false;
  int last = -1;
  for (const TSeen& s : seen) {
    EXPECT_TRUE(s.Busy);
    EXPECT_EQ(s.Panel.toStdString(), doc.string());
    EXPECT_EQ(s.Title, "Crypt");
    EXPECT_EQ(s.Max, static_cast<int>(big.size()));
    if (s.Status == "CHR") sawChr = true;
    if (s.Status == "Save...") {
      if (!sawSave) last = -1;
      sawSave = true;
    }
    EXPECT_GE(s.Value, last);
    last = s.Value;
  }
  EXPECT_TRUE(sawChr);
  EXPECT_TRUE(sawSave);
  EXPECT_EQ(ReadFile(doc), ChrOnly(big));

  // Opening: "Load..." and the same dialog again, one job per showing.
  seen.clear();
  spy.start();
  Dialogs.OpenNames = {doc.string()};
  Velmor->ActionOpen->trigger();
  spy.stop();
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), big);
  bool sawLoad = false;
  for (const TSeen& s : seen) sawLoad = sawLoad || s.Status == "Load...";
  EXPECT_TRUE(sawLoad);
  EXPECT_FALSE(velglobals::CryptBusy);
}

TEST_F(CryptDialog, AnUnreadableOrUnwritableFileIsNamedAndNothingIsLost) {
  UseChrKey(3);
  Velmor->RichMemo1->SetBytes("keep me");
  Velmor->RichMemo1->document()->setModified(true);

  // A directory where the document should be: cannot be written.
  const fs::path folder = Home / "a-folder";
  fs::create_directory(folder);
  Dialogs.SaveNames = {folder.string()};
  Velmor->ActionSaveAs->trigger();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].rfind("Unable to open the in file: " + folder.string(), 0), 0u);
  EXPECT_TRUE(fs::is_directory(folder));

  // A file that cannot be read: the previous document stays.
  const fs::path locked = Home / "locked.qv";
  WriteFile(locked, "abc");
  fs::permissions(locked, fs::perms::none);
  const bool readable = std::ifstream(locked).good();  // root reads anything
  Velmor->RichMemo1->document()->setModified(false);
  Dialogs.OpenNames = {readable ? (Home / "absent.qv").string() : locked.string()};
  Velmor->ActionOpen->trigger();
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_NE(Dialogs.Messages[1].find("Unable to open the in file: "), std::string::npos);
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), "keep me");
  EXPECT_EQ(Velmor->Caption(), "");
  EXPECT_FALSE(velglobals::CryptBusy);
  EXPECT_TRUE(Dialogs.Errors.empty());

  // The dialog runs its next job as usual.
  const fs::path ok = Home / "ok.qv";
  Dialogs.SaveNames = {ok.string()};
  Velmor->ActionSaveAs->trigger();
  EXPECT_EQ(fs::file_size(ok), 7u);
  EXPECT_EQ(Velmor->Caption(), ok.string());
}

// While the opened text goes into the memo the dialog says so, rather than
// showing the last pass as if it were still at work.
TEST_F(CryptDialog, SaysTheTextIsLoadingWhileTheMemoTakesIt) {
  UseChrKey(16);
  const fs::path doc = Home / "loading.qv";
  WriteFile(doc, ChrOnly("some text to open"));
  QString status;
  bool visible = false;
  const auto put = VelCrypt->PutDocument;
  VelCrypt->PutDocument = [&](std::string&& bytes) {
    status = VelCrypt->StatusPanel->text();
    visible = VelCrypt->isVisible();
    put(std::move(bytes));
  };
  Dialogs.OpenNames = {doc.string()};
  Velmor->ActionOpen->trigger();
  EXPECT_EQ(Velmor->RichMemo1->Bytes(), "some text to open");
  EXPECT_TRUE(visible);
  EXPECT_EQ(status, "Loading the text...");
}

// Events are answered at every slice of a pass and every block of the
// transfer, the bar follows the job to the pixel, and when the job is over it
// shows the last position the job reported, exactly.
TEST_F(CryptDialog, AnswersEventsAtEverySliceAndEndsOnTheLastPosition) {
  for (int s = 1; s <= 15; ++s) Tunes->PassBox(s)->setChecked(s == psDES);
  Tunes->Password1->setText("slices");
  Tunes->Password2->setText("slices");
  const std::string doc(400000, 'd');
  VelCrypt->GetDocument = [&] { return doc; };

  int rounds = 0;
  std::int64_t worstLag = 0;
  bool behind = false;
  QTimer spy;
  spy.setInterval(0);
  QObject::connect(&spy, &QTimer::timeout, [&] {
    if (!VelCrypt->isVisible() || !velglobals::CryptBusy) return;
    ++rounds;
    const std::int64_t lag = VelCrypt->Gauge1->Position() - VelCrypt->Gauge1->value();
    behind = behind || lag < 0;
    worstLag = std::max(worstLag, lag);
  });
  spy.start();
  const fs::path file = Home / "slices.qv";
  Dialogs.SaveNames = {file.string()};
  Velmor->ActionSaveAs->trigger();
  spy.stop();

  EXPECT_EQ(ReadFile(file), Expected(doc, {psDES}, "slices", {}, {}));
  // 49 slices of 8192 bytes, then 13 blocks of 32767: one round of events each.
  EXPECT_GE(rounds, 49 + 13);
  EXPECT_FALSE(behind);
  // Never two pixels of the 400-pixel bar behind the job.
  EXPECT_LT(worstLag * 200, 400000);
  // The last block of the transfer starts at 12 * 32767.
  EXPECT_EQ(VelCrypt->Gauge1->maximum(), 400000);
  EXPECT_EQ(VelCrypt->Gauge1->value(), 393204);
  EXPECT_EQ(VelCrypt->Gauge1->Position(), 393204);
}

// A save in place or an open that meets another program's lock on the file
// says what it waits for, with a busy bar and a button; Escape, the close
// button and the button stop the wait, and then nothing is said and nothing
// changes. When the holder lets go instead, the job goes on from where the
// dialog was.
TEST_F(CryptDialog, AWaitForALockSaysSoAndCanBeStopped) {
  enum class TEnd { Escape, Button, CloseButton, LetGo };
  struct TCase {
    const char* Name;
    bool Save;
    TEnd End;
    const char* Language;  // "ru": the texts of a Russian language file
  };
  const TCase cases[] = {
      {"save, Escape", true, TEnd::Escape, ""},
      {"save, the button", true, TEnd::Button, ""},
      {"save, the close button", true, TEnd::CloseButton, ""},
      {"save, the holder lets go", true, TEnd::LetGo, ""},
      {"open, Escape", false, TEnd::Escape, ""},
      {"open, the button, in Russian", false, TEnd::Button, "ru"},
      {"open, the close button", false, TEnd::CloseButton, ""},
      {"open, the holder lets go", false, TEnd::LetGo, ""},
  };
  // Long enough never to run out before the test acts: a wait that the
  // test fails to stop ends in the message that the file is in use.
  namespace hook = vellockwait::testhook;
  struct TWaits {
    int Still = hook::SetLockWait(10000);
    int Bound = hook::SetLockBound(20000);
    ~TWaits() {
      hook::SetLockWait(Still);
      hook::SetLockBound(Bound);
    }
  } waits;
  struct TTexts {
    ~TTexts() {
      veltexts::Reset();
      velglobals::ResetMessageTable();
    }
  } texts;
  UseChrKey(5);
  // 40000 bytes each, which a transposition does change.
  const auto text = [](const std::string& line) {
    std::string t;
    for (int k = 0; t.size() < 40000; ++k) t += line + std::to_string(k) + "\n";
    t.resize(40000);
    return t;
  };
  const std::string oldText = text("the old text, line "), newText = text("the new text, line ");
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool russian = std::string(c.Language) == "ru";
    veltexts::Reset();
    velglobals::ResetMessageTable();
    if (russian)
      veltexts::Apply([](const std::string&, const std::string& key, const std::string& def) {
        if (key == "LockWait") return "Файл занят другой программой, ожидание..."s;
        if (key == "StopWaiting") return "Не ждать"s;
        return def;
      });
    // A second name makes a save overwrite the file in place, under its lock.
    const fs::path doc = Home / ("doc" + std::to_string(++n) + ".qv");
    const fs::path twin = Home / ("twin" + std::to_string(n) + ".qv");
    WriteFile(doc, ChrOnly(oldText));
    ASSERT_EQ(link(doc.c_str(), twin.c_str()), 0);
    const std::string memo = c.Save ? newText : "the text before the open";
    Velmor->RichMemo1->SetBytes(memo);
    Velmor->RichMemo1->document()->setModified(c.Save);
    Velmor->SetCaption(c.Save ? doc.string() : "");

    int held = open(doc.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    struct THeld {
      int& Fd;
      ~THeld() {
        if (Fd >= 0) close(Fd);
      }
    } holder{held};

    bool seen = false;
    QString status, button, panel;
    int gaugeMin = -1, gaugeMax = -1;
    QTimer spy;
    spy.setInterval(0);
    QObject::connect(&spy, &QTimer::timeout, [&] {
      if (seen || !VelCrypt->StopButton->isVisible()) return;
      seen = true;
      status = VelCrypt->StatusPanel->text();
      button = VelCrypt->StopButton->text();
      panel = VelCrypt->Panel1->text();
      gaugeMin = VelCrypt->Gauge1->minimum();
      gaugeMax = VelCrypt->Gauge1->maximum();
      switch (c.End) {
        case TEnd::Escape:
          Press(VelCrypt, Qt::Key_Escape);
          break;
        case TEnd::Button:
          VelCrypt->StopButton->click();
          break;
        case TEnd::CloseButton:
          VelCrypt->windowHandle()->close();
          break;
        case TEnd::LetGo:
          close(std::exchange(held, -1));
          break;
      }
    });
    spy.start();
    if (c.Save) {
      Velmor->ActionSave->trigger();
    } else {
      Dialogs.OpenNames = {doc.string()};
      Velmor->ActionOpen->trigger();
    }
    spy.stop();

    ASSERT_TRUE(seen);
    EXPECT_EQ(status.toStdString(), russian
                                        ? "Файл занят другой программой, ожидание..."
                                        : "Waiting for another program to let go of the file...");
    EXPECT_EQ(button.toStdString(), russian ? "Не ждать" : "Stop waiting");
    EXPECT_EQ(panel.toStdString(), doc.string());
    EXPECT_EQ(gaugeMin, 0);
    EXPECT_EQ(gaugeMax, 0);  // busy, no progress

    const bool done = c.End == TEnd::LetGo;
    EXPECT_EQ(VelCrypt->result(), done ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_FALSE(VelCrypt->isVisible());
    EXPECT_FALSE(velglobals::CryptBusy);
    EXPECT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages.front();
    EXPECT_TRUE(Dialogs.Errors.empty());
    Dialogs.Messages.clear();
    // Which of the texts a file or the memo holds.
    const auto which = [&](const std::string& bytes) -> std::string {
      if (bytes == ChrOnly(oldText)) return "the old file";
      if (bytes == ChrOnly(newText)) return "the new file";
      if (bytes == oldText) return "the old text";
      if (bytes == newText) return "the new text";
      if (bytes == memo) return "the memo's text";
      return std::to_string(bytes.size()) + " other bytes";
    };
    EXPECT_EQ(which(ReadFile(doc)), c.Save && done ? "the new file" : "the old file");
    EXPECT_EQ(ReadFile(twin), ReadFile(doc));
    if (c.Save) {
      EXPECT_EQ(which(Velmor->RichMemo1->Bytes()), "the new text");
      EXPECT_EQ(Velmor->RichMemo1->document()->isModified(), !done);
      EXPECT_EQ(Velmor->Caption(), doc.string());
    } else {
      EXPECT_EQ(which(Velmor->RichMemo1->Bytes()), done ? "the old text" : "the memo's text");
      EXPECT_EQ(Velmor->Caption(), done ? doc.string() : "");
    }
    // The dialog as before the wait, the button gone; an open that went on
    // has shown more since.
    EXPECT_TRUE(VelCrypt->StopButton->isHidden());
    if (c.Save) {
      // The transfer's last block began at 32767.
      EXPECT_EQ(VelCrypt->StatusPanel->text().toStdString(), "Save...");
      EXPECT_EQ(VelCrypt->Gauge1->maximum(), 40000);
      EXPECT_EQ(VelCrypt->Gauge1->value(), 32767);
      EXPECT_EQ(VelCrypt->Gauge1->Position(), 32767);
    } else if (!done) {
      EXPECT_EQ(VelCrypt->StatusPanel->text().toStdString(), "");
      EXPECT_EQ(VelCrypt->Gauge1->value(), 0);
      EXPECT_GT(VelCrypt->Gauge1->maximum(), 0);
    }
  }
}

// The gauge alone, reported to as often as a 64 MiB job reports: it hands a
// position on only when the filled length changes, counts beyond int in
// coarser steps, and shows the exact last position when asked.
TEST(Gauge, PassesOnAPositionOnlyWhenTheFillChanges) {
  velgui::App();
  QWidget window;
  window.resize(400, 20);
  auto* gauge = new TVelGauge(&window);
  gauge->setTextVisible(false);
  gauge->setGeometry(0, 0, 400, 20);
  window.show();
  int shown = 0;
  QObject::connect(gauge, &QProgressBar::valueChanged, [&] { ++shown; });

  const std::int64_t max = 64 << 20;
  gauge->SetMax(max);
  gauge->SetPosition(0);
  shown = 0;
  for (std::int64_t pos = 0; pos < max; pos += 8192) {
    gauge->SetPosition(pos);
    const std::int64_t lag = pos - gauge->value();
    ASSERT_GE(lag, 0) << pos;
    ASSERT_LT(lag * 200, max) << pos;  // under two pixels of the whole width
  }
  // 8192 reports, at most one per pixel of the bar.
  EXPECT_GT(shown, 100);
  EXPECT_LE(shown, 400);
  EXPECT_EQ(gauge->Position(), max - 8192);
  gauge->ShowPosition();
  EXPECT_EQ(gauge->value(), max - 8192);

  // What it draws: a frame, the filled part, the rest.
  gauge->SetMax(1000);
  gauge->SetPosition(500);
  gauge->ShowPosition();
  const auto at = [gauge](int x) { return gauge->grab().toImage().pixel(x, 10); };
  const QRgb filled = gauge->palette().highlight().color().rgb();
  const QRgb empty = gauge->palette().base().color().rgb();
  EXPECT_EQ(at(0), gauge->palette().mid().color().rgb());
  EXPECT_EQ(at(5), filled);
  EXPECT_EQ(at(195), filled);
  EXPECT_EQ(at(205), empty);
  EXPECT_EQ(at(394), empty);
  gauge->SetPosition(1000);
  gauge->ShowPosition();
  EXPECT_EQ(at(394), filled);

  // Beyond int: halved until the maximum fits.
  gauge->SetMax(5'000'000'000);
  EXPECT_EQ(gauge->maximum(), 1'250'000'000);
  gauge->SetPosition(4'000'000'000);
  gauge->ShowPosition();
  EXPECT_EQ(gauge->value(), 1'000'000'000);
  EXPECT_EQ(gauge->Position(), 4'000'000'000);
}
