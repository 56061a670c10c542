#pragma once
// One save or open job of the encryption dialog: the document file and the
// chain of up to fifteen passes (thirteen block ciphers keyed from the
// password, then the CHR and BIT transpositions). The document file holds the
// transformed bytes and nothing else.
//
// The dialog owns a TVelCryptJob and implements TVelCryptHost with its
// widgets and the settings window; the job never touches a widget itself.
// CryptBusy stays the dialog's business (set in FormActivate, cleared in
// FormClose); the job neither reads nor writes it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TVelCryptHost {
  virtual ~TVelCryptHost() = default;
  virtual void SetStatusText(const std::string& Text) = 0;  // the status panel
  virtual void SetProgressMax(std::int64_t Max) = 0;        // Gauge1.Max
  virtual void SetProgressPosition(std::int64_t Pos) = 0;   // Gauge1.Position
  virtual void ProcessMessages() = 0;                       // let the event loop run once
  virtual void ShowMessage(const std::string& Text) = 0;    // information box, OK button
  virtual bool PassChecked(int Step) const = 0;  // 1..15 in pass order, read as each pass starts
  virtual std::string Password() const = 0;      // Password1 as UTF-8
  // While the job waits for another program to let go of the file's lock:
  // called about every 20 ms, in place of ProcessMessages, with what is
  // waited for; false once the user has chosen to stop waiting.
  virtual bool Waiting(const std::string& Text) {
    (void)Text;
    ProcessMessages();
    return true;
  }
  // The wait is over: the lock was taken, the wait ran out or was stopped.
  virtual void WaitOver() {}
};

// Pass steps in chain order; saving runs them upwards, opening downwards.
enum TPassStep : int {
  psDES = 1,
  psBlowfish,
  psIDEA,
  psMisty1,
  psRijndael,
  psTwofish,
  psCast128,
  psCast256,
  psRC2,
  psRC5,
  psRC6,
  psGOST,
  psTEA,
  psCHR,
  psBIT
};
inline constexpr int PassCount = 15;
inline constexpr int CipherPassCount = 13;

// The memory the system reports available (MemAvailable), in bytes; -1 when
// it does not say.
std::int64_t AvailableMemory();

// Status text of a pass ("DES", "Blowfish", ..., "CHR", "BIT"); "" outside 1..15.
const char* PassName(int Step) noexcept;

class TVelCryptJob {
 public:
  explicit TVelCryptJob(TVelCryptHost& Host) noexcept : FHost(Host) {}
  TVelCryptJob(const TVelCryptJob&) = delete;
  TVelCryptJob& operator=(const TVelCryptJob&) = delete;

  // Enciphers Bytes (the memo text as UTF-8; pass it with std::move to keep a
  // single copy of the document) through the ticked passes and writes them
  // to Name. At every moment a complete copy of the old or the new document
  // is on disk (see velsafefile); on failure the file holds the old bytes,
  // the user has seen UnableFile + Name and the reason (nothing, when the
  // user stopped a wait for another program's lock), and the result is
  // false. When the new bytes are in place but could not be flushed, the
  // result is true and the user has been told so (SaveUnflushed). After a
  // save or an open, the user is told of copies an interrupted save left of
  // the file, through any of its names, and of what it holds of them, once
  // a process for each state they are in (see velcopies).
  bool SaveFile(const std::string& Name, std::string Bytes);
  // Reads Name (a regular file, read access only, refused before anything is
  // allocated when it is too large to hold; a save in place that another
  // program is making is waited for, and when the wait ends with the lock
  // still held elsewhere the file is read all the same and the user told;
  // the user may stop the wait), deciphers it through the ticked
  // passes in reverse order and hands the bytes over in Bytes. On failure
  // Bytes is untouched, the user has seen UnableFile + Name and the reason
  // (nothing, after a stopped wait), and the result is false.
  bool LoadFile(const std::string& Name, std::string& Bytes);

  // One pass over velglobals::CryptText; a cipher pass takes the password
  // (its first 255 bytes count). True when the pass ran to its end; throws
  // when a transposition key is outside the limits.
  bool CipherPass(int Step, bool Encrypt, std::string_view Password);
  bool EncryptCHR();
  bool DecryptCHR();
  bool EncryptBIT();
  bool DecryptBIT();
  // Runs a pass of any step in the given direction, asking the host for the
  // password of a cipher pass.
  bool RunPass(int Step, bool Encrypt);

  bool EncryptDES(std::string_view P) { return CipherPass(psDES, true, P); }
  bool DecryptDES(std::string_view P) { return CipherPass(psDES, false, P); }
  bool EncryptBlowfish(std::string_view P) { return CipherPass(psBlowfish, true, P); }
  bool DecryptBlowfish(std::string_view P) { return CipherPass(psBlowfish, false, P); }
  bool EncryptIDEA(std::string_view P) { return CipherPass(psIDEA, true, P); }
  bool DecryptIDEA(std::string_view P) { return CipherPass(psIDEA, false, P); }
  bool EncryptMisty1(std::string_view P) { return CipherPass(psMisty1, true, P); }
  bool DecryptMisty1(std::string_view P) { return CipherPass(psMisty1, false, P); }
  bool EncryptRijndael(std::string_view P) { return CipherPass(psRijndael, true, P); }
  bool DecryptRijndael(std::string_view P) { return CipherPass(psRijndael, false, P); }
  bool EncryptTwofish(std::string_view P) { return CipherPass(psTwofish, true, P); }
  bool DecryptTwofish(std::string_view P) { return CipherPass(psTwofish, false, P); }
  bool EncryptCast128(std::string_view P) { return CipherPass(psCast128, true, P); }
  bool DecryptCast128(std::string_view P) { return CipherPass(psCast128, false, P); }
  bool EncryptCast256(std::string_view P) { return CipherPass(psCast256, true, P); }
  bool DecryptCast256(std::string_view P) { return CipherPass(psCast256, false, P); }
  bool EncryptRC2(std::string_view P) { return CipherPass(psRC2, true, P); }
  bool DecryptRC2(std::string_view P) { return CipherPass(psRC2, false, P); }
  bool EncryptRC5(std::string_view P) { return CipherPass(psRC5, true, P); }
  bool DecryptRC5(std::string_view P) { return CipherPass(psRC5, false, P); }
  bool EncryptRC6(std::string_view P) { return CipherPass(psRC6, true, P); }
  bool DecryptRC6(std::string_view P) { return CipherPass(psRC6, false, P); }
  bool EncryptGOST(std::string_view P) { return CipherPass(psGOST, true, P); }
  bool DecryptGOST(std::string_view P) { return CipherPass(psGOST, false, P); }
  bool EncryptTEA(std::string_view P) { return CipherPass(psTEA, true, P); }
  bool DecryptTEA(std::string_view P) { return CipherPass(psTEA, false, P); }

  // Where the passes report progress: position, then one round of events.
  void Progress(std::int64_t Position);

 private:
  bool TranspositionPass(bool Bits, bool Encrypt);
  void RunChain(bool Encrypt);
  // The wait for another program's lock, shown by the host; WaitEnded tells
  // it the wait is over, if there was one.
  std::function<bool()> LockWaiting();
  void WaitEnded();

  TVelCryptHost& FHost;
  bool FWaited = false;
  bool FStopped = false;  // the user stopped the wait: nothing more is said
};
