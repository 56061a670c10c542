#pragma once
// The editor's utility operations: opening an address in a web browser,
// printing a list of lines, and small file and folder operations. Plain C++:
// the printer and the list view are interfaces that the Qt side implements.
//
// Paths here are kept whole. A path cut to 255 bytes names another file, and
// a cut delete mask would delete in another folder.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velutils {

// ---------------------------------------------------------------------------
// Web browser.

// The file a Debian system names its preferred browser with.
inline constexpr const char* AlternativeBrowser = "/etc/alternatives/x-www-browser";

// The browser to start: xdg-open when it is on the search path, else the
// alternative when that file exists, else the first of firefox, konqueror,
// opera and mozilla on the search path. Path is a search path as in PATH.
// Empty when none is found.
std::string FindBrowser(std::string_view Path, const std::string& Alternative);
// The same with the environment's PATH and AlternativeBrowser.
std::string FindBrowser();

// How a launched browser stands, as far as the program it started tells.
enum class TBrowserState {
  Running,  // not ended: a launcher may stay for the browser's whole life
  Ended,    // exited with status 0, or was collected by someone else
  Failed,   // exited with another status or was killed by a signal
};

// One browser launch. Copies share it. The launched process is collected
// when it ends whether or not a copy is still held, so none is left a zombie.
class TBrowserLaunch {
 public:
  TBrowserLaunch() = default;  // nothing launched

  pid_t Pid() const { return FPid; }  // 0 when nothing was launched
  explicit operator bool() const { return FPid > 0; }
  // Never waits. A launch whose end cannot be learnt stays Running.
  TBrowserState State() const;

 private:
  friend TBrowserLaunch LaunchBrowser(std::string_view, std::string_view, std::string_view, int);
  struct TShared;
  pid_t FPid = 0;
  std::shared_ptr<const TShared> FShared;
};

// Starts the browser on Address in the background and returns at once; the
// launch is empty when no browser was found or none could be started. The
// address is the browser's one argument, as it stands: no shell reads it. An
// address that would read as an option (a leading "-") or that holds a NUL
// byte is not handed over. The three further arguments are not read.
TBrowserLaunch LaunchBrowser(std::string_view Address, std::string_view = {}, std::string_view = {},
                             int = 5);

// ---------------------------------------------------------------------------
// Printing.

// A font as the printer understands it (for the Qt printer, QFont::toString()).
struct TPrintFont {
  std::string Description;
};

// The printer: its job, its pages and the canvas of the page in progress.
// Coordinates are printer pixels, y growing down the page; TextOut places the
// top left corner of the text.
class TPrinter {
 public:
  virtual ~TPrinter() = default;
  virtual void SetTitle(const std::string& Title) = 0;  // the job's name
  virtual void BeginDoc() = 0;
  virtual void EndDoc() = 0;
  virtual void NewPage() = 0;
  virtual int PageHeight() const = 0;  // printable height
  virtual bool Aborted() const = 0;
  virtual void SetFont(const TPrintFont& Font) = 0;  // copied
  virtual int FontPixelsPerInch() const = 0;
  virtual void TextOut(int X, int Y, const std::string& Text) = 0;
};

inline constexpr int PrintLineHeight = 20;
inline constexpr int PrintLineStep = PrintLineHeight + PrintLineHeight / 2;

// The lines of a text as a memo holds them: broken at LF, CR LF and CR; a
// break at the very end starts no further line, so "" has none.
std::vector<std::string> TextLines(std::string_view Text);

// Prints the lines, a fixed 30 pixels apart whatever the font, below and
// right of half-inch margins, as many to a page as fit; ProcessMessages runs
// after every line. Throws std::runtime_error, before the job starts, when a
// page cannot hold a single line. An error of the printer ends the job
// (EndDoc) and reaches the caller.
void PrintStrings(const std::vector<std::string>& Lines, const TPrintFont& Font,
                  std::string_view Title, TPrinter& Printer,
                  const std::function<void()>& ProcessMessages = {});

// ---------------------------------------------------------------------------
// Files and folders.

// Attribute bits of a folder entry.
enum : int {
  faReadOnly = 1,
  faHidden = 2,
  faSysFile = 4,
  faVolumeId = 8,
  faDirectory = 16,
  faArchive = 32,
};

// One row of a folder listing: image 0 for a folder, 1 for anything else;
// the name; the size in bytes, the modification time and the attribute
// letters.
struct TListEntry {
  int ImageIndex = 1;
  std::string Caption;
  std::array<std::string, 3> SubItems;
};

// A list view with a caption column and three further columns.
class TListView {
 public:
  virtual ~TListView() = default;
  virtual void BeginUpdate() = 0;
  virtual void Clear() = 0;
  virtual void Add(const TListEntry& Entry) = 0;
  // Sorts the rows again by the text of a column (0: the caption), A before
  // b regardless of case.
  virtual void Sort(int Column) = 0;
  virtual void EndUpdate() = 0;
};

// "D" directory, "A" archive, "H" hidden, "R" read-only, "S" system; "_" for
// each attribute absent.
std::string AttributeLetters(int Attr);

// The attribute bits of a file: a folder is a directory, anything else is
// archive; a name starting with "." (not "." or "..") is hidden; no write
// permission for the owner is read-only; devices, pipes and sockets are
// system files. -1 when the file cannot be examined.
int FileAttributes(const std::string& Name);

// Fills the view with the entries of Folder (ending in "/"), ".." among them
// but not "."; the view is sorted by name and leaves update mode even when
// an error escapes. The third argument is not read.
void ListFolder(std::string_view Folder, TListView& View, int = 0);

// The folder above Path, ending in "/": /home/user/docs/ and /home/user/docs
// both give /home/user/. The root and an empty path give "/".
std::string ParentFolder(std::string_view Path);

// Copies every file matching the mask (folder part, then a name pattern with
// * and ?) into the folder part of Destination, replacing files of the same
// name. Failures are skipped silently; a file is never copied onto itself.
void CopyFolderFiles(std::string_view SourceMask, std::string_view Destination);

// Deletes every file matching the mask; folders stay.
void DeleteFolderFiles(std::string_view Mask);

// The size of the first entry matching Name, its low 32 bits read as a
// signed number; 0 when nothing matches.
std::int32_t FileSizeOf(std::string_view Name);

// Path ending in "/"; an empty path gives "/".
std::string WithTrailingSlash(std::string_view Path);

}  // namespace velutils
