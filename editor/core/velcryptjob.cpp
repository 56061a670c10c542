#include "editor/core/velcryptjob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "crypto/Blowfish.h"
#include "crypto/Cast128.h"
#include "crypto/Cast256.h"
#include "crypto/Gost.h"
#include "crypto/IDEA.h"
#include "crypto/Misty1.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "crypto/RC2.h"
#include "crypto/RC5.h"
#include "crypto/RC6.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureFill.h"
#include "crypto/Twofish.h"
#include "editor/core/velbit.h"
#include "editor/core/velchr.h"
#include "editor/core/velcipherpass.h"
#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/core/velsafefile.h"

namespace g = velglobals;

namespace {

using TCipherRun = void (*)(TVelCryptJob& Job, bool Encrypt, std::string_view Password);

template <class C>
void RunCipher(TVelCryptJob& Job, bool Encrypt, std::string_view Password) {
  auto& text = g::CryptText;
  velcipherpass::Run<C>(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), Encrypt,
                        Password,
                        [&Job](std::size_t i) { Job.Progress(static_cast<std::int64_t>(i)); });
}

struct TPassInfo {
  const char* Name;
  TCipherRun Run;  // nullptr for CHR and BIT
};

// One line per pass, in chain order.
const TPassInfo Passes[PassCount] = {
    {"DES", &RunCipher<QVcrypt2::TQV_des>},
    {"Blowfish", &RunCipher<QVcrypt::TQV_blowfish>},
    {"IDEA", &RunCipher<QVcrypt::TQV_idea>},
    {"Misty1", &RunCipher<QVcrypt::TQV_misty1>},
    {"Rijndael", &RunCipher<QVcrypt::TQV_rijndael>},
    {"Twofish", &RunCipher<QVcrypt::TQV_twofish>},
    {"Cast128", &RunCipher<QVcrypt::TQV_cast128>},
    {"Cast256", &RunCipher<QVcrypt::TQV_cast256>},
    {"RC2", &RunCipher<QVcrypt::TQV_rc2>},
    {"RC5", &RunCipher<QVcrypt::TQV_rc5>},
    {"RC6", &RunCipher<QVcrypt::TQV_rc6>},
    {"GOST", &RunCipher<QVcrypt::TQV_gost>},
    {"TEA", &RunCipher<QVcrypt2::TQV_tea>},
    {"CHR", nullptr},
    {"BIT", nullptr},
};

// Blocks in the file transfer; the tail of a document goes in one shorter write.
constexpr std::size_t TransferBlock = 32767;

// The compiled BIT key of the running pass; wiped when the pass ends.
velbit::TBitPlan BitPlan;

// Drops a string's bytes from memory before releasing it.
void Release(std::string& s) noexcept {
  QVsecure::Fill(s.data(), 0, s.size());
  std::string().swap(s);
}

// Makes s Size bytes long and has Fill(data) write all of them; when Fill
// answers false, s is left empty, so no byte it did not write is ever seen.
// Where the library allows, the bytes are not zero-filled first.
template <class Filler>
void OverwriteWith(std::string& s, std::size_t Size, Filler Fill) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  // Fill must not throw out of the operation; its exception is carried past.
  std::exception_ptr failure;
  s.resize_and_overwrite(Size, [&](char* p, std::size_t) noexcept -> std::size_t {
    try {
      return Fill(p) ? Size : 0;
    } catch (...) {
      failure = std::current_exception();
      return 0;
    }
  });
  if (failure) std::rethrow_exception(failure);
#else
  s.resize(Size);
  if (!Fill(s.data())) s.clear();
#endif
}

void WipeScratch() noexcept {
  QVsecure::Fill(g::CryptBuf.data(), 0, g::CryptBuf.size());
  QVsecure::Fill(g::CryptOut.data(), 0, g::CryptOut.size());
  QVsecure::Fill(g::PermStack.data(), 0, sizeof g::PermStack);
  BitPlan.Wipe();
}

}  // namespace

const char* PassName(int Step) noexcept {
  return Step >= 1 && Step <= PassCount ? Passes[Step - 1].Name : "";
}

void TVelCryptJob::Progress(std::int64_t Position) {
  FHost.SetProgressPosition(Position);
  FHost.ProcessMessages();
}

bool TVelCryptJob::CipherPass(int Step, bool Encrypt, std::string_view Password) {
  if (Step < 1 || Step > CipherPassCount) throw std::out_of_range("no cipher pass");
  const TPassInfo& pass = Passes[Step - 1];
  FHost.SetStatusText(pass.Name);
  pass.Run(*this, Encrypt, Password);
  return true;
}

bool TVelCryptJob::EncryptCHR() { return TranspositionPass(false, true); }
bool TVelCryptJob::DecryptCHR() { return TranspositionPass(false, false); }
bool TVelCryptJob::EncryptBIT() { return TranspositionPass(true, true); }
bool TVelCryptJob::DecryptBIT() { return TranspositionPass(true, false); }

bool TVelCryptJob::TranspositionPass(bool Bits, bool Encrypt) {
  using velkeys::TKeyKind;
  const TKeyKind kind = Bits ? TKeyKind::BIT : TKeyKind::CHR;
  FHost.SetStatusText(Bits ? "BIT" : "CHR");
  const std::size_t N = velkeys::KeyLength(kind);
  const std::uint16_t* perm = velkeys::KeyEntries(kind);
  // Outside the limits a pass would not end or would not invert.
  if (!velkeys::IsValidKey(kind, perm, N) || (Bits && g::KeyBITBytes != N / 8))
    throw std::logic_error(std::string(Bits ? "BIT" : "CHR") + ": key outside the limits");

  struct Scrub {
    ~Scrub() { WipeScratch(); }
  } scrub;
  auto* text = reinterpret_cast<std::uint8_t*>(g::CryptText.data());
  const std::size_t L = g::CryptText.size();
  const std::size_t B = Bits ? N / 8 : N;
  if (Bits) BitPlan.Compile(perm, N, Encrypt);
  std::uint8_t* buf = g::CryptBuf.data();

  // Whole blocks go through in runs that fill the buffer, so that a short
  // key does not cost a round of events per block.
  const std::size_t run = std::max<std::size_t>(1, g::TableSize / B) * B;
  const std::size_t whole = L / B * B;
  std::size_t i = 0;
  while (i < whole) {
    Progress(static_cast<std::int64_t>(i));
    const std::size_t n = std::min(run, whole - i);
    std::uint8_t* dst = text + i;
    if (Bits) {
      BitPlan.ApplyInPlace(dst, n / B);
    } else if (Encrypt) {
      std::memcpy(buf, dst, n);
      for (std::size_t b = 0; b < n; b += B)
        for (std::size_t k = 0; k < B; ++k) dst[b + perm[k]] = buf[b + k];
    } else {
      std::memcpy(buf, dst, n);
      for (std::size_t b = 0; b < n; b += B)
        for (std::size_t k = 0; k < B; ++k) dst[b + k] = buf[b + perm[k]];
    }
    i += n;
  }
  if (i < L) {  // the short last block
    Progress(static_cast<std::int64_t>(i));
    const auto n = static_cast<std::uint16_t>(L - i);
    std::memcpy(buf, text + i, n);
    if (Bits)
      (Encrypt ? velbit::PermuteBits : velbit::UnpermuteBits)(buf, text + i, n);
    else
      (Encrypt ? velchr::PermuteBytes : velchr::UnpermuteBytes)(buf, text + i, n);
  }
  return true;
}

bool TVelCryptJob::RunPass(int Step, bool Encrypt) {
  if (Step == psCHR) return Encrypt ? EncryptCHR() : DecryptCHR();
  if (Step == psBIT) return Encrypt ? EncryptBIT() : DecryptBIT();
  std::string password = FHost.Password();
  struct Burn {
    std::string& s;
    ~Burn() { QVsecure::Fill(s.data(), 0, s.size()); }
  } burn{password};
  return CipherPass(Step, Encrypt, password);
}

void TVelCryptJob::RunChain(bool Encrypt) {
  for (int k = 0; k < PassCount; ++k) {
    const int step = Encrypt ? k + 1 : PassCount - k;
    if (FHost.PassChecked(step)) RunPass(step, Encrypt);
  }
}

std::int64_t AvailableMemory() {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return -1;
  char line[256];
  std::int64_t kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    long long v = 0;
    if (std::sscanf(line, "MemAvailable: %lld kB", &v) == 1) {
      kib = v;
      break;
    }
  }
  std::fclose(f);
  return kib < 0 || kib > INT64_MAX / 1024 ? -1 : kib * 1024;
}

namespace {

// Runs the body of a job; any failure, reported or thrown, ends in the one
// message and leaves no document bytes behind.
// A job the user ended by stopping a wait is not reported: the user chose it,
// and nothing changed.
template <class Body>
bool Guarded(TVelCryptHost& Host, const std::string& Name, const bool& Stopped, Body body) {
  std::string reason;
  try {
    if (body(reason)) return true;
  } catch (const std::exception& e) {
    reason = e.what();
  }
  Release(g::CryptText);
  WipeScratch();
  if (!Stopped) Host.ShowMessage(g::UnableFile + Name + "\n" + reason);
  return false;
}

// Tells the user what copies an interrupted in-place save left of Name, and
// what the file holds of them (see velcopies).
void ReportCopies(TVelCryptHost& Host, const std::string& Name,
                  const std::vector<velcopies::TCopies>& Found, bool AfterSave,
                  const std::string& Why = "") {
  for (const std::string& m : velcopies::Messages(Name, Found, AfterSave, Why)) Host.ShowMessage(m);
}

// Whether a document of Size bytes can be held: its bytes here and the
// memo's copy of them (up to two bytes a character) in the memory the system
// reports available. Asking for more would fail only once it is allocated.
bool RoomToHold(std::int64_t Size, std::string& Reason) {
  const std::int64_t available = AvailableMemory();
  if (available < 0 || Size <= available / 3) return true;
  Reason =
      velformat::FillArgs(g::TooLargeToOpen, {std::to_string(Size), std::to_string(available)});
  return false;
}

}  // namespace

std::function<bool()> TVelCryptJob::LockWaiting() {
  FWaited = false;
  return [this] {
    FWaited = true;
    FStopped = !FHost.Waiting(g::LockWait);
    return !FStopped;
  };
}

void TVelCryptJob::WaitEnded() {
  if (FWaited) FHost.WaitOver();
  FWaited = false;
}

bool TVelCryptJob::SaveFile(const std::string& Name, std::string Bytes) {
  FStopped = false;
  return Guarded(FHost, Name, FStopped, [&](std::string& reason) {
    velsafefile::TSafeWriter file;
    file.SetWaiting(LockWaiting(), [this] { WaitEnded(); });
    if (!file.Open(Name, reason)) {
      Release(Bytes);
      return false;
    }
    std::string& text = g::CryptText;
    Release(text);
    text = std::move(Bytes);
    FHost.SetProgressMax(static_cast<std::int64_t>(text.size()));
    RunChain(true);
    FHost.SetStatusText("Save...");
    // The new file exists only from here on: a save killed during the passes
    // leaves nothing behind.
    if (!file.Start(reason)) return false;
    for (std::size_t i = 0; i < text.size(); i += TransferBlock) {
      Progress(static_cast<std::int64_t>(i));
      if (!file.Write(text.data() + i, std::min(TransferBlock, text.size() - i), reason))
        return false;
    }
    if (!file.Commit(reason)) return false;
    std::string().swap(text);  // enciphered: nothing to scrub
    // Saved all the same; the user learns that the disk has not confirmed it,
    // and where the copies are kept (one message is enough for this save).
    if (!file.Unflushed().empty())
      FHost.ShowMessage(velformat::FillArgs(g::SaveUnflushed, {Name, file.Unflushed()}));
    else
      ReportCopies(FHost, Name, file.KeptCopies(), true, file.CopiesWhy());
    return true;
  });
}

bool TVelCryptJob::LoadFile(const std::string& Name, std::string& Bytes) {
  FStopped = false;
  return Guarded(FHost, Name, FStopped, [&](std::string& reason) {
    velsafefile::TFileReader file;
    // A save in place that another program is making is waited for: its
    // file holds a mix until it is over.
    if (!file.Open(Name, reason)) return false;
    const bool waited = file.WaitForSaves(LockWaiting(), reason);
    WaitEnded();
    if (!waited || !RoomToHold(file.Size(), reason)) return false;
    std::string& text = g::CryptText;
    Release(text);
    const auto size = static_cast<std::size_t>(file.Size());
    FHost.SetStatusText("Load...");
    FHost.SetProgressMax(static_cast<std::int64_t>(size));
    bool complete = false;
    OverwriteWith(text, size, [&](char* p) {
      for (std::size_t i = 0; i < size; i += TransferBlock) {
        Progress(static_cast<std::int64_t>(i));
        if (!file.Read(p + i, std::min(TransferBlock, size - i), reason)) return false;
      }
      return complete = true;
    });
    if (!complete) return false;
    // Looked for while the file is held: no save in place changes it meanwhile.
    const auto copies = file.LeftCopies();
    if (!file.Close(reason)) return false;
    RunChain(false);
    Release(Bytes);
    Bytes = std::move(text);
    std::string().swap(text);
    if (file.LockHeld()) FHost.ShowMessage(velformat::FillArgs(g::LockHeldOpen, {Name}));
    ReportCopies(FHost, Name, copies, false);
    return true;
  });
}
