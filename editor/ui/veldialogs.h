#pragma once
// Message boxes and file dialogs of the editor, behind one small interface so
// that the windows can be driven without a person at the screen. The program
// installs the Qt implementation (veldialogs.cpp); tests install their own.
#include <chrono>
#include <string>

class QPrinter;
class QWidget;

class TVelDialogs {
 public:
  enum class TAnswer { Yes, No, Cancel };

  virtual ~TVelDialogs() = default;

  // A modal box with the text and a single OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The box for an error that ended a command; the program goes on.
  virtual void ShowError(const std::string& text) = 0;
  // A modal question with Yes, No and Cancel.
  virtual TAnswer AskYesNoCancel(const std::string& text) = 0;
  // A modal warning that asks Yes or No; defaultAnswer is the button that
  // Enter presses. Closing the box answers No.
  virtual TAnswer AskYesNo(const std::string& text, TAnswer defaultAnswer) = 0;
  // File dialogs: fileName comes in as the proposed name and goes out as the
  // chosen one; false when the user cancels (fileName is then unchanged). A
  // save dialog without a title of its own has the toolkit's.
  virtual bool ExecuteOpenDialog(std::string& fileName) = 0;
  virtual bool ExecuteSaveDialog(std::string& fileName, const std::string& title) = 0;
  bool ExecuteSaveDialog(std::string& fileName) { return ExecuteSaveDialog(fileName, {}); }
  // The printer dialogs work on the printer they are given: true from the
  // print dialog when the user confirms printing on the chosen printer.
  virtual bool ExecutePrintDialog(QPrinter& printer) = 0;
  virtual void ExecutePrinterSetupDialog(QPrinter& printer) = 0;
};

// The dialogs in use; null until the main window or a test installs one.
inline TVelDialogs* VelDialogsInUse = nullptr;

inline TVelDialogs& VelDialogs() { return *VelDialogsInUse; }

// Installs the standard Qt boxes, parented to the active modal window or else
// to mainWindow, unless a test has installed its own dialogs.
void InstallQtVelDialogs(QWidget* mainWindow);

// Opens the page or file in the user's web browser and returns at once.
// When none can be started, or the program started ends in failure within
// BrowserWatchTime (xdg-open that finds no way to open the page), says so in
// a message that names the page. One still running then may be the browser
// itself: it is left alone.
void OpenInBrowser(const std::string& address);

// How long OpenInBrowser watches what it started for a failure.
inline std::chrono::milliseconds BrowserWatchTime{5000};

// The launches OpenInBrowser is still watching.
int BrowserWatches();
