/*
 * Defines the program's shared state: the working buffers and transposition keys the crypt passes
 * use, folder and file names, the language list and the texts the interface shows. Each text lives
 * in a std::string global. Buttons, messages and help addresses are reached through the fixed
 * Slots table of section, key, default and target, and the longer notices through NoteTexts.
 * ResetMessageTable copies each default into its target. It first runs during static
 * initialization of this file, so the texts hold their defaults from the start, and ResetGlobals
 * returns everything, key material included, to its starting state.
 */
#include "editor/core/velglobals.h"

#include <algorithm>

#include "crypto/SecureFill.h"

namespace velglobals {

std::string CryptFileName;
bool CryptMode = false;
bool CryptBusy = false;
// The bytes the passes work on, plaintext at times, which is why ResetGlobals overwrites them
// before releasing them.
std::string CryptText;
TBuffer CryptBuf{};
TBuffer CryptOut{};
// Scratch stack of velfold::Walk for a block shorter than the key. Each key index is pushed at
// most once, so a walk never pushes more entries than the key has.
iWord PermStack{};

// Lengths and permutations of the CHR and BIT transposition keys; ResetGlobals sets each length to
// zero and zeroes each table.
std::uint16_t KeyCHRLen = 0;
iWord KeyCHRPerm{};
std::uint16_t KeyBITLen = 0;
iWord KeyBITPerm{};
std::uint16_t KeyBITBytes = 0;

std::string ProgramDir;
std::string UserDir;
// Default file names, which ResetGlobals restores.
std::string IniFileName = "quorvan.ini";
std::string LngFileName = "velmor.lng";

std::vector<std::string> LangList;
TShortString LangName;
TShortString LangCharset;

// Interface texts. The names in Slots take their defaults from it; the rest are set from the
// NoteTexts entries by ResetMessageTable.
std::string ButtonOK, ButtonCancel, ButtonSave, ButtonLoad, ButtonYes, ButtonNo, ButtonBreak,
    ButtonDelete;
std::string Crypt, Drypt, Command, NotSeleFile, EmptyBuffer, NotMetod, PwdNotEnter, PwdNotEqu,
    NotKey, Marked, EntLenKey, CrtErrFile, OpnErrFile, UnableFile, NotDelFile, msgLoadForm, msgLoad,
    msgLoadOK, msgLoadERR, OverWrite, Find, Found, NotFound, Replace;
std::string UrlLoadHlp, UrlHome;
TShortString HelpFileName;
std::string SaveUnflushed, CopiesLeft, CopiesOlder, CopyLone, CopiesUnsure, CopiesBefore,
    CopiesUnknown, CopiesKept, CopiesUnrecorded, LockWait, LockHeldOpen;
std::string FileInUse, FileReplaced, NameUnconfirmed, FileReplacedEarly, CopiesAt, NotPutBack,
    UnflushedCopies, FileUnreadable, NoCopyFolder, NoStateHome, SharedStateFolder, NotRegularFile,
    FolderReason, CopiesFolderReason, ForeignLink, EndedEarly, TooLargeToOpen, KeyTooLong,
    KeyNotMultiple, KeyNotPermutation;

namespace {

// Stringizing the variable name makes it the slot's key, so a key always matches the global its
// slot sets.
#define QV_SLOT(section, name, text) \
  TMessageSlot { section, #name, text, &name }
// FindMessageSlot searches this table by key, and MessageTable hands it out in this order.
const std::array<TMessageSlot, MessageSlotCount> Slots{{
    QV_SLOT("BUTTON", ButtonOK, "OK"),
    QV_SLOT("BUTTON", ButtonCancel, "Cancel"),
    QV_SLOT("BUTTON", ButtonSave, "Save"),
    QV_SLOT("BUTTON", ButtonLoad, "Load"),
    QV_SLOT("BUTTON", ButtonYes, "Yes"),
    QV_SLOT("BUTTON", ButtonNo, "No"),
    QV_SLOT("BUTTON", ButtonBreak, "Break"),
    QV_SLOT("BUTTON", ButtonDelete, "Delete"),
    QV_SLOT("MESSAGE", Crypt, "Encrypt"),
    QV_SLOT("MESSAGE", Drypt, "Decrypt"),
    QV_SLOT("MESSAGE", Command, "Command"),
    QV_SLOT("MESSAGE", NotSeleFile, "Not selected file(s)"),
    QV_SLOT("MESSAGE", EmptyBuffer, "Clipboard is empty"),
    QV_SLOT("MESSAGE", NotMetod, "Not selected method(s) encryption"),
    QV_SLOT("MESSAGE", PwdNotEnter, "Do not put your password"),
    QV_SLOT("MESSAGE", PwdNotEqu, "Passwords do not match"),
    QV_SLOT("MESSAGE", NotKey, "Not selected file encryption key"),
    QV_SLOT("MESSAGE", Marked, "Selected: "),
    QV_SLOT("MESSAGE", EntLenKey, "Enter the key length"),
    QV_SLOT("MESSAGE", CrtErrFile, "Create Error File: "),
    QV_SLOT("MESSAGE", OpnErrFile, "Open Error File: "),
    QV_SLOT("MESSAGE", UnableFile, "Unable to open the in file: "),
    QV_SLOT("MESSAGE", NotDelFile, "Not delete file: "),
    QV_SLOT("MESSAGE", msgLoadForm, "Download help file"),
    QV_SLOT("MESSAGE", msgLoad, "File support can be downloaded from the program:"),
    QV_SLOT("MESSAGE", msgLoadOK, "Download successful"),
    QV_SLOT("MESSAGE", msgLoadERR, "Upload error"),
    QV_SLOT("MESSAGE", OverWrite, "Save file?"),
    QV_SLOT("MESSAGE", Find, "Search.."),
    QV_SLOT("MESSAGE", Found, "Has found.."),
    QV_SLOT("MESSAGE", NotFound, "Has not found.."),
    QV_SLOT("MESSAGE", Replace, "Has replace.."),
    QV_SLOT("HELP", UrlLoadHlp, "https://quorvan.org/help/"),
    QV_SLOT("HELP", UrlHome, HomePageAddress),
}};
#undef QV_SLOT

// The slots hold their defaults before any language is applied.
const bool DefaultsSet = (ResetMessageTable(), true);

}  // namespace

// The table itself is read-only, but the strings its Value pointers reach stay writable.
const std::array<TMessageSlot, MessageSlotCount>& MessageTable() { return Slots; }

// Built on the first call and kept after it. The defaults number their blanks %1, %2, %3 in the
// form FillArgs fills, and Value points at the global each entry sets.
const std::vector<TNoteText>& NoteTexts() {
  static const std::vector<TNoteText> texts{
      {"SaveUnflushed", "Saved to %1, but the new bytes could not be flushed to disk: %2",
       &SaveUnflushed},
      {"CopiesLeft",
       "A save of %1 was interrupted while it overwrote the file, which may now hold a mix of "
       "old and new text. The .old copy holds the document as it was before that save, the .new "
       "copy the text it was saving; to restore one, copy it over the file (cp COPY FILE keeps "
       "the file's links, owner and mode), then delete the copies. The copies:%2",
       &CopiesLeft},
      {"CopiesKept",
       "%1 now holds the text just saved. Copies that an earlier interrupted save left of it are "
       "kept; delete them once you no longer need them. The copies:%2",
       &CopiesKept},
      {"CopiesOlder",
       "A complete save of %1 was made after each interrupted save that left these copies, so they "
       "hold older text: copying one over the file would undo every save since. They are kept; "
       "delete them once you no longer need them. The copies:%2",
       &CopiesOlder},
      {"CopyLone",
       "An interrupted save of %1 left one copy (a .old copy holds the document as it was before "
       "that save, a .new copy the text it was saving). It is kept; delete it once you no longer "
       "need it. The copy:%2",
       &CopyLone},
      {"CopiesUnsure",
       "Copies that an interrupted save left are kept: the .old copy holds the text as it was "
       "before that save, the .new copy the text it was saving. This file system cannot tell "
       "whether they are of %1 or of a file that stood in its place before, so nothing is said "
       "here of what %1 holds. Delete them once you no longer need them. The copies:%2",
       &CopiesUnsure},
      {"CopiesBefore",
       "%1 holds the document as it was before a save of it was interrupted: the text of the .old "
       "copy. The .new copy holds the text that save was writing. Both are kept; delete them once "
       "you no longer need them. The copies:%2",
       &CopiesBefore},
      {"CopiesUnknown",
       "Copies that an interrupted save of %1 left are kept: the .old copy holds the document as "
       "it was before that save, the .new copy the text it was saving. %1 now holds neither of "
       "them in full nor a mix of the two, and no complete save of it has been recorded since. "
       "Delete them once you no longer need them. The copies:%2",
       &CopiesUnknown},
      {"CopiesUnrecorded",
       "%1 now holds the text just saved. Copies that an earlier interrupted save left of it are "
       "kept, but could not be renamed to record this save (%2): opening %1 may no longer find "
       "them, or may not tell that they hold older text. Delete them once you no longer need them. "
       "The copies:%3",
       &CopiesUnrecorded},
      {"LockWait", "Waiting for another program to let go of the file...", &LockWait},
      {"LockHeldOpen",
       "Another program held the lock of %1 while it was read: if that program was saving it, the "
       "text may be incomplete. Open it again once that program is done, before you save it.",
       &LockHeldOpen},
      {"FileInUse", "the file is in use: another program holds a lock on it", &FileInUse},
      {"FileReplaced",
       "another program replaced or removed %1 while it was being saved, so it does not hold the "
       "new bytes; %2",
       &FileReplaced},
      {"NameUnconfirmed",
       "%1 could not be looked up after the new bytes were written (%2), so it is not known "
       "whether the name holds them; %3",
       &NameUnconfirmed},
      {"FileReplacedEarly", "the file was replaced while it was being saved", &FileReplacedEarly},
      {"CopiesAt", "the old document is kept in %1, the new one in %2", &CopiesAt},
      {"NotPutBack", "%1; the file could not be put back as it was (%2): %3", &NotPutBack},
      {"UnflushedCopies", "%1; copies are kept: %2", &UnflushedCopies},
      {"FileUnreadable",
       "the file cannot be read, so no copy of it can be kept while it is overwritten",
       &FileUnreadable},
      {"NoCopyFolder", "no folder for the copies of the document: %1", &NoCopyFolder},
      {"NoStateHome", "neither XDG_STATE_HOME nor HOME is set", &NoStateHome},
      {"SharedStateFolder", "other users may write %1", &SharedStateFolder},
      {"NotRegularFile", "not a regular file", &NotRegularFile},
      {"FolderReason", "the folder %1: %2", &FolderReason},
      {"CopiesFolderReason", "the folder of the document's copies, %1: %2", &CopiesFolderReason},
      {"ForeignLink",
       "the symbolic link %1 in the shared folder %2 belongs to another user and is not followed",
       &ForeignLink},
      {"EndedEarly", "the file ended early", &EndedEarly},
      {"TooLargeToOpen",
       "the file is too large to open: %1 bytes, with %2 bytes of memory available",
       &TooLargeToOpen},
      {"KeyTooLong", "more than %1 entries", &KeyTooLong},
      {"KeyNotMultiple", "the length of a BIT key must be a multiple of 8", &KeyNotMultiple},
      {"KeyNotPermutation", "the entries are not a permutation", &KeyNotPermutation},
  };
  return texts;
}

// Linear search by key over the message slots only; the note texts are not searched, and an
// unknown key gives nullptr.
const TMessageSlot* FindMessageSlot(const std::string& Key) {
  auto it =
      std::find_if(Slots.begin(), Slots.end(), [&](const TMessageSlot& s) { return Key == s.Key; });
  return it == Slots.end() ? nullptr : &*it;
}

// Puts back every default, note texts and the help file name included, replacing any text set
// since.
void ResetMessageTable() {
  for (const auto& s : Slots) *s.Value = s.Default;
  for (const auto& t : NoteTexts()) *t.Value = t.Default;
  HelpFileName = HelpFileNameDefault;
}

void ResetGlobals() {
  CryptFileName.clear();
  CryptMode = false;
  CryptBusy = false;
  // The crypt text is overwritten before its memory is given up. Swapping with an empty string
  // releases the buffer, which clear() would keep.
  QVsecure::Fill(CryptText.data(), 0, CryptText.size());
  std::string().swap(CryptText);
  // Working buffers, the walk stack and both key tables are zeroed in place through
  // QVsecure::Fill.
  QVsecure::Fill(CryptBuf.data(), 0, CryptBuf.size());
  QVsecure::Fill(CryptOut.data(), 0, CryptOut.size());
  QVsecure::Fill(PermStack.data(), 0, sizeof PermStack);
  KeyCHRLen = 0;
  KeyBITLen = 0;
  KeyBITBytes = 0;
  QVsecure::Fill(KeyCHRPerm.data(), 0, sizeof KeyCHRPerm);
  QVsecure::Fill(KeyBITPerm.data(), 0, sizeof KeyBITPerm);
  ProgramDir.clear();
  UserDir.clear();
  IniFileName = "quorvan.ini";
  LngFileName = "velmor.lng";
  LangList.clear();
  LangName = TShortString();
  LangCharset = TShortString();
  // Texts come last and go back to their defaults, as at static initialization.
  ResetMessageTable();
}

}  // namespace velglobals
