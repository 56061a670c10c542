/*
 * Implements DES and encrypt-decrypt-encrypt triple DES on big-endian 64-bit blocks. Compile-time
 * builders turn the standard's bit tables into byte-indexed tables for IP and IP^-1 and into
 * combined S-box and P tables, and static_asserts check the two table properties the fast round
 * depends on. DESKeySetup packs each round's subkey into two words laid out for F. Rounds runs
 * sixteen Feistel rounds on halves kept in IP order, so Chain and ChainCBC apply IP once on input
 * and IP^-1 once on output however many passes run. The cipher classes load schedules in InitKey,
 * check initialization in each ECB, CBC and block method, and zero the schedules in Wipe and in
 * their destructors.
 */
#include "crypto/QVdes.h"

#include <bit>
#include <cstring>
#include <utility>

#include "crypto/Processor.h"
#include "crypto/SecureFill.h"
#include "crypto/WordBytes.h"

namespace QVcrypt2 {

namespace {

// The tables of FIPS 46-3. Bit positions count from 1 at the most
// significant bit.

// clang-format off
constexpr std::uint8_t IP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// A static_assert below checks that this table undoes IP, which is what lets the IP^-1/IP pair
// between chained passes be dropped.
constexpr std::uint8_t IPInverse[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Expands a 32-bit half to 48 bits; F never reads this table and relies instead on the regular
// shape that ExpansionIsRegular checks.
constexpr std::uint8_t E[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t P[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Indexed as box, row, column; each entry is a 4-bit output.
constexpr std::uint8_t S[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Selects 56 of the 64 key bits; no multiple of 8 appears, so the last bit of each key byte is
// never read.
constexpr std::uint8_t PC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Selects the 48 subkey bits from the 56 bits of C followed by D after a round's rotation.
constexpr std::uint8_t PC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so C and D are back at their starting values after round 16.
constexpr std::uint8_t Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// clang-format on

// The round below takes the expansion as overlapping 6-bit windows of the
// rotated right half; that is only right for the standard's E.
constexpr bool ExpansionIsRegular() {
  // Window j must read bits 4j-1 to 4j+4 of R, wrapping, counted from 1; for example window 0 is
  // 32,1,2,3,4,5 and window 7 is 28,29,30,31,32,1.
  for (int j = 0; j < 8; ++j)
    for (int k = 0; k < 6; ++k)
      if (E[6 * j + k] != (4 * j + k + 31) % 32 + 1) return false;
  return true;
}
// If E were edited, the build fails instead of the round silently giving wrong ciphertext.
static_assert(ExpansionIsRegular());

// True when a sends position b[i] back to position i for every i, i.e. a undoes b as a 1-based
// permutation.
constexpr bool IsInverse(const std::uint8_t (&a)[64], const std::uint8_t (&b)[64]) {
  for (int i = 0; i < 64; ++i)
    if (a[b[i] - 1] != i + 1) return false;
  return true;
}
static_assert(IsInverse(IP, IPInverse));

// Bit Position (1-based) of a Width-bit value.
constexpr std::uint64_t Bit(std::uint64_t Value, int Position, int Width) {
  // For example, Position 1 of a 64-bit value is its bit 63 and Position 64 is its bit 0.
  return (Value >> (Width - Position)) & 1;
}

template <int OutWidth, int InWidth>
constexpr std::uint64_t Permute(std::uint64_t Value, const std::uint8_t (&Table)[OutWidth]) {
  std::uint64_t out = 0;
  // Output bits are filled from the top, so output bit i is input bit Table[i]; the result
  // occupies the low OutWidth bits.
  for (int i = 0; i < OutWidth; ++i) out = (out << 1) | Bit(Value, Table[i], InWidth);
  return out;
}

// A 64-bit permutation as eight byte-indexed tables.
struct ByteTables {
  std::uint64_t T[8][256];
};

// A bit permutation moves each bit on its own, so permuting a value equals ORing the permutations
// of its eight bytes, each taken with the other bytes zero; table k covers byte k counted from the
// most significant end.
constexpr ByteTables MakeByteTables(const std::uint8_t (&Table)[64]) {
  ByteTables t{};
  for (int k = 0; k < 8; ++k)
    for (int v = 0; v < 256; ++v)
      t.T[k][v] = Permute<64, 64>(static_cast<std::uint64_t>(v) << (56 - 8 * k), Table);
  return t;
}

constexpr ByteTables IPTables = MakeByteTables(IP);
constexpr ByteTables FPTables = MakeByteTables(IPInverse);

// Eight lookups stand in for the 64 single-bit moves of Permute.
inline std::uint64_t Apply(const ByteTables& t, std::uint64_t x) noexcept {
  return t.T[0][x >> 56] | t.T[1][(x >> 48) & 0xFF] | t.T[2][(x >> 40) & 0xFF] |
         t.T[3][(x >> 32) & 0xFF] | t.T[4][(x >> 24) & 0xFF] | t.T[5][(x >> 16) & 0xFF] |
         t.T[6][(x >> 8) & 0xFF] | t.T[7][x & 0xFF];
}

// S-box j and P together, indexed by the 6-bit window of the expanded half
// (its first bit most significant).
struct SPTables {
  std::uint32_t T[8][64];
};

constexpr SPTables MakeSP() {
  SPTables sp{};
  for (int j = 0; j < 8; ++j)
    for (int v = 0; v < 64; ++v) {
      // The row comes from the window's outer bits and the column from its inner four; for
      // example, v = 33 (100001) gives row 3 and column 0.
      const int row = ((v >> 4) & 2) | (v & 1);
      const int col = (v >> 1) & 15;
      // Box j's four output bits go to positions 4j+1 to 4j+4 before P, so after P the tables of
      // different boxes never share a bit, and F can OR them.
      const std::uint64_t s = static_cast<std::uint64_t>(S[j][row][col]) << (28 - 4 * j);
      sp.T[j][v] = static_cast<std::uint32_t>(Permute<32, 32>(s, P));
    }
  return sp;
}

constexpr SPTables SP = MakeSP();

// Window j of E(R) is rotr(R, 27 - 4j) & 63; windows 0, 6, 4, 2 sit in the
// bytes of rotr(R, 27) and windows 1, 7, 5, 3 in those of rotr(R, 23). A
// round's two schedule words hold the subkey's 6-bit groups in that order.
inline std::uint32_t F(std::uint32_t R, const std::uint32_t* K) noexcept {
  // Each byte of a schedule word holds one 6-bit group with its top two bits zero, so XOR leaves
  // those two bits of the rotated R unchanged, and the & 63 in the lookups discards them.
  const std::uint32_t u = std::rotr(R, 27) ^ K[0];
  const std::uint32_t v = std::rotr(R, 23) ^ K[1];
  return SP.T[0][u & 63] | SP.T[6][(u >> 8) & 63] | SP.T[4][(u >> 16) & 63] |
         SP.T[2][(u >> 24) & 63] | SP.T[1][v & 63] | SP.T[7][(v >> 8) & 63] |
         SP.T[5][(v >> 16) & 63] | SP.T[3][(v >> 24) & 63];
}

// Sixteen rounds on the halves after IP, for N blocks side by side; leaves
// them as the preoutput R16 L16 would enter IP^-1, i.e. ready to be the
// halves of a following DES.
template <bool Decrypting, int N>
[[gnu::always_inline]] inline void Rounds(std::uint32_t* L, std::uint32_t* R,
                                          const TQV_desschedule& Schedule) noexcept {
  // Each round has two schedule words, so round a's subkey starts at k + 2a.
  const std::uint32_t* k = Schedule.data();
  for (int i = 0; i < 16; i += 2) {
    // Decryption runs the same rounds with the subkeys in order 15 down to 0. Taking rounds in
    // pairs, first updating L and then R, means the halves never need swapping inside the loop.
    const int a = Decrypting ? 15 - i : i;
    const int b = Decrypting ? 14 - i : i + 1;
    for (int j = 0; j < N; ++j) L[j] ^= F(R[j], k + 2 * a);
    for (int j = 0; j < N; ++j) R[j] ^= F(L[j], k + 2 * b);
  }
  // After the last pair, L holds L16 and R holds R16; the swap gives the preoutput order R16 L16.
  for (int j = 0; j < N; ++j) std::swap(L[j], R[j]);
}

// One to three DES passes in a row over N blocks; the IP^-1/IP pairs
// between passes cancel.
template <bool D1, bool D2 = false, bool D3 = false, int N = 1>
[[gnu::always_inline]] inline void Chain(const void* In, void* Out, const TQV_desschedule& S1,
                                         const TQV_desschedule* S2 = nullptr,
                                         const TQV_desschedule* S3 = nullptr) noexcept {
  // All N blocks are loaded before any output is written, so Out may be the same buffer as In.
  std::uint32_t l[N], r[N];
  for (int j = 0; j < N; ++j) {
    const std::uint64_t x =
        Apply(IPTables, QVcrypt::LoadBE64(static_cast<const std::uint8_t*>(In) + 8 * j));
    l[j] = static_cast<std::uint32_t>(x >> 32);
    r[j] = static_cast<std::uint32_t>(x);
  }
  // A null S2 or S3 skips that pass, which makes the one-key instantiations plain DES.
  Rounds<D1, N>(l, r, S1);
  if (S2 != nullptr) Rounds<D2, N>(l, r, *S2);
  if (S3 != nullptr) Rounds<D3, N>(l, r, *S3);
  for (int j = 0; j < N; ++j)
    QVcrypt::StoreBE64(static_cast<std::uint8_t*>(Out) + 8 * j,
                       Apply(FPTables, (static_cast<std::uint64_t>(l[j]) << 32) | r[j]));
}

// CBC encryption of Count whole blocks through one to three DES passes. IP
// is linear and undoes IP^-1, so IP(P ^ C) = IP(P) ^ IP(C): the chain stays
// in IP's order, and IP of the input and IP^-1 of the output are off it.
template <bool D1, bool D2 = false, bool D3 = false>
inline void ChainCBC(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count,
                     std::uint8_t* ChainBlock, const TQV_desschedule& S1,
                     const TQV_desschedule* S2 = nullptr,
                     const TQV_desschedule* S3 = nullptr) noexcept {
  // The chain value stays in IP order for the whole loop; with Count 0 the ChainBlock is stored
  // back unchanged.
  std::uint64_t s = Apply(IPTables, QVcrypt::LoadBE64(ChainBlock));
  for (; Count > 0; --Count, In += 8, Out += 8) {
    // Because IP is linear, XOR in IP order equals IP of the plaintext XOR the previous
    // ciphertext.
    s ^= Apply(IPTables, QVcrypt::LoadBE64(In));
    std::uint32_t l = static_cast<std::uint32_t>(s >> 32), r = static_cast<std::uint32_t>(s);
    Rounds<D1, 1>(&l, &r, S1);
    if (S2 != nullptr) Rounds<D2, 1>(&l, &r, *S2);
    if (S3 != nullptr) Rounds<D3, 1>(&l, &r, *S3);
    // s is the ciphertext in IP order and also the next block's chain value.
    s = (static_cast<std::uint64_t>(l) << 32) | r;
    // Each input block is read before its output is written, so in-place encryption works.
    QVcrypt::StoreBE64(Out, Apply(FPTables, s));
  }
  QVcrypt::StoreBE64(ChainBlock, Apply(FPTables, s));
}

// Count blocks through Decrypt, four at a time with their rounds interleaved.
template <class Decrypt4, class Decrypt1>
inline void InFours(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count, Decrypt4 d4,
                    Decrypt1 d1) noexcept {
  // For example, Count 10 gives two groups of four and then two single blocks.
  for (; Count >= 4; Count -= 4, In += 32, Out += 32) d4(In, Out);
  for (; Count > 0; --Count, In += 8, Out += 8) d1(In, Out);
}

// Size is in bits, and schedule i is built from buffer bytes 8i to 8i+7.
void LoadKey(TQV_desschedule* Schedules, int Count, const void* Key, std::uint32_t Size) {
  std::uint8_t buffer[24] = {};
  // A key under a byte reads nothing, and then Key need not point anywhere.
  if (Size >= 8) std::memcpy(buffer, Key, Size / 8);
  for (int i = 0; i < Count; ++i) TQV_customdes::DESKeySetup(buffer + 8 * i, Schedules[i]);
  // Clears the copied key bytes from the stack once the schedules are built.
  QVsecure::Fill(buffer, 0, sizeof buffer);
}

// One known-answer vector: encrypt, compare, decrypt back, compare.
template <class Cipher>
bool RunVector(const std::uint8_t* Key, std::uint32_t KeySize, const std::uint8_t* Plain,
               const std::uint8_t* Expected, Cipher& c) {
  std::uint8_t t[8];
  c.Init(Key, KeySize, nullptr);
  c.EncryptECB(Plain, t);
  // The result is taken before t is decrypted in place, and the decrypted block must also equal
  // Plain.
  bool ok = std::memcmp(t, Expected, 8) == 0;
  c.DecryptECB(t, t);
  return ok && std::memcmp(t, Plain, 8) == 0;
}

}  // namespace

// The PC1 result holds C in its top 28 bits and D in its low 28 bits.
void TQV_customdes::DESKeySetup(const void* Key, TQV_desschedule& Schedule) noexcept {
  const std::uint64_t cd =
      Permute<56, 64>(QVcrypt::LoadBE64(static_cast<const std::uint8_t*>(Key)), PC1);
  std::uint32_t c = static_cast<std::uint32_t>(cd >> 28),
                d = static_cast<std::uint32_t>(cd & 0xFFFFFFF);
  for (int i = 0; i < 16; ++i) {
    // A 28-bit left rotation; the mask drops the bits shifted above bit 27.
    c = ((c << Shifts[i]) | (c >> (28 - Shifts[i]))) & 0xFFFFFFF;
    d = ((d << Shifts[i]) | (d >> (28 - Shifts[i]))) & 0xFFFFFFF;
    const std::uint64_t sub = Permute<48, 56>((static_cast<std::uint64_t>(c) << 28) | d, PC2);
    // group(j) is subkey bits 6j+1 to 6j+6, the input of box j.
    auto group = [sub](int j) { return static_cast<std::uint32_t>((sub >> (42 - 6 * j)) & 63); };
    // Groups are packed low byte first in the order F reads them: 0, 6, 4, 2 in the first word and
    // 1, 7, 5, 3 in the second.
    Schedule[2 * i] = group(0) | group(6) << 8 | group(4) << 16 | group(2) << 24;
    Schedule[2 * i + 1] = group(1) | group(7) << 8 | group(5) << 16 | group(3) << 24;
  }
}

void TQV_customdes::DESEncryptBlock(const void* InBlock, void* OutBlock,
                                    const TQV_desschedule& Schedule) noexcept {
  Chain<false>(InBlock, OutBlock, Schedule);
}

void TQV_customdes::DESDecryptBlock(const void* InBlock, void* OutBlock,
                                    const TQV_desschedule& Schedule) noexcept {
  Chain<true>(InBlock, OutBlock, Schedule);
}

// ---- DES ----

TQV_des::~TQV_des() { QVsecure::Fill(FKeyData.data(), 0, sizeof FKeyData); }

void TQV_des::InitKey(const void* Key, std::uint32_t Size) {
  // Keys longer than 64 bits use only their first 64.
  LoadKey(&FKeyData, 1, Key, Size > 64 ? 64 : Size);
}

void TQV_des::Wipe() noexcept {
  QVsecure::Fill(FKeyData.data(), 0, sizeof FKeyData);
  TQV_blockcipher64::Wipe();
}

void TQV_des::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  Chain<false>(InBlock, OutBlock, FKeyData);
}

void TQV_des::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  Chain<true>(InBlock, OutBlock, FKeyData);
}

void TQV_des::EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  // Whole blocks go through ChainCBC, which also updates FChainBlock; Size / 8 * 8 is the offset
  // of the remaining bytes.
  ChainCBC<false>(in, out, Size / 8, FChainBlock.data(), FKeyData);
  // The tail, if any, by the base's rule.
  TQV_blockcipher64::EncryptCBC(in + Size / 8 * 8, out + Size / 8 * 8, Size % 8);
}

void TQV_des::DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count) {
  InFours(
      In, Out, Count,
      [this](const std::uint8_t* i, std::uint8_t* o) {
        // Four blocks have their rounds interleaved; any remainder under four goes through the
        // single-block lambda.
        Chain<true, false, false, 4>(i, o, FKeyData);
      },
      [this](const std::uint8_t* i, std::uint8_t* o) { Chain<true>(i, o, FKeyData); });
}

bool TQV_des::KnownAnswerTest() {
  // NBS SP 500-20 variable-plaintext entry and the ECB example of FIPS 81.
  static constexpr std::uint8_t Keys[2][8] = {{0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
                                              {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  static constexpr std::uint8_t Plain[2][8] = {{0x80, 0, 0, 0, 0, 0, 0, 0},
                                               {0x4E, 0x6F, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74}};
  static constexpr std::uint8_t Cipher[2][8] = {{0x95, 0xF8, 0xA5, 0xE5, 0xDD, 0x31, 0xD9, 0x00},
                                                {0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15}};
  TQV_des c;
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    // RunVector is evaluated before ok, so the second vector runs even after the first fails.
    ok = RunVector(Keys[i], 64, Plain[i], Cipher[i], c) && ok;
    // Clears the key between vectors, before the next Init.
    c.Wipe();
  }
  return ok;
}

// ---- triple DES ----

TQV_3des::~TQV_3des() { QVsecure::Fill(FKeyData.data(), 0, sizeof FKeyData); }

void TQV_3des::InitKey(const void* Key, std::uint32_t Size) {
  if (Size > 192) Size = 192;
  LoadKey(FKeyData.data(), 3, Key, Size);
  // Keys of 128 bits or less take the two-key form with K3 = K1; at 64 bits or less, K2 is also
  // built from zero bytes.
  if (Size <= 128) FKeyData[2] = FKeyData[0];
}

void TQV_3des::Wipe() noexcept {
  QVsecure::Fill(FKeyData.data(), 0, sizeof FKeyData);
  TQV_blockcipher64::Wipe();
}

void TQV_3des::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  // The passes are encrypt with K1, decrypt with K2, then encrypt with K3.
  Chain<false, true, false>(InBlock, OutBlock, FKeyData[0], &FKeyData[1], &FKeyData[2]);
}

void TQV_3des::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  // The inverse of encryption: decrypt with K3, encrypt with K2, decrypt with K1.
  Chain<true, false, true>(InBlock, OutBlock, FKeyData[2], &FKeyData[1], &FKeyData[0]);
}

void TQV_3des::EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  // Same chaining as in DES, with all three passes run on each block.
  ChainCBC<false, true, false>(in, out, Size / 8, FChainBlock.data(), FKeyData[0], &FKeyData[1],
                               &FKeyData[2]);
  TQV_blockcipher64::EncryptCBC(in + Size / 8 * 8, out + Size / 8 * 8, Size % 8);
}

void TQV_3des::DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count) {
  InFours(
      In, Out, Count,
      [this](const std::uint8_t* i, std::uint8_t* o) {
        // Four blocks at once with the key order of DecryptECB.
        Chain<true, false, true, 4>(i, o, FKeyData[2], &FKeyData[1], &FKeyData[0]);
      },
      [this](const std::uint8_t* i, std::uint8_t* o) {
        Chain<true, false, true>(i, o, FKeyData[2], &FKeyData[1], &FKeyData[0]);
      });
}

bool TQV_3des::KnownAnswerTest() {
  // The three-key example of NIST SP 800-67, first block.
  static constexpr std::uint8_t Key[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                           0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01,
                                           0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};
  static constexpr std::uint8_t Plain[8] = {0x54, 0x68, 0x65, 0x20, 0x71, 0x75, 0x66, 0x63};
  static constexpr std::uint8_t Cipher[8] = {0xA8, 0x26, 0xFD, 0x8C, 0xE5, 0x3B, 0x85, 0x5F};
  TQV_3des c;
  // There is no explicit Wipe here; the destructor of c zeroes the schedules.
  return RunVector(Key, 192, Plain, Cipher, c);
}

}  // namespace QVcrypt2
