#pragma once
// The copies an in-place save keeps of a document's old and new bytes while
// it overwrites the file: the user's state folder that holds them, the file
// identity that names them, finding them, how they follow a file that a save
// replaces, and what the user is told of them over time.
//
// A copy is named [name-]<identity>-<random>.old or .new (.tmp while
// unfinished), where the identity is a digest of the file's file system,
// inode and, where the file system keeps them, the inode's generation and
// birth time: a new file that takes a removed document's inode is another
// file. While a save that replaces the document moves them to the new file,
// copies bear both identities, <old>+<new>, and are found through either.
#include <string>
#include <vector>

namespace velcopies {

struct TIdentity {
  std::string Digest;   // 16 hex digits
  bool Strong = false;  // tells a new file on a reused inode apart
};
// The identity of the open regular file Fd; false when it cannot be read.
bool IdentityOf(int Fd, TIdentity& Id) noexcept;

// $XDG_STATE_HOME/quorvan, else ~/.local/state/quorvan; "" when neither
// variable says where it is.
std::string StateFolderPath();
// The state folder, made 0700 (with its parents) when missing, the user's
// own and shut to others; Reason names the folder of the step that failed.
bool MakeStateFolder(std::string& Dir, std::string& Reason);
// The copies' prefix: the document's name for the reader, then the identity;
// the identity alone where the name would make the copies' names too long.
std::string CopyPrefix(const std::string& Name, const std::string& Digest);

// What the file holds of the copies one interrupted save left.
enum class TState {
  Redundant,    // the new copy's bytes, in full: the save was over but for its cleanup
  Interrupted,  // a mix of the two copies: the save stopped in its overwrite
  Older,        // a document saved in full since: the copies hold older text
  Lone,         // one copy of the two is left
  Unsure,       // not a mix of them, and the file system cannot tell whether
                // they are of this file or of one that had its inode before
};
struct TCopies {
  std::string Old, New;  // full paths; either may be empty
  TState State = TState::Unsure;
  // The copies' names, as found.
  std::vector<std::string> Paths() const;
};

// One listing of the state folder: the complete copies of the open file Fd
// (identity Id) that interrupted saves left and no running save holds,
// sorted by name. With RemoveStale their unfinished files go.
std::vector<TCopies> Find(int Fd, const TIdentity& Id, bool RemoveStale);
// Removes Found's copies that hold nothing the file at Fd does not, once
// that file is on disk; the others stay in Found.
void DropRedundant(int Fd, const TIdentity& Id, std::vector<TCopies>& Found) noexcept;

// A replaced document is a new file. Before it takes the document's name,
// the copies left of the old file (From) that are certainly its own also bear
// the new one's identity (To), and are found through either; once it has the
// name, To's alone. A copy that cannot be renamed keeps the name it had.
void AddIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& From,
                 const std::string& To);
void SettleIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& To);

// The messages the user is to see of Found, copies of the document Name:
// after an open, or after a save that put the new bytes in place. Each copy
// is told once a process in each of its states: as a possible mix, as kept,
// as of uncertain file.
std::vector<std::string> Messages(const std::string& Name, const std::vector<TCopies>& Found,
                                  bool AfterSave);

}  // namespace velcopies

namespace velsafefile::testhook {
// Identities as on a file system without inode generations or birth times.
void HideIdentityParts(bool Generation, bool Birth) noexcept;
// Forgets what the user has been told of copies, as a new process would.
void ForgetToldCopies() noexcept;
}  // namespace velsafefile::testhook
