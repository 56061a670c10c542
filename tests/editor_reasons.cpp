// Every reason the save and open paths compose reaches the user in the
// interface's language: with the Russian language file applied, each failure
// is provoked at a named step and what the user is shown must be the Russian
// text, filled in. A reason composed from an English literal fails here.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/core/vellangfile.h"
#include "editor/core/vellockwait.h"
#include "editor/core/velsafecalls.h"
#include "editor/core/velsafefile.h"
#include "support/passchain.h"
#include "support/savers.h"
#include "support/scopedenv.h"

namespace fs = std::filesystem;
namespace g = velglobals;
namespace hook = velsafecalls::testhook;
namespace copyhook = velcopies::testhook;
namespace waithook = vellockwait::testhook;
using testsupport::ScopedEnv;
using testsupport::WriteAll;
using velkeys::TKeyKind;
using velsafecalls::TStep;
using velsafecalls::TSysCall;

namespace {

using testsupport::Nobody;

// The Russian texts as data/Russian.ini has them; %1.. stand for what each
// names. The message slots end in a no-break space, which trimming keeps.
namespace ru {
// Each constant is compared as literal text with what the user is shown. The three slots
// (UnableFile, CrtErrFile, OpnErrFile) are followed directly by the path, a line feed and the
// reason. The longer templates are filled through Fill.
const std::string UnableFile = "Не удалось открыть файл:\u00A0",
                  CrtErrFile = "Ошибка создания файла:\u00A0",
                  OpnErrFile = "Ошибка открытия файла:\u00A0",
                  SaveUnflushed =
                      "Файл %1 сохранён, но новые байты не удалось сбросить на диск: %2",
                  CopiesLeft =
                      "Сохранение %1 было прервано во время перезаписи файла, и теперь файл может "
                      "содержать смесь старого и нового текста. Копия .old хранит документ таким, "
                      "каким он был до того сохранения, копия .new — текст, который оно "
                      "сохраняло; чтобы восстановить одну из них, скопируйте её поверх файла (cp "
                      "КОПИЯ ФАЙЛ сохраняет ссылки, владельца и права файла), затем удалите "
                      "копии. Копии:%2",
                  CopiesKept =
                      "Файл %1 теперь содержит только что сохранённый текст. Копии, оставленные "
                      "прерванным ранее сохранением, сохранены; удалите их, когда они станут не "
                      "нужны. Копии:%2",
                  CopiesOlder =
                      "Полное сохранение %1 было сделано после каждого прерванного сохранения, "
                      "оставившего эти копии, поэтому они содержат более старый текст: копирование "
                      "любой из них поверх файла отменит все сохранения с тех пор. Они сохранены; "
                      "удалите их, когда они станут не нужны. Копии:%2",
                  CopyLone =
                      "Прерванное сохранение %1 оставило одну копию (копия .old хранит документ "
                      "таким, каким он был до того сохранения, копия .new — текст, который оно "
                      "сохраняло). Она сохранена; удалите её, когда она станет не нужна. "
                      "Копия:%2",
                  CopiesUnsure =
                      "Копии, оставленные прерванным сохранением, сохранены: копия .old хранит "
                      "текст таким, каким он был до того сохранения, копия .new — текст, который "
                      "оно сохраняло. Эта файловая система не позволяет узнать, относятся ли они "
                      "к %1 или к файлу, который прежде стоял на его месте, поэтому здесь ничего "
                      "не сказано о том, что содержит %1. Удалите их, когда они станут не нужны. "
                      "Копии:%2",
                  CopiesBefore =
                      "Файл %1 содержит документ таким, каким он был до прерванного сохранения: "
                      "текст копии .old. Копия .new хранит текст, который то сохранение "
                      "записывало. Обе копии сохранены; удалите их, когда они станут не нужны. "
                      "Копии:%2",
                  CopiesUnknown =
                      "Копии, оставленные прерванным сохранением %1, сохранены: копия .old "
                      "хранит документ таким, каким он был до того сохранения, копия .new — "
                      "текст, который оно сохраняло. Сейчас %1 не содержит ни одну из них "
                      "целиком, ни смесь двух, и полное сохранение его с тех пор не записано. "
                      "Удалите их, когда они станут не нужны. Копии:%2",
                  CopiesUnrecorded =
                      "Файл %1 теперь содержит только что сохранённый текст. Копии, оставленные "
                      "прерванным ранее сохранением, сохранены, но их не удалось переименовать, "
                      "чтобы отметить это сохранение (%2): при открытии %1 они могут больше не "
                      "найтись, или может быть не видно, что они содержат более старый текст. "
                      "Удалите их, когда они станут не нужны. Копии:%3",
                  LockHeldOpen =
                      "Другая программа удерживала блокировку %1, пока он читался: если она его "
                      "сохраняла, текст может быть неполным. Откройте его снова, когда та "
                      "программа закончит, прежде чем сохранять его.",
                  FileInUse = "файл занят: другая программа удерживает его блокировку",
                  FileReplaced =
                      "другая программа заменила или удалила %1 во время сохранения, поэтому он "
                      "не содержит новых байтов; %2",
                  NameUnconfirmed =
                      "не удалось найти %1 после записи новых байтов (%2), поэтому неизвестно, "
                      "содержит ли это имя их; %3",
                  FileReplacedEarly = "файл был заменён во время сохранения",
                  CopiesAt = "старый документ хранится в %1, новый — в %2",
                  NotPutBack = "%1; файл не удалось вернуть в прежний вид (%2): %3",
                  UnflushedCopies = "%1; копии сохранены: %2",
                  FileUnreadable =
                      "файл нельзя прочитать, поэтому невозможно сохранить его копию на время "
                      "перезаписи",
                  NoCopyFolder = "нет папки для копий документа: %1",
                  NoStateHome = "не заданы ни XDG_STATE_HOME, ни HOME",
                  SharedStateFolder = "в %1 могут писать другие пользователи",
                  NotRegularFile = "это не обычный файл", FolderReason = "папка %1: %2",
                  CopiesFolderReason = "папка копий документа, %1: %2",
                  ForeignLink =
                      "символическая ссылка %1 в общей папке %2 принадлежит другому "
                      "пользователю, и переход по ней не выполняется",
                  EndedEarly = "файл закончился раньше ожидаемого",
                  TooLargeToOpen =
                      "файл слишком велик, чтобы его открыть: %1 байт при %2 байт доступной "
                      "памяти",
                  KeyTooLong = "больше %1 элементов",
                  KeyNotMultiple = "длина ключа BIT должна быть кратна 8",
                  KeyNotPermutation = "элементы не являются перестановкой";
}  // namespace ru

// The template with every %N replaced by Args[N-1].
std::string Fill(const std::string& Template, const std::vector<std::string>& Args) {
  // Scans byte by byte. A '%' followed by a digit 1 to 9 consumes both bytes and appends
  // Args[digit-1], so "%1 — %2" with {"a", "b"} gives "a — b". '%' is ASCII and never occurs
  // inside a multi-byte UTF-8 sequence, so the Russian text passes through unchanged.
  std::string out;
  for (std::size_t i = 0; i < Template.size(); ++i) {
    // The i + 1 bound keeps a trailing '%' from reading past the end; it is copied as is. Only one
    // digit is read, so "%12" would become Args[0] followed by '2'. Args.at throws when a template
    // names more arguments than were given, which fails the case instead of yielding a partial
    // text.
    if (Template[i] == '%' && i + 1 < Template.size() && Template[i + 1] >= '1' &&
        Template[i + 1] <= '9')
      out += Args.at(static_cast<std::size_t>(Template[++i] - '1'));
    else
      out += Template[i];
  }
  // Every byte that is not part of a %N placeholder has been copied in order.
  return out;
}

// In an expected text: a decimal number the test cannot know.
constexpr char AnyNumber[] = "\x01number\x01";

// Without the marker, the two texts must be equal byte for byte. With it, Want is split at the
// first marker. Got must start with the part before it, end with the part after it, and hold at
// least one character between them, all of them ASCII digits.
bool Matches(const std::string& Got, const std::string& Want) {
  const auto at = Want.find(AnyNumber);
  if (at == std::string::npos) return Got == Want;
  // sizeof counts the terminating NUL, so subtracting one skips exactly the marker's characters.
  // Only the first marker is treated; any later one stays literal inside tail.
  const std::string head = Want.substr(0, at), tail = Want.substr(at + sizeof AnyNumber - 1);
  // The strict <= demands at least one character between head and tail, which also keeps the two
  // from overlapping in Got. For example, with head "при " and tail " байт", "при 8192 байт"
  // passes and "при  байт" fails.
  if (Got.size() <= head.size() + tail.size() || !Got.starts_with(head) || !Got.ends_with(tail))
    return false;
  // This is the stretch between head and tail, and it is never empty here.
  const std::string number = Got.substr(head.size(), Got.size() - head.size() - tail.size());
  // A sign, a space or a unit letter makes the match fail.
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// A compiler cache may hand the source's name relative to the build folder.
fs::path DataDir() {
  // __FILE__ is the path the compiler was given, which may be absolute or relative.
  fs::path source(__FILE__);
  // A relative path is joined to QUORVAN_BUILD_DIR only when that variable is set. Otherwise it
  // stays relative to the current directory.
  if (const char* build = std::getenv("QUORVAN_BUILD_DIR"); source.is_relative() && build)
    source = fs::path(build) / source;
  // Two parent steps from tests/editor_reasons.cpp reach the source root, so data is a sibling of
  // tests.
  return source.parent_path().parent_path() / "data";
}

// The Russian language file, applied as the language window applies it: the
// message table, then the display-free code's texts from [MESSAGE].
void LoadRussian() {
  // The file is read with "RUSSIAN_CHARSET" passed as the charset argument.
  vellangfile::TLangFile file;
  // ASSERT_TRUE in a void helper returns from this helper only. The failure is recorded against
  // the running test, and the Scene constructor carries on.
  ASSERT_TRUE(file.Load((DataDir() / "Russian.ini").string(), "RUSSIAN_CHARSET"));
  // The callback does nothing, because no display exists here to receive what ApplyInterfaceTexts
  // passes it.
  vellangfile::ApplyInterfaceTexts(file, [](const std::string&, const std::string&) {});
  // Each entry is written through its Value pointer. It is looked up under [MESSAGE] by its Key,
  // with its Default passed along.
  for (const g::TNoteText& t : g::NoteTexts())
    *t.Value = file.LangValue("[MESSAGE]", t.Key, t.Default);
}

// One case's world: a scratch folder for the documents, the state folder and
// HOME, the Russian texts, no fault armed; all of it undone when it ends.
struct Scene {
  // Members are built before this body runs, so the environment already points into the scratch
  // folder and the lock wait is zero. The Russian texts are loaded last, after globals, faults and
  // told copies have been reset.
  Scene() {
    g::ResetGlobals();
    hook::ClearFaults();
    copyhook::ForgetToldCopies();
    LoadRussian();
    host.Only({});
  }
  // Undoes in turn the armed faults, the call observer, hidden identity parts, the told copies,
  // the lock wait saved at construction and the globals. The members are then destroyed in reverse
  // order, restoring HOME and XDG_STATE_HOME.
  ~Scene() {
    hook::ClearFaults();
    hook::OnCall(nullptr);
    testsupport::HideIdentityParts(false, false);
    copyhook::ForgetToldCopies();
    waithook::SetLockWait(lockWait);
    g::ResetGlobals();
  }
  // Copies are deleted so that the environment guards and the scratch folder are undone by exactly
  // one owner.
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Gives a path under the scratch folder as a string, as in s / "pipe".
  std::string operator/(const std::string& Name) const { return dir / Name; }
  // Every case that names "the document" uses this one path.
  std::string Doc() const { return dir / "doc"; }
  // The document with a second hard link, so that it is saved in place.
  std::string Linked(const std::string& Bytes) const {
    // The document is written with the given bytes before the link is made, so both names share
    // the same inode and content.
    WriteAll(Doc(), Bytes);
    // After this, the document's link count is two. The result of link is not checked.
    link(Doc().c_str(), (dir / "twin").c_str());
    return Doc();
  }

  // What the user is shown of one save or open through the job.
  std::string Save(const std::string& Name, const std::string& Bytes) {
    // Messages from earlier calls are cleared so that Shown reports this call alone. Each call
    // builds a fresh job on the same recording host.
    host.Messages.clear();
    TVelCryptJob(host).SaveFile(Name, Bytes);
    return Shown();
  }
  std::string Open(const std::string& Name) {
    // Earlier messages are cleared here too, so Shown reports only this open.
    host.Messages.clear();
    std::string text;
    // The loaded text is discarded; only the messages matter.
    TVelCryptJob(host).LoadFile(Name, text);
    return Shown();
  }
  std::string Shown() const {
    std::string all;
    // Messages are joined with a visible separator, so a case expecting one text fails legibly
    // when two are shown.
    for (const std::string& m : host.Messages) all += (all.empty() ? "" : "\n<next message>\n") + m;
    return all;
  }

  // Another program's act at the first call of Step.
  void OnceAt(TStep Step, std::function<void()> Act) {
    // The flag lives in a shared_ptr because the lambda is not mutable and is stored inside a
    // std::function. The pointer lets the const call set it. The system-call argument is ignored,
    // so Act fires at the first call of Step whatever the call is.
    hook::OnCall([Step, Act, done = std::make_shared<bool>(false)](TStep S, TSysCall) {
      // Later calls at the same step, and calls at other steps, pass through untouched.
      if (S != Step || *done) return;
      *done = true;
      // Act runs synchronously, from within the hook call made by the save or open in progress.
      Act();
    });
  }

  // The copies in the state folder whose names end in Suffix, sorted.
  std::vector<std::string> Copies(const std::string& Suffix = "") const {
    // The error_code overload makes a missing state folder yield an empty list instead of
    // throwing. An empty Suffix matches every entry.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(State() + "/quorvan", ec))
      if (e.path().string().ends_with(Suffix)) out.push_back(e.path());
    // Sorting makes the order, and so CopyList, the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string CopiesAt() const {
    // This is read after provoke has run, so it sees the copies the save left.
    const auto olds = Copies(".old"), news = Copies(".new");
    // The placeholder can never equal a shown text, so a wrong number of copies fails the case
    // with this marker in the output.
    if (olds.size() != 1 || news.size() != 1) return "<not one copy of each>";
    // This yields the "old document is in X, new one in Y" clause, using the .old and .new copies
    // as Copies found them.
    return Fill(ru::CopiesAt, {olds[0], news[0]});
  }
  // As the copies messages list them: each after a line feed.
  std::string CopyList() const {
    // Each copy follows a line feed, so the list joins directly onto "Копии:" in the templates.
    std::string list;
    // Copies() is called with no suffix, so both .old and .new copies are listed, in sorted order.
    for (const std::string& c : Copies()) list += "\n" + c;
    return list;
  }
  // The state folder sits inside the scratch folder. It is not created here; some cases create it
  // themselves.
  std::string State() const { return dir / "state"; }

  // This is declared first so that it exists before the environment guards below name paths inside
  // it.
  testsupport::ScratchDir dir;
  // Copies are expected under State()/quorvan, which is where Copies() looks.
  ScopedEnv stateHome{"XDG_STATE_HOME", State()};
  // HOME points at a path in the scratch folder that is not created here.
  ScopedEnv home{"HOME", dir / "home"};
  // A held lock fails at once: no case waits for one.
  int lockWait = waithook::SetLockWait(0);
  // Save, Open and Shown read the messages recorded here.
  testsupport::RecorderHost host;
};

// Body's text, from a child process that is nobody when the tests run as
// root (a user whom permissions apply to); nullopt when it cannot be nobody.
std::optional<std::string> AsNobody(const std::function<std::string()>& Body) {
  // The pipe carries Body's text from the child back to the parent.
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  // The child runs on its own copy of the process, including its own copy of the Scene.
  const pid_t pid = fork();
  if (pid == 0) {
    // The child closes its copy of the read end, since it only writes.
    close(fds[0]);
    // The default action of SIGALRM kills the child. The parent then sees an abnormal status.
    alarm(60);  // a hang fails the case instead of holding the run
    // Exit status 90 is reserved to mean "could not become nobody", which the parent turns into a
    // skip.
    if (!testsupport::BecomeNobody()) _exit(90);
    // Body runs as the new user, against the child's copy of the Scene.
    const std::string out = Body();
    // Writing loops until the whole text is sent, because write may accept fewer bytes than asked.
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t n = write(fds[1], out.data() + at, out.size() - at);
      // Status 91 marks a failed write. The parent reports that as a text that matches no
      // expectation.
      if (n <= 0) _exit(91);
      at += static_cast<std::size_t>(n);
    }
    // _exit skips the copied Scene's destructor, atexit handlers and the test framework's
    // teardown. Only the parent undoes the scene.
    _exit(0);
  }
  // The parent must close its write end; otherwise read would never see end of file once the child
  // exits.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads until end of file or an error.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // The parent waits so the child's status is known and no zombie is left behind.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 90) return std::nullopt;
  // A signal, the alarm or status 91 gives a text no case expects, so the case fails instead of
  // being skipped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<the child did not finish>";
  return out;
}

// Makes a named pipe in the scratch folder; the result of mkfifo is not checked.
std::string Fifo(const Scene& s) {
  const std::string name = s / "pipe";
  // 0600 gives read and write to the owner only.
  mkfifo(name.c_str(), 0600);
  return name;
}

// A file of these 16-bit entries, little-endian.
std::string KeyFile(const Scene& s, const std::vector<std::uint16_t>& Entries) {
  // Entries are stored low byte first, so 0x0102 becomes the bytes 02 01, and {1, 0} becomes 01 00
  // 00 00.
  std::string bytes;
  for (const std::uint16_t e : Entries) {
    bytes += static_cast<char>(e & 0xFF);
    bytes += static_cast<char>(e >> 8);
  }
  // Each call overwrites the same "key" file.
  WriteAll(s / "key", bytes);
  return s / "key";
}

// Only the message is returned; the result of velkeys::LoadKey is ignored.
std::string LoadKey(TKeyKind Kind, const std::string& Name) {
  std::string message;
  velkeys::LoadKey(Kind, Name, message);
  return message;
}

// The name labels the trace and the skip notice. want is evaluated only after provoke, so it can
// read the copies and folders the save left.
struct Case {
  const char* name;
  // What the user is shown; nullopt where this machine cannot provoke it.
  std::function<std::optional<std::string>(Scene&)> provoke;
  // This builds the expected text from the same scene, after provoke has run.
  std::function<std::string(const Scene&)> want;
};

TEST(Reasons, EveryReasonOfTheSaveAndOpenPathsIsShownInTheInterfacesLanguage) {
  // This is the system's own text for EIO. It is passed into the Russian frame untranslated,
  // unlike the reasons the code composes itself.
  const std::string io = "Input/output error";
  // Every case gets a fresh Scene, so no fault, hook, environment or file carries over from one
  // case to the next.
  const Case cases[] = {
      // Another program and the document's lock.
      {"a lock another program holds",
       [](Scene& s) {
         const std::string doc = s.Linked("old");
         // A second descriptor takes the document's exclusive flock, standing in for another
         // program.
         const int held = open(doc.c_str(), O_RDONLY | O_CLOEXEC);
         // LOCK_NB keeps the setup itself from blocking.
         flock(held, LOCK_EX | LOCK_NB);
         // The lock wait is zero, so the save meets the held lock at once.
         const std::string shown = s.Save(doc, "new");
         // Closing the descriptor releases the lock after the save.
         close(held);
         return shown;
       },
       [](const Scene& s) { return ru::UnableFile + s.Doc() + "\n" + ru::FileInUse; }},
      {"an open while another program holds the lock",
       [](Scene& s) {
         WriteAll(s.Doc(), "old");
         // With the lock held, the open still goes ahead. The expected text is the LockHeldOpen
         // warning alone, with no UnableFile slot.
         const int held = open(s.Doc().c_str(), O_RDONLY | O_CLOEXEC);
         flock(held, LOCK_EX | LOCK_NB);
         const std::string shown = s.Open(s.Doc());
         close(held);
         return shown;
       },
       [](const Scene& s) { return Fill(ru::LockHeldOpen, {s.Doc()}); }},
      // Another program renames its own version over the document.
      {"replaced before the save began to write",
       [](Scene& s) {
         // The replacement's content is written before the hook is armed, so the rename is the
         // only act done mid-save.
         const std::string doc = s.Linked("old"), theirs = s / "theirs";
         WriteAll(theirs, "their version");
         // At the Lock step, the document's name is moved to a different inode before any new byte
         // is written.
         s.OnceAt(TStep::Lock, [=] { rename(theirs.c_str(), doc.c_str()); });
         return s.Save(doc, "new");
       },
       [](const Scene& s) { return ru::UnableFile + s.Doc() + "\n" + ru::FileReplacedEarly; }},
      {"replaced once the new bytes were written",
       [](Scene& s) {
         const std::string doc = s.Linked("old"), theirs = s / "theirs";
         WriteAll(theirs, "their version");
         // At CheckName, the new bytes are already in the original inode. The hard link named twin
         // still reaches that inode, and the name now reaches theirs.
         s.OnceAt(TStep::CheckName, [=] { rename(theirs.c_str(), doc.c_str()); });
         return s.Save(doc, "new");
       },
       [](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" + Fill(ru::FileReplaced, {s.Doc(), s.CopiesAt()});
       }},
      {"the name cannot be looked up once the new bytes were written",
       [](Scene& s) {
         // Only the stat at CheckName fails; every earlier step succeeds.
         hook::FailCall(TStep::CheckName, TSysCall::Stat, EIO);
         return s.Save(s.Linked("old"), "new");
       },
       [io](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" +
                Fill(ru::NameUnconfirmed, {s.Doc(), io, s.CopiesAt()});
       }},
      // The disk fails the overwrite.
      {"the old bytes cannot be put back",
       [](Scene& s) {
         // The overwrite fails for lack of space, then putting the old bytes back fails with EIO.
         // Both reasons appear in that order, followed by the copies' paths.
         hook::FailCall(TStep::Overwrite, TSysCall::Write, ENOSPC);
         hook::FailCall(TStep::Restore, TSysCall::Write, EIO);
         return s.Save(s.Linked("old"), "new");
       },
       [io](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" +
                Fill(ru::NotPutBack, {"No space left on device", io, s.CopiesAt()});
       }},
      {"the new bytes in place cannot be flushed",
       [](Scene& s) {
         // Here the save is reported as done but unflushed, and the copies clause is nested inside
         // the %2 of SaveUnflushed.
         hook::FailCall(TStep::FlushDocument, TSysCall::Fsync, EIO);
         return s.Save(s.Linked("old"), "new");
       },
       [io](const Scene& s) {
         return Fill(ru::SaveUnflushed, {s.Doc(), Fill(ru::UnflushedCopies, {io, s.CopiesAt()})});
       }},
      {"the folder of a replaced file cannot be flushed",
       [](Scene& s) {
         // No second link is made here, so the file is replaced rather than saved in place. That
         // is why the folder flush is reached.
         WriteAll(s.Doc(), "old");
         hook::FailCall(TStep::FlushFolder, TSysCall::Fsync, EIO);
         return s.Save(s.Doc(), "new");
       },
       [io](const Scene& s) {
         // The folder named is the scratch folder that holds the document.
         return Fill(ru::SaveUnflushed,
                     {s.Doc(), Fill(ru::FolderReason, {s.dir.Path().string(), io})});
       }},
      {"the folder of a key file cannot be flushed",
       [](Scene& s) {
         // Two entries, 1 and 0, form a permutation of 0..1, so the key itself is valid and only
         // the flush fails.
         const std::uint16_t key[] = {1, 0};
         velkeys::SetKey(TKeyKind::CHR, key, 2);
         hook::FailCall(TStep::FlushFolder, TSysCall::Fsync, EIO);
         std::string message;
         velkeys::StoreKey(TKeyKind::CHR, s / "key", message);
         return message;
       },
       [io](const Scene& s) {
         return Fill(ru::SaveUnflushed,
                     {s / "key", Fill(ru::FolderReason, {s.dir.Path().string(), io})});
       }},
      {"the copies' folder is full",
       [](Scene& s) {
         // Only the write of the .new copy fails. The reason names the copies' folder, not the
         // document.
         hook::FailCall(TStep::WriteNewCopy, TSysCall::Write, ENOSPC);
         return s.Save(s.Linked("old"), "new");
       },
       [](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" +
                Fill(ru::CopiesFolderReason, {s.State() + "/quorvan", "No space left on device"});
       }},
      // No state folder for the copies.
      {"neither XDG_STATE_HOME nor HOME",
       [](Scene& s) {
         // Both variables are replaced for this save only. These guards are undone when the lambda
         // returns, before want runs.
         const ScopedEnv xdg("XDG_STATE_HOME", nullptr), home("HOME", nullptr);
         return s.Save(s.Linked("old"), "new");
       },
       [](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" + Fill(ru::NoCopyFolder, {ru::NoStateHome});
       }},
      {"XDG_STATE_HOME is a file",
       [](Scene& s) {
         // XDG_STATE_HOME names a regular file, so the quorvan folder cannot be made under it. The
         // system's "Not a directory" follows that path.
         WriteAll(s / "file", "");
         const ScopedEnv xdg("XDG_STATE_HOME", s / "file");
         return s.Save(s.Linked("old"), "new");
       },
       [](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" +
                Fill(ru::NoCopyFolder, {s / "file/quorvan: Not a directory"});
       }},
      {"the state folder is the user's link to a folder others may write",
       [](Scene& s) {
         // The state folder belongs to the user. Its quorvan entry is a link to a folder that
         // everyone may write.
         mkdir(s.State().c_str(), 0755);
         mkdir((s / "open").c_str(), 0777);
         // chmod sets the exact mode whatever the umask removed from mkdir.
         chmod((s / "open").c_str(), 0777);
         // The reason names the link's path, not its target.
         symlink((s / "open").c_str(), (s.State() + "/quorvan").c_str());
         return s.Save(s.Linked("old"), "new");
       },
       [](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" +
                Fill(ru::NoCopyFolder, {Fill(ru::SharedStateFolder, {s.State() + "/quorvan"})});
       }},
      // Permissions, as a user they apply to.
      {"a new file in a folder the user may not write",
       [](Scene& s) {
         // Again, chmod makes the mode exactly 0555 regardless of the umask.
         mkdir((s / "shut").c_str(), 0555);
         chmod((s / "shut").c_str(), 0555);
         // The save runs in the child as nobody, so the folder's missing write permission applies.
         return AsNobody([&] { return s.Save(s / "shut/new", "new"); });
       },
       [](const Scene& s) {
         return ru::UnableFile + s / "shut/new" + "\n" +
                Fill(ru::FolderReason, {s / "shut", "Permission denied"});
       }},
      {"a file in place that the user may write but not read",
       [](Scene& s) {
         const std::string doc = s.Linked("old");
         // Under root, the document is given to nobody, so mode 0200 leaves its owner a writer but
         // not a reader.
         if (getuid() == 0) chown(doc.c_str(), Nobody, Nobody);
         chmod(doc.c_str(), 0200);
         return AsNobody([&] { return s.Save(doc, "new"); });
       },
       [](const Scene& s) { return ru::UnableFile + s.Doc() + "\n" + ru::FileUnreadable; }},
      {"another user's link in a sticky shared folder",
       [](Scene& s) -> std::optional<std::string> {
         // Giving a link to another user needs root, so elsewhere the case is skipped.
         if (getuid() != 0) return std::nullopt;  // only root gives a link away
         const std::string shared = s / "shared", lnk = shared + "/doc";
         mkdir(shared.c_str(), 0755);
         // 01777 makes the folder sticky and writable by everyone, like a shared temporary folder.
         chmod(shared.c_str(), 01777);
         WriteAll(s / "victim", "");
         symlink((s / "victim").c_str(), lnk.c_str());
         // lchown changes the owner of the link itself, not of victim.
         lchown(lnk.c_str(), Nobody, Nobody);
         // The save goes through the link's path. The expected reason names both the link and its
         // folder.
         return s.Save(lnk, "new");
       },
       [](const Scene& s) {
         return ru::UnableFile + s / "shared/doc" + "\n" +
                Fill(ru::ForeignLink, {s / "shared/doc", s / "shared"});
       }},
      // What the file is.
      {"an open of a pipe", [](Scene& s) { return s.Open(Fifo(s)); },
       [](const Scene& s) { return ru::UnableFile + s / "pipe" + "\n" + ru::NotRegularFile; }},
      {"a key stored onto a pipe",
       [](Scene& s) {
         const std::uint16_t key[] = {1, 0};
         velkeys::SetKey(TKeyKind::CHR, key, 2);
         std::string message;
         velkeys::StoreKey(TKeyKind::CHR, Fifo(s), message);
         // A store reports in the CrtErrFile slot, unlike an open.
         return message;
       },
       [](const Scene& s) { return ru::CrtErrFile + s / "pipe" + "\n" + ru::NotRegularFile; }},
      {"a file that shrinks while it is read",
       [](Scene& s) {
         WriteAll(s.Doc(), std::string(1000, 'x'));
         // The reader is used directly, so the reason comes back without a slot or path.
         velsafefile::TFileReader in;
         std::string reason, bytes(1000, '\0');
         // If Open fails, its own reason is returned, and that reason fails the comparison.
         if (!in.Open(s.Doc(), reason)) return reason;
         // The file shrinks to 10 bytes after it was opened, so the 1000-byte read runs short.
         truncate(s.Doc().c_str(), 10);
         in.Read(bytes.data(), bytes.size(), reason);
         return reason;
       },
       [](const Scene&) { return ru::EndedEarly; }},
      {"a file larger than the memory",
       [](Scene& s) -> std::optional<std::string> {
         WriteAll(s.Doc(), "");
         // 1 << 42 is 4398046511104 bytes, which matches the first number in want. Extending by
         // truncate allocates no blocks, and a file system that refuses it skips the case.
         if (truncate(s.Doc().c_str(), std::int64_t{1} << 42) != 0)
           return std::nullopt;  // no sparse file of 4 TiB here
         return s.Open(s.Doc());
       },
       [](const Scene& s) {
         return ru::UnableFile + s.Doc() + "\n" +
                Fill(ru::TooLargeToOpen, {"4398046511104", AnyNumber});
       }},
      {"a key file of too many entries",
       [](Scene& s) {
         // 32768 entries are one more than the 32767 named in the reason. All of them are zero,
         // yet the length is what gets reported.
         return LoadKey(TKeyKind::CHR, KeyFile(s, std::vector<std::uint16_t>(32768)));
       },
       [](const Scene& s) {
         return ru::OpnErrFile + s / "key" + "\n" + Fill(ru::KeyTooLong, {"32767"});
       }},
      {"a BIT key file of no whole bytes",
       [](Scene& s) {
         // Three entries are not a multiple of 8, which a BIT key requires.
         return LoadKey(TKeyKind::BIT, KeyFile(s, {0, 1, 2}));
       },
       [](const Scene& s) { return ru::OpnErrFile + s / "key" + "\n" + ru::KeyNotMultiple; }},
      {"a key file that is no permutation",
       [](Scene& s) {
         // The value 0 appears twice, so the entries are not a permutation.
         return LoadKey(TKeyKind::CHR, KeyFile(s, {0, 0}));
       },
       [](const Scene& s) { return ru::OpnErrFile + s / "key" + "\n" + ru::KeyNotPermutation; }},
      // What an interrupted save left, by what the file holds of it.
      {"an open of a mix of the copies",
       [](Scene& s) {
         // The document is linked so that it is saved in place. Then the interrupted save is left
         // as its copies record it.
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         return s.Open(s.Doc());
       },
       [](const Scene& s) {
         return Fill(ru::CopiesLeft, {s.Doc(), s.CopyList()});
       }},
      {"a save after the interrupted one",
       [](Scene& s) {
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         // This complete save follows the interrupted one; the expected text keeps the copies
         // rather than removing them.
         return s.Save(s.Doc(), "saved");
       },
       [](const Scene& s) {
         return Fill(ru::CopiesKept, {s.Doc(), s.CopyList()});
       }},
      {"an open after a complete save since",
       [](Scene& s) {
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         s.Save(s.Doc(), "saved");
         // What copyhook recorded as already told is cleared here, so the open reports the copies
         // again.
         copyhook::ForgetToldCopies();
         return s.Open(s.Doc());
       },
       [](const Scene& s) {
         return Fill(ru::CopiesOlder, {s.Doc(), s.CopyList()});
       }},
      {"an open of the old copy's text",
       [](Scene& s) {
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         // The document is rewritten with exactly its original 200000 'o' bytes, the text the .old
         // copy holds.
         WriteAll(s.Doc(), std::string(200000, 'o'));
         return s.Open(s.Doc());
       },
       [](const Scene& s) {
         return Fill(ru::CopiesBefore, {s.Doc(), s.CopyList()});
       }},
      {"an open of other text, no save recorded",
       [](Scene& s) {
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         // Text that matches neither copy, and no recorded save, selects CopiesUnknown.
         WriteAll(s.Doc(), "other text");
         return s.Open(s.Doc());
       },
       [](const Scene& s) {
         return Fill(ru::CopiesUnknown, {s.Doc(), s.CopyList()});
       }},
      {"a save that cannot record itself with the copies",
       [](Scene& s) {
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         // Only the rename that records the save with the copies fails. The save itself succeeds.
         hook::FailCall(TStep::RecordSave, TSysCall::Rename, EACCES);
         return s.Save(s.Doc(), "saved");
       },
       [](const Scene& s) {
         return Fill(ru::CopiesUnrecorded, {s.Doc(), "Permission denied", s.CopyList()});
       }},
      {"an open with one copy left",
       [](Scene& s) {
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         // With every .new copy removed, one copy is left, and CopyLone is expected.
         for (const std::string& c : s.Copies(".new")) fs::remove(c);
         return s.Open(s.Doc());
       },
       [](const Scene& s) {
         return Fill(ru::CopyLone, {s.Doc(), s.CopyList()});
       }},
      {"an open where the file system cannot tell the file",
       [](Scene& s) {
         // The identity parts are hidden before the interruption, so the copies are made without
         // them. The Scene destructor shows them again.
         testsupport::HideIdentityParts(true, true);
         testsupport::Interrupt(s.Linked(std::string(200000, 'o')));
         WriteAll(s.Doc(), "other text");
         return s.Open(s.Doc());
       },
       [](const Scene& s) {
         return Fill(ru::CopiesUnsure, {s.Doc(), s.CopyList()});
       }},
  };
  // Each iteration builds and destroys its own Scene. Expectations use EXPECT, so one failing case
  // does not stop the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    // Provoke runs before want, so want can list the copies the case left.
    const std::optional<std::string> shown = c.provoke(s);
    // A case this machine cannot provoke is reported and skipped, not failed.
    if (!shown) {
      std::cout << "not provoked on this machine: " << c.name << "\n";
      continue;
    }
    const std::string want = c.want(s);
    // The comparison uses Matches, so an AnyNumber marker in the wanted text accepts any run of
    // decimal digits.
    EXPECT_TRUE(Matches(*shown, want)) << "shown:\n" << *shown << "\nwanted:\n" << want;
  }
}

}  // namespace
