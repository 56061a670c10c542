#include "editor/core/velutils.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velutils {

namespace {

bool IsExecutableFile(const std::string& Name) {
  struct stat st {};
  return ::stat(Name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Name.c_str(), X_OK) == 0;
}

bool IsExistingFile(const std::string& Name) {
  struct stat st {};
  return ::stat(Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Where "which" finds a program: the first executable file of that name in
// the folders of the search path; an empty folder is the current one.
std::string Which(std::string_view Name, std::string_view Path) {
  for (std::size_t start = 0;;) {
    const std::size_t colon = Path.find(':', start);
    const std::string_view dir = Path.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
    candidate += '/';
    candidate += Name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
}

std::string DefaultSearchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  const std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
  std::string path(n, '\0');
  if (n == 0 || ::confstr(_CS_PATH, path.data(), n) == 0) return "/bin:/usr/bin";
  path.resize(n - 1);
  return path;
}

}  // namespace

std::string FindBrowser(std::string_view Path, const std::string& Alternative) {
  if (std::string found = Which("xdg-open", Path); !found.empty()) return found;
  if (IsExistingFile(Alternative)) return Alternative;
  for (const char* name : {"firefox", "konqueror", "opera", "mozilla"})
    if (std::string found = Which(name, Path); !found.empty()) return found;
  return {};
}

std::string FindBrowser() { return FindBrowser(DefaultSearchPath(), AlternativeBrowser); }

// What the collecting thread learnt, for the launch's copies to read.
struct TBrowserLaunch::TShared {
  std::atomic<TBrowserState> State{TBrowserState::Running};
};

TBrowserState TBrowserLaunch::State() const {
  return FShared ? FShared->State.load(std::memory_order_acquire) : TBrowserState::Running;
}

TBrowserLaunch LaunchBrowser(std::string_view Address, std::string_view, std::string_view, int) {
  if (Address.find('\0') != std::string_view::npos || Address.starts_with('-')) return {};
  std::string browser = FindBrowser();
  if (browser.empty()) return {};
  std::string address(Address);
  char* argv[] = {browser.data(), address.data(), nullptr};

  // A browser started in the background of a shell reads nothing from ours.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return {};
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, browser.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};

  TBrowserLaunch launch;
  launch.FPid = pid;
  // The launcher may end at once (xdg-open that found no way to open the
  // page) or stay as long as the browser. A thread waits for this one
  // process, never for any other child, so the program is never held and
  // nothing is left a zombie; it tells the launch how the process ended.
  try {
    auto shared = std::make_shared<TBrowserLaunch::TShared>();
    std::thread([pid, shared] {
      int status = 0;
      pid_t got;
      while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      const bool failed = got == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      shared->State.store(failed ? TBrowserState::Failed : TBrowserState::Ended,
                          std::memory_order_release);
    }).detach();
    launch.FShared = std::move(shared);
  } catch (const std::exception&) {
    // Without a thread it stays a zombie until the program ends, and its end
    // is not learnt; it still runs.
  }
  return launch;
}

// ---------------------------------------------------------------------------

std::vector<std::string> TextLines(std::string_view Text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\n' && Text[i] != '\r') continue;
    lines.emplace_back(Text.substr(start, i - start));
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.emplace_back(Text.substr(start));
  return lines;
}

void PrintStrings(const std::vector<std::string>& Lines, const TPrintFont& Font,
                  std::string_view Title, TPrinter& Printer,
                  const std::function<void()>& ProcessMessages) {
  Printer.SetTitle(std::string(Title));
  const std::size_t count = Lines.size();
  const int margin = Printer.FontPixelsPerInch() / 2;
  const int perPage = (Printer.PageHeight() - margin) / PrintLineStep;
  // A page without room for a line would have the job turn out empty pages forever.
  if (count > 0 && perPage <= 0)
    throw std::runtime_error("The page is too short to print a line on it");

  Printer.BeginDoc();
  try {
    Printer.SetFont(Font);
    Printer.TextOut(0, 0, " ");
    std::size_t next = 0;
    while (next < count && !Printer.Aborted()) {
      int y = margin;
      for (int onPage = 0; onPage < perPage && next < count && !Printer.Aborted(); ++onPage) {
        Printer.TextOut(margin, y, Lines[next]);
        y += PrintLineStep;
        ++next;
        if (ProcessMessages) ProcessMessages();
      }
      if (next < count && !Printer.Aborted()) Printer.NewPage();
    }
  } catch (...) {
    // The job is over either way; the first error is the one to report.
    try {
      Printer.EndDoc();
    } catch (...) {
    }
    throw;
  }
  Printer.EndDoc();
}

// ---------------------------------------------------------------------------

namespace {

// Wildcard match of a name: "*" any run of characters, "?" one byte.
bool MatchesMask(std::string_view Name, std::string_view Pattern) {
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < Name.size()) {
    if (p < Pattern.size() && (Pattern[p] == '?' || Pattern[p] == Name[n])) {
      ++n;
      ++p;
    } else if (p < Pattern.size() && Pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < Pattern.size() && Pattern[p] == '*') ++p;
  return p == Pattern.size();
}

int AttributesOf(const struct stat& st, std::string_view Name) {
  int attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  if (Name.starts_with('.') && Name != "." && Name != "..") attr |= faHidden;
  if ((st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
    attr |= faSysFile;
  return attr;
}

struct TFoundEntry {
  std::string Name;
  std::string Path;  // folder part of the mask + Name
  int Attr = 0;
  std::int64_t Size = 0;
  std::time_t Time = 0;
};

// The directory search: every entry of the mask's folder whose name matches
// the mask's last part, "." and ".." included. Entries that vanish or cannot
// be examined are passed over.
template <typename Visit>
void SearchEntries(std::string_view Mask, Visit&& visit) {
  const std::size_t slash = Mask.rfind('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view()
                                                           : Mask.substr(0, slash + 1));
  const std::string_view pattern = slash == std::string_view::npos ? Mask : Mask.substr(slash + 1);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                &::closedir);
  if (!dir) return;
  while (const dirent* d = ::readdir(dir.get())) {
    TFoundEntry e;
    e.Name = d->d_name;
    if (!MatchesMask(e.Name, pattern)) continue;
    e.Path = folder + e.Name;
    struct stat st {};
    if (::stat(e.Path.c_str(), &st) != 0 && ::lstat(e.Path.c_str(), &st) != 0) continue;
    e.Attr = AttributesOf(st, e.Name);
    e.Size = st.st_size;
    e.Time = st.st_mtime;
    visit(e);
  }
}

std::string FolderPart(std::string_view Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(Path.substr(0, slash + 1));
}

std::string DateTimeText(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, n);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Copies a regular file's bytes; false on any failure. Nothing is created
// when the source cannot be read as a file.
bool CopyFile(const std::string& From, const std::string& To) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever.
  const int in = ::open(From.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = ::open(To.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got && ok;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      done += put > 0 ? put : 0;
    }
    if (!ok) break;
  }
  ::close(in);
  return ::close(out) == 0 && ok;
}

}  // namespace

std::string AttributeLetters(int Attr) {
  std::string letters = "_____";
  if (Attr & faDirectory) letters[0] = 'D';
  if (Attr & faArchive) letters[1] = 'A';
  if (Attr & faHidden) letters[2] = 'H';
  if (Attr & faReadOnly) letters[3] = 'R';
  if (Attr & faSysFile) letters[4] = 'S';
  return letters;
}

int FileAttributes(const std::string& Name) {
  struct stat st {};
  if (::stat(Name.c_str(), &st) != 0 && ::lstat(Name.c_str(), &st) != 0) return -1;
  const std::size_t slash = Name.rfind('/');
  return AttributesOf(st, slash == std::string::npos ? Name : Name.substr(slash + 1));
}

void ListFolder(std::string_view Folder, TListView& View, int) {
  View.BeginUpdate();
  const auto finish = [&] {
    View.Sort(0);
    View.EndUpdate();
  };
  try {
    View.Clear();
    SearchEntries(std::string(Folder) + "*", [&](const TFoundEntry& e) {
      if (e.Name == "." || (e.Attr & faVolumeId)) return;
      TListEntry item;
      item.ImageIndex = (e.Attr & faDirectory) ? 0 : 1;
      item.Caption = e.Name;
      item.SubItems = {std::to_string(e.Size), DateTimeText(e.Time), AttributeLetters(e.Attr)};
      View.Add(item);
    });
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

std::string ParentFolder(std::string_view Path) {
  if (Path.ends_with('/')) Path.remove_suffix(1);
  if (Path.empty()) return "/";
  std::size_t stop = Path.size() - 1;
  while (stop > 0 && Path[stop] != '/' && Path[stop] != ':') --stop;
  return WithTrailingSlash(Path.substr(0, stop + 1));
}

void CopyFolderFiles(std::string_view SourceMask, std::string_view Destination) {
  const std::string target = FolderPart(Destination);
  SearchEntries(SourceMask, [&](const TFoundEntry& e) {
    if (e.Attr == faDirectory || e.Attr == faVolumeId) return;
    const std::string to = target + e.Name;
    // Copying a file onto itself would empty it before reading it.
    if (SameFile(e.Path, to)) return;
    CopyFile(e.Path, to);
  });
}

void DeleteFolderFiles(std::string_view Mask) {
  SearchEntries(Mask, [&](const TFoundEntry& e) {
    if (e.Attr == faDirectory || e.Attr == faVolumeId) return;
    ::unlink(e.Path.c_str());
  });
}

std::int32_t FileSizeOf(std::string_view Name) {
  std::int64_t size = 0;
  bool found = false;
  SearchEntries(Name, [&](const TFoundEntry& e) {
    if (found) return;
    found = true;
    size = e.Size;
  });
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(size & 0xFFFFFFFF));
}

std::string WithTrailingSlash(std::string_view Path) {
  std::string out(Path);
  if (!out.ends_with('/')) out += '/';
  return out;
}

}  // namespace velutils
