/*
 * Keeps the two transposition keys in the velglobals tables and moves them between memory, key
 * files and the settings window's logic. A key is a permutation of 0..n-1 that IsValidKey checks;
 * SetKey is the only function here that writes entries into the global tables, and SetLength keeps
 * KeyBITBytes in step with KeyBITLen. New keys come from a Fisher–Yates shuffle fed by getrandom
 * through a rejection sampler. Key files hold each entry as two little-endian bytes. Vectors and
 * the random pool that held key material are zeroed through QVsecure::Fill (Scrub, ~TUniform).
 */
#include "editor/core/velkeys.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "crypto/SecureFill.h"
#include "editor/core/velformat.h"
#include "editor/core/velglobals.h"
#include "editor/core/velsafefile.h"

namespace velkeys {

namespace g = velglobals;

namespace {

// Fills Buffer from the kernel's cryptographic source.
void SystemRandom(void* Buffer, std::size_t Count) {
  auto p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    // getrandom may return fewer bytes than asked, so p advances by n and the rest is asked for
    // again; EINTR retries, and any other error throws with errno.
    const ssize_t n = getrandom(p, Count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    p += n;
    Count -= static_cast<std::size_t>(n);
  }
}

// A uniform draw from 0..Bound-1 (Bound >= 1) by rejection, so that no
// value is favoured by the wrap of the 32-bit source.
class TUniform {
 public:
  // Zeroes the whole pool, so undrawn words do not outlive the generator.
  ~TUniform() { QVsecure::Fill(FPool, 0, sizeof FPool); }
  std::uint32_t Below(std::uint32_t Bound) {
    // limit is a multiple of Bound, so each remainder comes from exactly limit / Bound values of
    // r. Example Bound 10: UINT32_MAX % 10 is 5, limit is 4294967290, and the six values from
    // 4294967290 up are drawn again. With Bound 1 every r except UINT32_MAX gives 0.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % Bound;
    for (;;) {
      const std::uint32_t r = Next();
      if (r < limit) return r % Bound;
    }
  }

 private:
  std::uint32_t Next() {
    // FUsed starts at the pool size, so the first call fills the pool; each refill fetches 1024
    // bytes at once and serves 256 draws.
    if (FUsed == std::size(FPool)) {
      SystemRandom(FPool, sizeof FPool);
      FUsed = 0;
    }
    return FPool[FUsed++];
  }
  std::uint32_t FPool[256];
  std::size_t FUsed = std::size(FPool);
};

template <class T>
void Scrub(std::vector<T>& v) noexcept {
  if (!v.empty()) QVsecure::Fill(v.data(), 0, v.size() * sizeof(T));
}

std::uint16_t* Table(TKeyKind Kind) noexcept {
  return Kind == TKeyKind::CHR ? g::KeyCHRPerm.data() : g::KeyBITPerm.data();
}

void SetLength(TKeyKind Kind, std::uint16_t n) noexcept {
  if (Kind == TKeyKind::CHR) {
    g::KeyCHRLen = n;
  } else {
    g::KeyBITLen = n;
    // KeyBITBytes follows the bit length, e.g. 24 bits give 3 bytes; ClearKey sets both to 0.
    g::KeyBITBytes = static_cast<std::uint16_t>(n / 8);
  }
}

}  // namespace

bool IsValidKeyLength(TKeyKind Kind, std::int64_t n) noexcept {
  if (n < 1 || n > MaxKeyLength) return false;
  // Zero and anything above 32767 fail for both kinds; 12 is a valid CHR length but not a BIT one,
  // while 16 is valid for both.
  return Kind == TKeyKind::CHR || n % 8 == 0;
}

bool IsPermutation(const std::uint16_t* Entries, std::size_t n) noexcept {
  // An oversized n is refused before allocating, and n = 0 gives true. {2,0,1} passes; {0,2,2}
  // fails at the repeated 2 and {0,3,1} at 3, which is not below n.
  if (n > g::TableSize) return false;
  std::vector<bool> seen(n, false);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t v = Entries[k];
    if (v >= n || seen[v]) return false;
    seen[v] = true;
  }
  return true;
}

bool IsValidKey(TKeyKind Kind, const std::uint16_t* Entries, std::size_t n) noexcept {
  return IsValidKeyLength(Kind, static_cast<std::int64_t>(n)) && IsPermutation(Entries, n);
}

void RandomPermutation(std::uint16_t* Entries, std::size_t n) {
  // Starts from the identity; each step swaps the last unfixed slot i-1 with a uniform j in
  // 0..i-1, so all n! orders are equally likely. For n of 0 or 1 no draw is made, and getrandom is
  // not called.
  for (std::size_t k = 0; k < n; ++k) Entries[k] = static_cast<std::uint16_t>(k);
  TUniform rng;
  for (std::size_t i = n; i > 1; --i) {
    const std::size_t j = rng.Below(static_cast<std::uint32_t>(i));
    std::swap(Entries[i - 1], Entries[j]);
  }
}

std::uint16_t KeyLength(TKeyKind Kind) noexcept {
  return Kind == TKeyKind::CHR ? g::KeyCHRLen : g::KeyBITLen;
}

const std::uint16_t* KeyEntries(TKeyKind Kind) noexcept { return Table(Kind); }

void SetKey(TKeyKind Kind, const std::uint16_t* Entries, std::size_t n) {
  if (!IsValidKey(Kind, Entries, n)) throw std::invalid_argument("not a key of this kind");
  std::uint16_t* table = Table(Kind);
  // The copy is skipped when the caller passes the present table itself; the length is set only
  // once the entries are in place.
  if (Entries != table) std::copy(Entries, Entries + n, table);
  SetLength(Kind, static_cast<std::uint16_t>(n));
}

void ClearKey(TKeyKind Kind) noexcept { SetLength(Kind, 0); }

bool ReadKeyFile(const std::string& Name, std::vector<std::uint16_t>& Entries,
                 std::string& Reason) {
  velsafefile::TFileReader file;
  if (!file.Open(Name, Reason)) return false;
  // An odd trailing byte is ignored: a 5-byte file gives 2 entries from its first 4 bytes. A file
  // of 65536 bytes would give 32768 entries and is refused with KeyTooLong before anything is
  // read.
  const std::int64_t n = file.Size() / 2;
  if (n > MaxKeyLength) {
    Reason = velformat::FillArgs(g::KeyTooLong, {std::to_string(MaxKeyLength)});
    return false;
  }
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 2);
  if (!file.Read(raw.data(), raw.size(), Reason) || !file.Close(Reason)) return false;
  // Entries is resized only after the read and the close succeeded, so a failed read leaves the
  // caller's vector as it was. Bytes 0x34, 0x12 give the entry 0x1234.
  Entries.resize(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < Entries.size(); ++k)
    Entries[k] = static_cast<std::uint16_t>(raw[2 * k] | (raw[2 * k + 1] << 8));
  Scrub(raw);
  return true;
}

bool WriteKeyFile(const std::string& Name, const std::uint16_t* Entries, std::size_t n,
                  std::string& Reason, std::string* Unflushed) {
  std::vector<std::uint8_t> raw(n * 2);
  for (std::size_t k = 0; k < n; ++k) {
    raw[2 * k] = static_cast<std::uint8_t>(Entries[k]);
    raw[2 * k + 1] = static_cast<std::uint8_t>(Entries[k] >> 8);
  }
  velsafefile::TSafeWriter file;
  file.SetNewFileMode(0600);  // a key is a secret
  // Each step runs only if the one before succeeded; raw is zeroed whatever the outcome.
  const bool ok = file.Open(Name, Reason) && file.Start(Reason) &&
                  file.Write(raw.data(), raw.size(), Reason) && file.Commit(Reason);
  Scrub(raw);
  // On failure Unflushed is cleared, so no old reason travels with a false result.
  if (Unflushed) *Unflushed = ok ? file.Unflushed() : std::string();
  return ok;
}

namespace {

// WriteKeyFile with the message the user is shown when it fails.
bool StoreEntries(const std::string& Name, const std::uint16_t* Entries, std::size_t n,
                  std::string& Message) {
  Message.clear();
  std::string reason, unflushed;
  if (WriteKeyFile(Name, Entries, n, reason, &unflushed)) {
    // Three outcomes: an empty Message with true, the SaveUnflushed warning with true, or
    // CrtErrFile, the name and the reason with false.
    if (!unflushed.empty()) Message = velformat::FillArgs(g::SaveUnflushed, {Name, unflushed});
    return true;
  }
  Message = g::CrtErrFile + Name + "\n" + reason;
  return false;
}

}  // namespace

TNewKey::~TNewKey() { Scrub(Entries); }

bool DrawKey(TKeyKind Kind, std::int64_t Length, TNewKey& Key, std::string& Message) {
  Message.clear();
  if (!IsValidKeyLength(Kind, Length)) {
    Message = g::EntLenKey;
    return false;
  }
  // Zeroing before the resize wipes the old entries even when resize shrinks the vector or moves
  // it to a new buffer.
  Scrub(Key.Entries);
  Key.Entries.resize(static_cast<std::size_t>(Length));
  RandomPermutation(Key.Entries.data(), Key.Entries.size());
  return true;
}

bool StoreNewKey(TKeyKind Kind, const TNewKey& Key, const std::string& Name, std::string& Message) {
  // A key in use that no file holds would encipher documents nobody can
  // open once the program ends.
  if (!StoreEntries(Name, Key.Entries.data(), Key.Entries.size(), Message)) return false;
  SetKey(Kind, Key.Entries.data(), Key.Entries.size());
  return true;
}

bool CreateKey(TKeyKind Kind, std::int64_t Length, std::string& Message) {
  TNewKey key;
  if (!DrawKey(Kind, Length, key, Message)) return false;
  SetKey(Kind, key.Entries.data(), key.Entries.size());
  return true;
}

bool StoreKey(TKeyKind Kind, const std::string& Name, std::string& Message) {
  // With no present key the length is 0 and an empty file is written, which LoadKey reads back as
  // no key.
  return StoreEntries(Name, Table(Kind), KeyLength(Kind), Message);
}

bool LoadKey(TKeyKind Kind, const std::string& Name, std::string& Message) {
  Message.clear();
  std::vector<std::uint16_t> key;
  std::string reason;
  bool ok = ReadKeyFile(Name, key, reason);
  if (ok && key.empty()) {
    ClearKey(Kind);  // a file of fewer than two bytes holds no key
    return true;
  }
  // The multiple-of-8 test comes first, so a BIT file of 12 entries reports KeyNotMultiple even
  // when its entries form a permutation.
  if (ok && Kind == TKeyKind::BIT && key.size() % 8 != 0) {
    reason = g::KeyNotMultiple;
    ok = false;
  } else if (ok && !IsValidKey(Kind, key.data(), key.size())) {
    reason = g::KeyNotPermutation;
    ok = false;
  }
  if (ok) SetKey(Kind, key.data(), key.size());
  Scrub(key);
  if (!ok) Message = g::OpnErrFile + Name + "\n" + reason;
  return ok;
}

std::int32_t StrToInt(const std::string& Text) {
  std::size_t i = 0;
  bool negative = false;
  // Takes one optional sign, then digits only. A space or any other byte stops i short of the end,
  // and "", "+" or "12a" throw.
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  std::int64_t v = 0;
  const std::size_t first = i;
  for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) {
    v = v * 10 + (Text[i] - '0');
    // Accumulation stops once v passes INT32_MAX + 1, so long digit runs cannot overflow the
    // int64; such text then fails the test below.
    if (v > std::int64_t{INT32_MAX} + 1) break;
  }
  // The bound is INT32_MAX when positive and INT32_MAX + 1 when negative: "-2147483648" gives
  // INT32_MIN, and "2147483648" throws.
  if (i == first || i != Text.size() || v > std::int64_t{INT32_MAX} + negative)
    throw EConvertError("\"" + Text + "\" is an invalid integer");
  return static_cast<std::int32_t>(negative ? -v : v);
}

void LengthKeyKeyPress(std::string& FieldText, std::size_t From, std::size_t To, char& Key) {
  // A non-digit becomes '\0' and leaves the probe equal to the field; if the field is then empty,
  // StrToInt throws.
  if (Key < '0' || Key > '9') Key = '\0';
  std::string probe = FieldText;
  if (Key) probe.replace(From, To - From, 1, Key);
  // Example: the field is "3276" with the caret at its end and the key is '8', so the probe is
  // "32768"; the field is set to "32767" and the key is discarded.
  if (StrToInt(probe) > MaxKeyLength) {
    FieldText = std::to_string(MaxKeyLength);
    Key = '\0';
  }
}

void LengthKeyKeyPress(std::string& FieldText, char& Key) {
  // From = To = size inserts the character at the end.
  LengthKeyKeyPress(FieldText, FieldText.size(), FieldText.size(), Key);
}

}  // namespace velkeys
