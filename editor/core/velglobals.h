#pragma once
// Process-wide state of the editor: the job order and the document bytes of
// the encryption dialog, the transposition keys, the program paths, the
// language selection and the message table. Everything here is touched on
// the event-loop thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/ShortStrUtils.h"

namespace velglobals {

inline constexpr std::size_t TableSize = 32768;
using iWord = std::array<std::uint16_t, TableSize>;
using TBuffer = std::array<std::uint8_t, TableSize>;

// The job order, written by the main window before it shows the dialog.
// File names are kept whole: a name cut to 255 bytes would name another file.
extern std::string CryptFileName;
extern bool CryptMode;         // true: save (encipher); false: open (decipher)
extern bool CryptBusy;         // set by the dialog while a job runs and until it has closed
extern std::string CryptText;  // the document bytes, transformed in place by every pass
extern TBuffer CryptBuf;       // scratch of the file transfer and the transpositions
extern TBuffer CryptOut;
extern iWord PermStack;  // scratch of the short-block rule of the transpositions

// Transposition keys; a length of 0 means no key. Only velkeys writes them
// (and the main window's reset at start-up); a key here is always within
// the limits velkeys::IsValidKey checks.
extern std::uint16_t KeyCHRLen;
extern iWord KeyCHRPerm;
extern std::uint16_t KeyBITLen;
extern iWord KeyBITPerm;
extern std::uint16_t KeyBITBytes;  // KeyBITLen / 8

// Program paths, set by the main window at start-up.
extern std::string ProgramDir;   // folder of the program file, ending in "/"
extern std::string UserDir;      // $HOME + "/.velmor/"
extern std::string IniFileName;  // "quorvan.ini"
extern std::string LngFileName;  // "velmor.lng"

// Language selection.
extern std::vector<std::string> LangList;
extern TShortString LangName;
extern TShortString LangCharset;

// The message table: one text per slot, named by its language-file key.
extern std::string ButtonOK, ButtonCancel, ButtonSave, ButtonLoad, ButtonYes, ButtonNo, ButtonBreak,
    ButtonDelete;
extern std::string Crypt, Drypt, Command, NotSeleFile, EmptyBuffer, NotMetod, PwdNotEnter,
    PwdNotEqu, NotKey, Marked, EntLenKey, CrtErrFile, OpnErrFile, UnableFile, NotDelFile,
    msgLoadForm, msgLoad, msgLoadOK, msgLoadERR, OverWrite, Find, Found, NotFound, Replace;
extern std::string UrlLoadHlp, UrlHome;
// The program's home page: the about box's link, and UrlHome until a language
// file says otherwise (the shipped ones give the same address).
inline constexpr char HomePageAddress[] = "https://quorvan.org/";
extern TShortString HelpFileName;

// One slot of the message table with its language-file section and key and
// its English default, in declaration order (34 slots).
struct TMessageSlot {
  const char* Section;  // "BUTTON", "MESSAGE" or "HELP"
  const char* Key;      // also the slot's name
  const char* Default;
  std::string* Value;
};
inline constexpr std::size_t MessageSlotCount = 34;
const std::array<TMessageSlot, MessageSlotCount>& MessageTable();
// The slot whose key is Key, or nullptr.
const TMessageSlot* FindMessageSlot(const std::string& Key);
inline constexpr const char* HelpFileNameDefault = "velmoren.chm";

// Texts of the display-free code beyond the message table, read from the
// language file's [MESSAGE] section like the windows' further texts; "%1"
// and "%2" stand for what each names.
extern std::string SaveUnflushed;  // %1 the file, %2 why the disk did not confirm it
// Copies an interrupted save left of a document: after it was opened (it
// may hold a mix of them; a complete save of it was recorded since; one copy
// is left; it may not be theirs; it holds the old copy's text; none of
// these), and after it was saved (it holds what was just saved); %1 the
// document, %2 the copies, each after a line feed. CopiesUnrecorded: %2 why
// the save could not be recorded with them, %3 the copies.
extern std::string CopiesLeft, CopiesOlder, CopyLone, CopiesUnsure, CopiesBefore, CopiesUnknown,
    CopiesKept, CopiesUnrecorded;
// While a job waits for another program's lock on its file; after an open
// that read the file while another program held that lock (%1 the file).
extern std::string LockWait, LockHeldOpen;
// The reasons the display-free code gives after UnableFile, CrtErrFile or
// OpnErrFile and the file's name.
extern std::string FileInUse,  // another program holds the file's lock
    FileReplaced,              // %1 the file, %2 CopiesAt
    NameUnconfirmed,           // %1 the file, %2 why it could not be looked up, %3 CopiesAt
    FileReplacedEarly,         // the file changed hands before the save began writing
    CopiesAt,                  // %1 the copy of the old bytes, %2 that of the new ones
    NotPutBack,                // %1 why the save failed, %2 why the old bytes failed, %3 CopiesAt
    UnflushedCopies,           // %1 why the flush failed, %2 CopiesAt
    FileUnreadable,            // an in-place save cannot copy the old bytes
    NoCopyFolder,              // %1 why there is no folder for the copies
    NoStateHome, SharedStateFolder,  // %1 the folder
    NotRegularFile,
    FolderReason,        // %1 the folder, %2 the system's reason
    CopiesFolderReason,  // the same, of the copies' folder
    ForeignLink,         // %1 the link, %2 its folder
    EndedEarly,
    TooLargeToOpen,  // %1 the file's size, %2 the memory available, both in bytes
    KeyTooLong,      // %1 the most entries a key has
    KeyNotMultiple, KeyNotPermutation;
struct TNoteText {
  const char* Key;
  const char* Default;
  std::string* Value;
};
const std::vector<TNoteText>& NoteTexts();

// Every slot, every note text and HelpFileName back to its default.
void ResetMessageTable();
// Every variable back to its state at program start (for tests and start-up).
void ResetGlobals();

}  // namespace velglobals
