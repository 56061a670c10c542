// The utility module: page layout of printing on a recording printer, the
// browser launch with stand-in browsers, and the file and folder operations.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <ctime>
#include <stdexcept>

#include "editor/core/velutils.h"
#include "support/fakebrowser.h"
#include "support/passchain.h"

using testsupport::ReadAll;
using testsupport::ScratchDir;
using testsupport::TFakeBrowsers;
using testsupport::TLaunchWatch;
using testsupport::TScopedPath;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// A printer that writes down what it is asked to do, one line per call.
class RecordingPrinter : public velutils::TPrinter {
 public:
  // At 300 ppi, a height of 3300 is eleven inches.
  int Ppi = 300, Height = 3300;
  int AbortAfterLines = -1;  // Aborted() turns true once this many lines are out
  int FailAtLine = -1;       // TextOut of this line (0 = the blank) throws
  std::vector<std::string> Calls;

  void SetTitle(const std::string& t) override { Calls.push_back("Title " + t); }
  void BeginDoc() override { Calls.push_back("BeginDoc"); }
  void EndDoc() override { Calls.push_back("EndDoc"); }
  void NewPage() override { Calls.push_back("NewPage"); }
  int PageHeight() const override { return Height; }
  // FLines counts only document lines, so with AbortAfterLines = 2 this turns true once the third
  // line has been printed.
  bool Aborted() const override { return AbortAfterLines >= 0 && FLines > AbortAfterLines; }
  void SetFont(const velutils::TPrintFont& f) override { Calls.push_back("Font " + f.Description); }
  int FontPixelsPerInch() const override { return Ppi; }
  void TextOut(int x, int y, const std::string& text) override {
    // FTexts counts every TextOut, including the blank at index 0. A failing line throws before it
    // is recorded, so it never appears in Calls.
    if (FTexts++ == FailAtLine) throw std::runtime_error("paper jam");
    // The blank the printing code writes first is a single space, and it is not counted as a line.
    if (text != " ") ++FLines;
    Calls.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
  }

 private:
  // FTexts counts every text call and FLines only the non-blank ones.
  int FTexts = 0, FLines = 0;
};

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// Print uses a fixed font and title and returns every call the printer saw. When events is given,
// it counts the progress callbacks.
std::vector<std::string> Print(RecordingPrinter& printer, const std::vector<std::string>& lines,
                               int* events = nullptr) {
  // The callback counts progress events, one per document line judging by the 105-line test.
  velutils::PrintStrings(lines, {"Mono,10"}, "doc.qv", printer, [&] {
    if (events) ++*events;
  });
  return printer.Calls;
}

}  // namespace

TEST(PrintStrings, OnePageHoldsExactlyWhatFitsAndTheNextLineStartsAPage) {
  // 300 ppi: half-inch margins of 150; (3300 - 150) / 30 = 105 lines a page.
  RecordingPrinter full;
  int events = 0;
  const auto one = Print(full, Numbered(105), &events);
  // Four calls before the lines (title, begin, font, the blank at 0,0), one per line, and EndDoc.
  ASSERT_EQ(one.size(), 4u + 105u + 1u);
  EXPECT_EQ(std::vector<std::string>(one.begin(), one.begin() + 4),
            (std::vector<std::string>{"Title doc.qv", "BeginDoc", "Font Mono,10", "0,0  "}));
  // Lines step 30 pixels down from the 150-pixel margin, so line i sits at y = 150 + 30 * (i - 1).
  EXPECT_EQ(one[4], "150,150 line 1");
  EXPECT_EQ(one[5], "150,180 line 2");
  EXPECT_EQ(one[108], "150,3270 line 105");
  EXPECT_EQ(one.back(), "EndDoc");
  // The blank is not a document line and raises no progress event.
  EXPECT_EQ(events, 105);

  RecordingPrinter more;
  const auto two = Print(more, Numbered(106));
  EXPECT_EQ(std::count(two.begin(), two.end(), "NewPage"), 1);
  EXPECT_EQ(two[109], "NewPage");
  EXPECT_EQ(two[110], "150,150 line 106");
  EXPECT_EQ(two[111], "EndDoc");
  EXPECT_EQ(two.size(), 112u);
}

TEST(PrintStrings, TheStepIsThirtyPixelsWhateverTheFontAndTheMarginFollowsThePrinter) {
  for (const char* font : {"Mono,10", "Mono,40"}) {
    RecordingPrinter p;
    p.Ppi = 96;
    p.Height = 48 + 3 * 30 + 29;  // room for three lines, not four
    velutils::PrintStrings(Numbered(4), {font}, "t", p);
    // The same layout at 10 and at 40 points shows that the step does not follow the font size.
    EXPECT_EQ(p.Calls,
              (std::vector<std::string>{"Title t", "BeginDoc", std::string("Font ") + font, "0,0  ",
                                        "48,48 line 1", "48,78 line 2", "48,108 line 3", "NewPage",
                                        "48,48 line 4", "EndDoc"}))
        << font;
  }
}

TEST(PrintStrings, AnEmptyDocumentPrintsOnlyTheBlank) {
  RecordingPrinter p;
  // With no lines there is only the blank, no NewPage, and the job still ends.
  EXPECT_EQ(Print(p, {}), (std::vector<std::string>{"Title doc.qv", "BeginDoc", "Font Mono,10",
                                                    "0,0  ", "EndDoc"}));
  // Even on a page too short for a line: there is no line to refuse.
  RecordingPrinter tiny;
  tiny.Height = 10;
  // A page of 10 pixels could hold no line, but with no lines it is not refused.
  EXPECT_EQ(Print(tiny, {}).back(), "EndDoc");
}

TEST(PrintStrings, AnAbortStopsAfterTheLineInPrintAndStillEndsTheJob) {
  RecordingPrinter p;
  p.AbortAfterLines = 2;  // aborted once the third line is out
  p.Height = 150 + 2 * 30;
  const auto calls = Print(p, Numbered(10));
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 4, calls.end()),
            (std::vector<std::string>{"150,150 line 1", "150,180 line 2", "NewPage",
                                      "150,150 line 3", "EndDoc"}));
}

TEST(PrintStrings, APageWithoutRoomForALineIsRefusedBeforeTheJobStarts) {
  RecordingPrinter p;
  // The first line would end at 180, past 179, so no line fits on any page.
  p.Height = 150 + 29;
  EXPECT_THROW(Print(p, Numbered(1)), std::runtime_error);
  // The check comes after the title is set but before BeginDoc, so no job was opened.
  EXPECT_EQ(p.Calls, std::vector<std::string>{"Title doc.qv"});
}

TEST(PrintStrings, APrinterErrorEndsTheJobAndReachesTheCaller) {
  RecordingPrinter p;
  p.FailAtLine = 2;  // the second document line
  try {
    Print(p, Numbered(5));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "paper jam");
  }
  EXPECT_EQ(p.Calls.back(), "EndDoc");
  EXPECT_EQ(p.Calls.size(), 6u);
}

TEST(PrintStrings, TextLinesBreakAsAMemoDoes) {
  using L = std::vector<std::string>;
  EXPECT_EQ(velutils::TextLines(""), L{});
  EXPECT_EQ(velutils::TextLines("a"), L{"a"});
  // A final line break does not add an empty last line.
  EXPECT_EQ(velutils::TextLines("a\n"), L{"a"});
  EXPECT_EQ(velutils::TextLines("\n"), L{""});
  EXPECT_EQ(velutils::TextLines("a\r\nb\rc\n\nd"), (L{"a", "b", "c", "", "d"}));
  // \n then \r\n are two breaks, giving one empty line after "a". \r\n counts as a single break.
  EXPECT_EQ(velutils::TextLines("a\n\r\n"), (L{"a", ""}));
}

// ---------------------------------------------------------------------------

TEST(Browser, CandidatesAreTriedInTheirOrder) {
  // The checks below give the order xdg-open, then the alternative path, then firefox, konqueror,
  // opera and mozilla. The first one found wins.
  TFakeBrowsers all({"xdg-open", "firefox", "konqueror", "opera", "mozilla"});
  ScratchDir other;
  const std::string alternative = other / "x-www-browser";
  WriteAll(alternative, "#!/bin/sh\n");
  const std::string none = other / "none";
  const std::string bin = all.Bin();

  EXPECT_EQ(velutils::FindBrowser(bin, alternative), bin + "/xdg-open");
  fs::remove(bin + "/xdg-open");
  // With xdg-open gone, the alternative path comes before firefox.
  EXPECT_EQ(velutils::FindBrowser(bin, alternative), alternative);
  EXPECT_EQ(velutils::FindBrowser(bin, none), bin + "/firefox");
  fs::remove(bin + "/firefox");
  EXPECT_EQ(velutils::FindBrowser(bin, none), bin + "/konqueror");
  fs::remove(bin + "/konqueror");
  // The search list is colon-separated. Its first folder holds none of the candidate names, so the
  // search goes on to bin.
  EXPECT_EQ(velutils::FindBrowser(other.Path().string() + ":" + bin, none), bin + "/opera");
  fs::remove(bin + "/opera");
  // Only an executable file counts.
  chmod((bin + "/mozilla").c_str(), 0644);
  EXPECT_EQ(velutils::FindBrowser(bin, none), "");
  chmod((bin + "/mozilla").c_str(), 0755);
  EXPECT_EQ(velutils::FindBrowser(bin, none), bin + "/mozilla");
  // A directory named xdg-open is passed over, so mozilla is still the answer.
  fs::create_directory(bin + "/xdg-open");
  EXPECT_EQ(velutils::FindBrowser(bin, none), bin + "/mozilla");
}

TEST(Browser, TheAddressIsOneArgumentAndNoShellActsOnIt) {
  TFakeBrowsers fake({"xdg-open", "firefox"}, /*held=*/true);
  const TScopedPath path(fake.Bin());
  // The watch records each child process started from now on.
  const TLaunchWatch watch;
  const std::string address = testsupport::HostileAddress(fake.Dir());
  const velutils::TBrowserLaunch launch = velutils::LaunchBrowser(address, "", "", 5);
  const pid_t pid = launch.Pid();
  ASSERT_GT(pid, 0);
  // The call came back while the browser still runs, and it started that one
  // browser and nothing else.
  EXPECT_FALSE(fake.Ran("xdg-open"));
  // Exactly one child was started, and it is the returned pid, so no shell or other helper ran in
  // between.
  EXPECT_EQ(watch.Started(), std::vector<pid_t>{pid});
  EXPECT_EQ(launch.State(), velutils::TBrowserState::Running);
  // The launched process is the stand-in itself. Its command line is laid out
  // once it runs, which may be after the launch has returned.
  const auto start = fake.WaitStarted("xdg-open");
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->Pid, pid);
  EXPECT_EQ(start->Program, fake.Bin() + "/xdg-open");
  EXPECT_EQ(start->Args, std::vector<std::string>{address});
  // The last two command-line entries are the program and the address. The address arrives as one
  // argument and the program itself was executed.
  const auto command = TLaunchWatch::CommandLine(pid);
  ASSERT_FALSE(command.empty());
  EXPECT_EQ(command.back(), address);
  EXPECT_EQ(command.at(command.size() - 2), fake.Bin() + "/xdg-open");
  fake.Release();
  const auto args = fake.WaitArgs("xdg-open");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{address});
  EXPECT_FALSE(testsupport::AnyPwned(fake.Dir()));
  // The launch must collect its child once it ends.
  EXPECT_TRUE(testsupport::Reaped(pid)) << "the browser was left a zombie";
}

TEST(Browser, LongAndPlainAddressesArriveWhole) {
  TFakeBrowsers fake({"firefox"});
  const TScopedPath path(fake.Bin());
  // An existing alternative browser would be chosen before firefox, so the expected program would
  // differ.
  if (fs::exists(velutils::AlternativeBrowser)) GTEST_SKIP() << "this system names a browser";
  // Spaces and a 300-character segment must still arrive as a single argument.
  const std::string address = "/opt/my docs/" + std::string(300, 'x') + "/guide.htm";
  ASSERT_GT(velutils::LaunchBrowser(address).Pid(), 0);
  const auto args = fake.WaitArgs("firefox");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{address});
}

TEST(Browser, NothingHappensWithoutABrowserOrForAnOptionLikeAddress) {
  TFakeBrowsers fake({"xdg-open"}, /*held=*/true);
  const TLaunchWatch watch;
  {
    const TScopedPath path(fake.Bin());
    // An address starting with a dash is refused, and no process starts.
    EXPECT_EQ(velutils::LaunchBrowser("--version").Pid(), 0);
    // The length 19 keeps the string's NUL byte, so this is an address carrying a NUL byte. It is
    // refused.
    EXPECT_EQ(velutils::LaunchBrowser(std::string("https://a.example/\0x", 19)).Pid(), 0);
  }
  {
    ScratchDir empty;
    const TScopedPath path(empty.Path().string());
    // With an empty search path, only an existing alternative browser could be found, so the check
    // runs only without one.
    if (!fs::exists(velutils::AlternativeBrowser)) {
      EXPECT_EQ(velutils::LaunchBrowser("https://a.example/").Pid(), 0);
    }
  }
  // A held browser cannot have ended: one that any call started is still here.
  EXPECT_EQ(watch.Started(), std::vector<pid_t>{});
  EXPECT_FALSE(fake.Ran("xdg-open"));

  // The same watch sees the launch of a plain address.
  const TScopedPath path(fake.Bin());
  const pid_t pid = velutils::LaunchBrowser("https://a.example/").Pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(watch.Started(), std::vector<pid_t>{pid});
  fake.Release();
  const auto args = fake.WaitArgs("xdg-open");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{"https://a.example/"});
}

namespace velutils {
// gtest finds this printer through the argument's namespace and uses it to show TBrowserState
// values in failure messages.
void PrintTo(TBrowserState state, std::ostream* os) {
  *os << (state == TBrowserState::Running ? "Running"
          : state == TBrowserState::Ended ? "Ended"
                                          : "Failed");
}
}  // namespace velutils

// How the launcher ended, learnt without waiting: xdg-open that finds no way
// to open the page exits with a failure status at once.
TEST(Browser, TheLaunchTellsHowTheLauncherEnded) {
  const struct {
    const char* Last;
    velutils::TBrowserState State;
  } cases[] = {{"exit 0", velutils::TBrowserState::Ended},
               {"exit 3", velutils::TBrowserState::Failed},
               {"kill -9 $$", velutils::TBrowserState::Failed}};
  for (const auto& c : cases) {
    TFakeBrowsers fake({});
    fake.Add("xdg-open", /*held=*/false, c.Last);
    const TScopedPath path(fake.Bin());
    const velutils::TBrowserLaunch launch = velutils::LaunchBrowser("https://a.example/");
    // A successful launch converts to true.
    ASSERT_TRUE(launch) << c.Last;
    ASSERT_TRUE(testsupport::WaitFor([&] {
      return launch.State() != velutils::TBrowserState::Running;
    })) << c.Last;
    EXPECT_EQ(launch.State(), c.State) << c.Last;
    // Whatever the ending, the child is collected. An exit status of 0 gives Ended, and a non-zero
    // status or a kill signal gives Failed.
    EXPECT_TRUE(testsupport::Reaped(launch.Pid())) << c.Last;
  }
  // A default-constructed launch reports Running.
  EXPECT_EQ(velutils::TBrowserLaunch().State(), velutils::TBrowserState::Running);
}

// A launcher that stays (the browser itself, in the foreground) is running
// for as long as it stays, and a child of ours that it is not stays ours.
TEST(Browser, ALauncherThatStaysIsRunningAndNoOtherChildIsCollected) {
  // A second child, not started by the launch, is used to show that the launch collects only its
  // own process.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) _exit(5);
  siginfo_t info{};
  // WNOWAIT waits until the other child has exited but leaves it uncollected, so it is still there
  // for the check at the end.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOWAIT), 0);

  TFakeBrowsers fake({});
  fake.Add("xdg-open", /*held=*/true, "exit 3");
  const TScopedPath path(fake.Bin());
  const velutils::TBrowserLaunch launch = velutils::LaunchBrowser("https://a.example/");
  ASSERT_TRUE(launch);
  // The copy is queried in the wait below and the original afterwards. Both must see the same
  // Failed result.
  const velutils::TBrowserLaunch copy = launch;
  ASSERT_TRUE(fake.WaitStarted("xdg-open").has_value());
  EXPECT_EQ(launch.State(), velutils::TBrowserState::Running);
  fake.Release();
  ASSERT_TRUE(
      testsupport::WaitFor([&] { return copy.State() != velutils::TBrowserState::Running; }));
  EXPECT_EQ(launch.State(), velutils::TBrowserState::Failed);
  EXPECT_TRUE(testsupport::Reaped(launch.Pid()));

  int status = 0;
  // If the launch had collected any child, this waitpid would fail. It must still find the other
  // child, with its status 5.
  EXPECT_EQ(waitpid(other, &status, WNOHANG), other) << "another child was collected";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
}

// ---------------------------------------------------------------------------

namespace {

// RecordingView records each call to the list view and keeps the added entries. ThrowOnAdd makes
// Add fail partway through a listing.
class RecordingView : public velutils::TListView {
 public:
  std::vector<std::string> Calls;
  std::vector<velutils::TListEntry> Items;
  void BeginUpdate() override { Calls.push_back("BeginUpdate"); }
  void Clear() override {
    Calls.push_back("Clear");
    Items.clear();
  }
  void Add(const velutils::TListEntry& e) override {
    if (ThrowOnAdd) throw std::runtime_error("full");
    Calls.push_back("Add");
    Items.push_back(e);
  }
  void Sort(int column) override { Calls.push_back("Sort " + std::to_string(column)); }
  void EndUpdate() override { Calls.push_back("EndUpdate"); }
  const velutils::TListEntry* Find(const std::string& caption) const {
    for (const auto& e : Items)
      if (e.Caption == caption) return &e;
    return nullptr;
  }
  bool ThrowOnAdd = false;
};

// Both the access time and the modification time are set to t, in whole seconds.
void SetTime(const std::string& name, std::time_t t) {
  const timeval times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimes(name.c_str(), times), 0);
}

}  // namespace

TEST(Files, ListFolderListsDotDotTheFilesAndFoldersWithTheirFigures) {
  // The C locale fixes the date format expected below.
  std::setlocale(LC_TIME, "C");
  ScratchDir dir;
  WriteAll(dir / "note.txt", "12345");
  fs::create_directory(dir / "sub");
  WriteAll(dir / ".hidden", "");
  chmod((dir / ".hidden").c_str(), 0444);
  std::tm noon{};
  noon.tm_year = 2024 - 1900;
  // tm_mon counts from 0, so 1 is February, on the leap day 29.
  noon.tm_mon = 1;
  noon.tm_mday = 29;
  noon.tm_hour = 13;
  noon.tm_min = 5;
  noon.tm_sec = 9;
  // A value of -1 leaves the daylight-saving decision to mktime, so the local time given is the
  // one stored.
  noon.tm_isdst = -1;
  SetTime(dir / "note.txt", std::mktime(&noon));

  RecordingView view;
  // The trailing slash is part of the folder argument. The third argument matches the column in
  // "Sort 0".
  velutils::ListFolder(dir.Path().string() + "/", view, 0);
  EXPECT_EQ(view.Calls.front(), "BeginUpdate");
  EXPECT_EQ(view.Calls[1], "Clear");
  EXPECT_EQ(std::vector<std::string>(view.Calls.end() - 2, view.Calls.end()),
            (std::vector<std::string>{"Sort 0", "EndUpdate"}));
  // The four entries are "..", note.txt, sub and .hidden. "." is left out and the dot file is
  // kept.
  ASSERT_EQ(view.Items.size(), 4u);
  EXPECT_EQ(view.Find("."), nullptr);

  const auto* file = view.Find("note.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->ImageIndex, 1);
  EXPECT_EQ(file->SubItems[0], "5");
  EXPECT_EQ(file->SubItems[1], "02/29/24 13:05:09");
  // The size is 5, the date is 2024-02-29 13:05:09, and the letters are in the order D A H R S.
  EXPECT_EQ(file->SubItems[2], "_A___");
  const auto* sub = view.Find("sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->ImageIndex, 0);
  EXPECT_EQ(sub->SubItems[2], "D____");
  ASSERT_NE(view.Find(".."), nullptr);
  EXPECT_EQ(view.Find("..")->ImageIndex, 0);
  ASSERT_NE(view.Find(".hidden"), nullptr);
  // .hidden gets H and, with mode 0444, R.
  EXPECT_EQ(view.Find(".hidden")->SubItems[2], "_AHR_");

  // A folder that is not there lists nothing; the view is still sorted and released.
  RecordingView missing;
  // A folder that does not exist lists no entries and raises no error.
  velutils::ListFolder(dir / "nowhere/", missing);
  EXPECT_EQ(missing.Calls,
            (std::vector<std::string>{"BeginUpdate", "Clear", "Sort 0", "EndUpdate"}));

  // An error on the way leaves the view sorted and out of update mode.
  RecordingView failing;
  failing.ThrowOnAdd = true;
  // The error from Add reaches the caller, and EndUpdate still runs first.
  EXPECT_THROW(velutils::ListFolder(dir.Path().string() + "/", failing), std::runtime_error);
  EXPECT_EQ(failing.Calls.back(), "EndUpdate");
}

TEST(Files, AttributeLettersAndAttributes) {
  using namespace velutils;
  EXPECT_EQ(AttributeLetters(faArchive), "_A___");
  EXPECT_EQ(AttributeLetters(faDirectory | faHidden), "D_H__");
  // 63 sets all six bits. The volume-id bit has no letter, so the other five fill every position.
  EXPECT_EQ(AttributeLetters(63), "DAHRS");
  EXPECT_EQ(AttributeLetters(faVolumeId), "_____");
  // /dev/null is not a regular file and is reported with faSysFile along with faArchive.
  EXPECT_EQ(FileAttributes("/dev/null") & (faSysFile | faArchive), faSysFile | faArchive);
  // A path that cannot be read gives -1.
  EXPECT_EQ(FileAttributes("/no/such/file"), -1);
}

TEST(Files, ParentFolderAndTrailingSlash) {
  const std::pair<const char*, const char*> parents[] = {
      {"/home/user/docs/", "/home/user/"},
      {"/home/user/docs", "/home/user/"},
      {"/a", "/"},
      {"abc", "a/"},
      {"c:docs", "c:/"},
      {"/", "/"},
      {"", "/"},
      {"/a//", "/a/"},
  };
  // Each result ends in a slash. The root and the empty path both give "/", and doubled trailing
  // slashes count as one.
  for (const auto& [path, parent] : parents)
    EXPECT_EQ(velutils::ParentFolder(path), parent) << path;
  EXPECT_EQ(velutils::WithTrailingSlash("/tmp"), "/tmp/");
  EXPECT_EQ(velutils::WithTrailingSlash("/tmp/"), "/tmp/");
  // An empty path gets a slash too, so the result is never empty.
  EXPECT_EQ(velutils::WithTrailingSlash(""), "/");
  // No cut at 255 bytes: the slash is not lost.
  EXPECT_EQ(velutils::WithTrailingSlash(std::string(300, 'a')), std::string(300, 'a') + "/");
}

TEST(Files, CopyFolderFilesCopiesMatchingFilesOnly) {
  ScratchDir from, to;
  WriteAll(from / "a.txt", "alpha");
  WriteAll(from / "b.txt", "beta");
  WriteAll(from / "c.dat", "gamma");
  fs::create_directory(from / "d.txt");
  fs::create_directory(from / ".e.txt");  // hidden folder: tried, and fails
  WriteAll(to / "b.txt", "old");

  // Only the folder part of the destination is used. Folders whose names match are not copied, and
  // an existing b.txt is overwritten.
  velutils::CopyFolderFiles(from / "*.txt", to / "ignored-name");
  EXPECT_EQ(to.List(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadAll(to / "a.txt"), "alpha");
  EXPECT_EQ(ReadAll(to / "b.txt"), "beta");

  // Copying a folder's files into the same folder keeps them as they are.
  velutils::CopyFolderFiles(from / "?.*", from.Path().string() + "/");
  // Copying onto the same files must not truncate them before reading.
  EXPECT_EQ(ReadAll(from / "a.txt"), "alpha");
  EXPECT_EQ(ReadAll(from / "c.dat"), "gamma");

  // A named pipe among the files is passed over rather than waited on for ever.
  ASSERT_EQ(::mkfifo((from / "f.txt").c_str(), 0600), 0);
  // The FIFO matches *.txt but is skipped, so nothing blocks on opening it.
  velutils::CopyFolderFiles(from / "*.txt", to.Path().string() + "/");
  EXPECT_EQ(to.List(), (std::vector<std::string>{"a.txt", "b.txt"}));

  // Nothing matches: nothing happens.
  velutils::CopyFolderFiles(from / "*.none", to.Path().string() + "/");
  // A pattern in a missing folder is a no-op, not an error.
  velutils::CopyFolderFiles(from / "nowhere/*", to.Path().string() + "/");
  EXPECT_EQ(to.List().size(), 2u);
}

TEST(Files, DeleteFolderFilesDeletesMatchingFilesAndKeepsFolders) {
  ScratchDir dir;
  for (const char* name : {"a.tmp", "b.tmp", "keep.txt", ".c.tmp"}) WriteAll(dir / name, "x");
  fs::create_directory(dir / "d.tmp");
  fs::create_directory(dir / "d.tmp/inner");
  // "*" also matches a leading dot, as it must for "..".
  velutils::DeleteFolderFiles(dir / "*.tmp");
  // .c.tmp went too. The folder d.tmp matches but is kept.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"d.tmp", "keep.txt"}));
  // "*" removes every remaining file, but leaves folders and their contents untouched.
  velutils::DeleteFolderFiles(dir / "*");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"d.tmp"});
  EXPECT_TRUE(fs::is_directory(dir / "d.tmp/inner"));
}

TEST(Files, FileSizeOfKeepsTheLowThirtyTwoBits) {
  ScratchDir dir;
  EXPECT_EQ(velutils::FileSizeOf(dir / "missing"), 0);
  WriteAll(dir / "five", "12345");
  EXPECT_EQ(velutils::FileSizeOf(dir / "five"), 5);
  // A wildcard name gives the size of the file it matches.
  EXPECT_EQ(velutils::FileSizeOf(dir / "f*"), 5);
  // Sparse files: no disk space is taken.
  const std::pair<off_t, std::int32_t> sizes[] = {
      {(off_t{4} << 30) + 5, 5},
      {off_t{3} << 30, static_cast<std::int32_t>(0xC0000000u)},
  };
  // 4 GiB + 5 keeps only 5. 3 GiB is 0xC0000000, which reads as a negative 32-bit value.
  for (const auto& [size, expected] : sizes) {
    WriteAll(dir / "big", "");
    // truncate extends the empty file without writing data.
    ASSERT_EQ(::truncate((dir / "big").c_str(), size), 0);
    EXPECT_EQ(velutils::FileSizeOf(dir / "big"), expected) << size;
  }
}
