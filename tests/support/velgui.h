#pragma once
// Shared by the GUI suites: one QApplication per process, a temporary HOME
// and state folder, the real windows created as the program creates them,
// and dialogs that answer from a script instead of waiting for a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/velglobals.h"
#include "editor/ui/veldialogs.h"
#include "editor/ui/velinfo.h"
#include "editor/ui/velstart.h"
#include "support/scopedenv.h"

namespace velgui {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "quorvan-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Scripted answers; every box and dialog shown is recorded.
class TFakeDialogs final : public TVelDialogs {
 public:
  std::vector<std::string> Messages;      // ShowMessage texts
  std::vector<std::string> Errors;        // ShowError texts
  std::vector<std::string> Questions;     // AskYesNoCancel texts
  std::vector<std::string> Warnings;      // AskYesNo texts
  std::vector<TAnswer> WarningDefaults;   // and the default button of each
  std::vector<std::string> SaveProposed;  // names the save dialog came up with
  std::vector<std::string> SaveTitles;    // and its title ("": the toolkit's)
  std::vector<std::string> OpenProposed;
  std::deque<TAnswer> Answers;
  std::deque<std::optional<std::string>> SaveNames;  // nullopt: the user cancels
  std::deque<std::optional<std::string>> OpenNames;
  std::deque<bool> PrintAnswers;  // true: the user confirms printing
  int PrintShown = 0;
  int PrinterSetupShown = 0;

  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  TAnswer AskYesNoCancel(const std::string& text) override {
    Questions.push_back(text);
    return NextAnswer("question", text, TAnswer::Cancel);
  }
  // Answered from Answers too, in the order asked.
  TAnswer AskYesNo(const std::string& text, TAnswer defaultAnswer) override {
    Warnings.push_back(text);
    WarningDefaults.push_back(defaultAnswer);
    return NextAnswer("warning", text, TAnswer::No);
  }
  // The first of Answers, taken; none left is a failure and gives the refusal.
  TAnswer NextAnswer(const char* what, const std::string& text, TAnswer refusal) {
    EXPECT_FALSE(Answers.empty()) << "unexpected " << what << ": " << text;
    if (Answers.empty()) return refusal;
    const TAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }
  bool ExecuteOpenDialog(std::string& fileName) override {
    return Take(OpenProposed, OpenNames, fileName);
  }
  bool ExecuteSaveDialog(std::string& fileName, const std::string& title) override {
    SaveTitles.push_back(title);
    return Take(SaveProposed, SaveNames, fileName);
  }
  bool ExecutePrintDialog(QPrinter&) override {
    ++PrintShown;
    EXPECT_FALSE(PrintAnswers.empty()) << "unexpected print dialog";
    if (PrintAnswers.empty()) return false;
    const bool a = PrintAnswers.front();
    PrintAnswers.pop_front();
    return a;
  }
  void ExecutePrinterSetupDialog(QPrinter&) override { ++PrinterSetupShown; }
  int Shown() const {
    return static_cast<int>(Messages.size() + Errors.size() + Questions.size() + Warnings.size() +
                            SaveProposed.size() + OpenProposed.size()) +
           PrintShown + PrinterSetupShown;
  }

 private:
  static bool Take(std::vector<std::string>& proposed,
                   std::deque<std::optional<std::string>>& names, std::string& fileName) {
    proposed.push_back(fileName);
    EXPECT_FALSE(names.empty()) << "unexpected file dialog";
    if (names.empty()) return false;
    const auto n = names.front();
    names.pop_front();
    if (!n) return false;
    fileName = *n;
    return true;
  }
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A temporary HOME, its state folder, and the program's windows, created as
// at start-up.
class TVelWindows : public ::testing::Test {
 protected:
  std::filesystem::path Home;
  std::optional<testsupport::ScopedEnv> HomeEnv, StateEnv;
  TFakeDialogs Dialogs;

  void SetUp() override {
    App();
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvan-gui-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Home = tmpl;
    HomeEnv.emplace("HOME", Home.string());
    StateEnv.emplace("XDG_STATE_HOME", (Home / ".local/state").string());
    velglobals::ResetGlobals();
    VelDialogsInUse = &Dialogs;
    BeforeCreate();
    CreateVelForms([this](QWidget* w) { Created(w); });
  }

  void TearDown() override {
    DestroyVelForms();
    VelDialogsInUse = nullptr;
    velglobals::ResetGlobals();
    std::error_code ec;
    std::filesystem::remove_all(Home, ec);
    StateEnv.reset();
    HomeEnv.reset();
  }

  // Runs before the windows are created (e.g. to lay a settings file).
  virtual void BeforeCreate() {}
  // Runs right after each window's creation, before the next one is created.
  virtual void Created(QWidget*) {}

  std::filesystem::path UserDir() const { return Home / ".velmor"; }
};

// Types text into a widget as key presses, one character (code point) each.
inline void Type(QWidget* w, const QString& text) {
  for (const char32_t cp : text.toUcs4()) {
    const bool enter = cp == U'\n';
    const QString c = QString::fromUcs4(&cp, 1);
    const int key = enter ? int(Qt::Key_Return) : cp < 0x80 ? int(c.toUpper().at(0).unicode()) : 0;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, enter ? QString() : c);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, enter ? QString() : c);
    QApplication::sendEvent(w, &release);
  }
}

inline void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

}  // namespace velgui
