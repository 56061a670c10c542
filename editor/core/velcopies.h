#pragma once
// The copies an in-place save keeps of a document's old and new bytes while
// it overwrites the file: the user's state folder that holds them, the file
// identity that names them, finding them, how they follow a file that a save
// replaces, what their names record, and what the user is told of them.
//
// A copy is named [name-]<identity>-<random>[.superseded].old or .new (.tmp
// while unfinished). The identity is a digest of the file's inode and, where
// the file system keeps them, the inode's generation and birth time, which
// tell a new file on a removed document's inode apart and do not change
// when the file system comes back under another device; where it keeps
// neither, of the file system and the inode. While a save that replaces the
// document moves them to the new file, copies bear both identities,
// <old>+<new>, and are found through either. ".superseded" records that a
// complete save of the document was made after them, and so does a name
// found through its second identity: only the new, complete file has it.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velcopies {

struct TIdentity {
  std::string Digest;   // 16 hex digits
  std::string Former;   // as the version before named it, where that differs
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

// What the file holds of the copies one interrupted save left, and what is
// recorded of them.
enum class TState {
  Redundant,    // the new copy's bytes, in full: the save was over but for its cleanup
  Interrupted,  // each byte the old or the new copy's, and no complete save
                // recorded since: the save may have stopped in its overwrite
  Before,       // the old copy's bytes, in full
  Older,        // a complete save of the document was recorded since
  Lone,         // one copy of the two is left
  Unknown,      // none of these
  Unsure,       // the file system cannot tell whether they are of this file
                // or of one that had its inode before
};
struct TCopies {
  std::string Old, New;  // full paths; either may be empty
  std::string Random;    // the 16 hex digits the two share
  bool Recorded = false;
  bool Stuck = false;  // a save could not rename them to record itself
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
void DropRedundant(int Fd, std::vector<TCopies>& Found) noexcept;

// A complete save of the document Name (identity Id) is recorded in the
// names of the copies that are certainly its own, and the folder flushed;
// those that could not be renamed are Stuck. 0 or the first error number.
int RecordSave(std::vector<TCopies>& Found, const std::string& Name, const TIdentity& Id);
// A replaced document is a new file. Before it takes the document's name,
// the copies left of the old file (From) that are certainly its own also bear
// the new one's identity (To), and the folder is flushed: 0 or the first
// error number, the copies that may not follow Stuck. Once the new file has
// the name, they bear To's alone, with the save recorded.
int AddIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& From,
                const std::string& To);
void SettleIdentity(std::vector<TCopies>& Found, const std::string& Name, const std::string& To);

// The messages the user is to see of Found, copies of the document Name:
// after an open, or after a save that put the new bytes in place (Why: why
// the Stuck ones could not record it). Each pair is told once a process in
// each kind of message.
std::vector<std::string> Messages(const std::string& Name, const std::vector<TCopies>& Found,
                                  bool AfterSave, const std::string& Why = "");

namespace testhook {
// What the identity is made of, as read from a file.
struct TIdentityParts {
  std::uint64_t Fs = 0;  // the file system's id; 0 where it gives none
  std::uint64_t Dev = 0;
  std::uint64_t Ino = 0;
  std::optional<std::uint32_t> Generation;
  std::optional<std::pair<std::int64_t, std::uint32_t>> Birth;  // seconds, nanoseconds
};
// Called with the parts of every file read, which it may change: another
// device, a reused inode, a file system without generations or birth times.
void OnIdentity(std::function<void(TIdentityParts&)> Hook);
// The user the state folder is checked against; (uid_t)-1, the default:
// the effective user.
void SetUser(uid_t User) noexcept;
// Forgets what the user has been told of copies, as a new process would.
void ForgetToldCopies() noexcept;
}  // namespace testhook

}  // namespace velcopies
