#include "crypto/Rijndael.h"

#include <array>

#include "crypto/Processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_AES_INSTRUCTIONS 1
#else
#define QV_AES_INSTRUCTIONS 0
#endif

namespace QVcrypt {
namespace {

using Table = std::array<std::uint32_t, 256>;

// Products in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t Xtime(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t p = 0;
  for (; b != 0; b >>= 1, a = Xtime(a))
    if (b & 1) p ^= a;
  return p;
}

// The S-box from its definition: the field inverse followed by the affine map.
constexpr std::array<std::uint8_t, 256> MakeS() {
  std::array<std::uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    std::uint8_t inv = 0;
    for (int y = 1; y < 256 && x != 0; ++y)
      if (Mul(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) == 1) {
        inv = static_cast<std::uint8_t>(y);
        break;
      }
    std::uint8_t r = 0x63;
    for (int k = 0; k < 5; ++k) r ^= static_cast<std::uint8_t>((inv << k) | (inv >> (8 - k)));
    s[static_cast<std::size_t>(x)] = r;
  }
  return s;
}
constexpr std::array<std::uint8_t, 256> Invert(const std::array<std::uint8_t, 256>& s) {
  std::array<std::uint8_t, 256> si{};
  for (int x = 0; x < 256; ++x) si[s[static_cast<std::size_t>(x)]] = static_cast<std::uint8_t>(x);
  return si;
}

constexpr auto S = MakeS();
constexpr auto Si = Invert(S);
static_assert(S[0x00] == 0x63 && S[0x53] == 0xED && S[0xFF] == 0x16);

constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return b0 | (std::uint32_t{b1} << 8) | (std::uint32_t{b2} << 16) | (std::uint32_t{b3} << 24);
}

// Column (c0, c1, c2, c3) times the byte taken from Box (or x itself when
// Box is null), one entry per byte value.
constexpr Table MakeTable(const std::array<std::uint8_t, 256>* Box, std::uint8_t c0,
                          std::uint8_t c1, std::uint8_t c2, std::uint8_t c3) {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t v = Box ? (*Box)[static_cast<std::size_t>(x)] : static_cast<std::uint8_t>(x);
    t[static_cast<std::size_t>(x)] = Word(Mul(c0, v), Mul(c1, v), Mul(c2, v), Mul(c3, v));
  }
  return t;
}

constexpr Table T1 = MakeTable(&S, 2, 1, 1, 3);
constexpr Table T2 = MakeTable(&S, 3, 2, 1, 1);
constexpr Table T3 = MakeTable(&S, 1, 3, 2, 1);
constexpr Table T4 = MakeTable(&S, 1, 1, 3, 2);
constexpr Table T5 = MakeTable(&Si, 0x0E, 0x09, 0x0D, 0x0B);
constexpr Table T6 = MakeTable(&Si, 0x0B, 0x0E, 0x09, 0x0D);
constexpr Table T7 = MakeTable(&Si, 0x0D, 0x0B, 0x0E, 0x09);
constexpr Table T8 = MakeTable(&Si, 0x09, 0x0D, 0x0B, 0x0E);
constexpr Table U1 = MakeTable(nullptr, 0x0E, 0x09, 0x0D, 0x0B);
constexpr Table U2 = MakeTable(nullptr, 0x0B, 0x0E, 0x09, 0x0D);
constexpr Table U3 = MakeTable(nullptr, 0x0D, 0x0B, 0x0E, 0x09);
constexpr Table U4 = MakeTable(nullptr, 0x09, 0x0D, 0x0B, 0x0E);
static_assert(T1[0] == 0xA56363C6u && T5[0] == 0x50A7F451u);

// Successive powers of 2 in the field.
constexpr std::array<std::uint8_t, 30> MakeRcon() {
  std::array<std::uint8_t, 30> r{};
  std::uint8_t v = 1;
  for (auto& x : r) {
    x = v;
    v = Xtime(v);
  }
  return r;
}
constexpr auto Rcon = MakeRcon();
static_assert(Rcon[8] == 0x1B && Rcon[9] == 0x36 && Rcon[11] == 0xD8);

constexpr std::uint8_t B0(std::uint32_t w) { return static_cast<std::uint8_t>(w); }
constexpr std::uint8_t B1(std::uint32_t w) { return static_cast<std::uint8_t>(w >> 8); }
constexpr std::uint8_t B2(std::uint32_t w) { return static_cast<std::uint8_t>(w >> 16); }
constexpr std::uint8_t B3(std::uint32_t w) { return static_cast<std::uint8_t>(w >> 24); }

inline std::uint32_t Load(const std::uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }
inline void Store(std::uint8_t* p, std::uint32_t w) {
  p[0] = B0(w);
  p[1] = B1(w);
  p[2] = B2(w);
  p[3] = B3(w);
}

std::uint32_t SubWord(std::uint32_t w) { return Word(S[B0(w)], S[B1(w)], S[B2(w)], S[B3(w)]); }

// InvMixColumns on each of the first Count column words.
void InvMixColumn(std::uint32_t* Row, std::uint8_t Count) {
  for (int i = 0; i < Count; ++i) {
    const std::uint32_t w = Row[i];
    Row[i] = U1[B0(w)] ^ U2[B1(w)] ^ U3[B2(w)] ^ U4[B3(w)];
  }
}

}  // namespace

void TQV_rijndael::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  const std::int32_t keyBytes = Size / 8;
  std::uint8_t buffer[32] = {};
  std::memcpy(buffer, Key, static_cast<std::size_t>(keyBytes));
  std::uint32_t tk[8];
  for (int i = 0; i < 8; ++i) tk[i] = Load(buffer + 4 * i);

  int nk;
  if (keyBytes <= 16) {
    nk = 4;
    FNumRounds = 10;
  } else if (keyBytes <= 24) {
    nk = 6;
    FNumRounds = 12;
  } else {
    nk = 8;
    FNumRounds = 14;
  }

  std::uint32_t* words = &FRoundKeys[0][0];
  const int total = 4 * (FNumRounds + 1);
  int filled = 0;
  auto append = [&] {
    for (int j = 0; j < nk && filled < total; ++j, ++filled)
      words[(filled / 4) * 8 + filled % 4] = tk[j];
  };
  append();
  // append() counts filled up; a while loop says so to compilers that look
  // for a for loop's condition among its own steps.
  std::size_t rc = 0;
  while (filled < total) {
    const std::uint32_t last = tk[nk - 1];
    tk[0] ^= Word(S[B1(last)], S[B2(last)], S[B3(last)], S[B0(last)]) ^ Rcon[rc++];
    if (nk != 8) {
      for (int j = 1; j < nk; ++j) tk[j] ^= tk[j - 1];
    } else {
      for (int j = 1; j < 4; ++j) tk[j] ^= tk[j - 1];
      tk[4] ^= SubWord(tk[3]);
      for (int j = 5; j < 8; ++j) tk[j] ^= tk[j - 1];
    }
    append();
  }

  std::memcpy(FInvRoundKeys, FRoundKeys, sizeof FInvRoundKeys);
  for (int r = 1; r < FNumRounds; ++r) InvMixColumn(FInvRoundKeys[r], 4);

  QVsecure::Fill(buffer, 0xFF, sizeof buffer);
  QVsecure::Fill(tk, 0xFF, sizeof tk);
}

void TQV_rijndael::WipeKey() noexcept {
  QVsecure::Fill(FRoundKeys, 0xFF, sizeof FRoundKeys);
  QVsecure::Fill(FInvRoundKeys, 0xFF, sizeof FInvRoundKeys);
  FNumRounds = 0;
}

namespace {

void PortableEncrypt(const TQV_rijndael::Schedule& rk, int nr, const void* InBlock,
                     void* OutBlock) noexcept {
  const auto in = static_cast<const std::uint8_t*>(InBlock);
  std::uint32_t a0 = Load(in), a1 = Load(in + 4), a2 = Load(in + 8), a3 = Load(in + 12);
  for (int r = 0; r < nr - 1; ++r) {
    const std::uint32_t t0 = a0 ^ rk[r][0], t1 = a1 ^ rk[r][1], t2 = a2 ^ rk[r][2],
                        t3 = a3 ^ rk[r][3];
    a0 = T1[B0(t0)] ^ T2[B1(t1)] ^ T3[B2(t2)] ^ T4[B3(t3)];
    a1 = T1[B0(t1)] ^ T2[B1(t2)] ^ T3[B2(t3)] ^ T4[B3(t0)];
    a2 = T1[B0(t2)] ^ T2[B1(t3)] ^ T3[B2(t0)] ^ T4[B3(t1)];
    a3 = T1[B0(t3)] ^ T2[B1(t0)] ^ T3[B2(t1)] ^ T4[B3(t2)];
  }
  const auto* k = rk[nr - 1];
  const std::uint32_t t0 = a0 ^ k[0], t1 = a1 ^ k[1], t2 = a2 ^ k[2], t3 = a3 ^ k[3];
  const auto* f = rk[nr];
  const auto out = static_cast<std::uint8_t*>(OutBlock);
  Store(out, Word(S[B0(t0)], S[B1(t1)], S[B2(t2)], S[B3(t3)]) ^ f[0]);
  Store(out + 4, Word(S[B0(t1)], S[B1(t2)], S[B2(t3)], S[B3(t0)]) ^ f[1]);
  Store(out + 8, Word(S[B0(t2)], S[B1(t3)], S[B2(t0)], S[B3(t1)]) ^ f[2]);
  Store(out + 12, Word(S[B0(t3)], S[B1(t0)], S[B2(t1)], S[B3(t2)]) ^ f[3]);
}

void PortableDecrypt(const TQV_rijndael::Schedule& rk, int nr, const void* InBlock,
                     void* OutBlock) noexcept {
  const auto in = static_cast<const std::uint8_t*>(InBlock);
  std::uint32_t a0 = Load(in), a1 = Load(in + 4), a2 = Load(in + 8), a3 = Load(in + 12);
  for (int r = nr; r >= 2; --r) {
    const std::uint32_t t0 = a0 ^ rk[r][0], t1 = a1 ^ rk[r][1], t2 = a2 ^ rk[r][2],
                        t3 = a3 ^ rk[r][3];
    a0 = T5[B0(t0)] ^ T6[B1(t3)] ^ T7[B2(t2)] ^ T8[B3(t1)];
    a1 = T5[B0(t1)] ^ T6[B1(t0)] ^ T7[B2(t3)] ^ T8[B3(t2)];
    a2 = T5[B0(t2)] ^ T6[B1(t1)] ^ T7[B2(t0)] ^ T8[B3(t3)];
    a3 = T5[B0(t3)] ^ T6[B1(t2)] ^ T7[B2(t1)] ^ T8[B3(t0)];
  }
  const auto* k = rk[1];
  const std::uint32_t t0 = a0 ^ k[0], t1 = a1 ^ k[1], t2 = a2 ^ k[2], t3 = a3 ^ k[3];
  const auto* f = rk[0];
  const auto out = static_cast<std::uint8_t*>(OutBlock);
  Store(out, Word(Si[B0(t0)], Si[B1(t3)], Si[B2(t2)], Si[B3(t1)]) ^ f[0]);
  Store(out + 4, Word(Si[B0(t1)], Si[B1(t0)], Si[B2(t3)], Si[B3(t2)]) ^ f[1]);
  Store(out + 8, Word(Si[B0(t2)], Si[B1(t1)], Si[B2(t0)], Si[B3(t3)]) ^ f[2]);
  Store(out + 12, Word(Si[B0(t3)], Si[B1(t2)], Si[B2(t1)], Si[B3(t0)]) ^ f[3]);
}

#if QV_AES_INSTRUCTIONS
// The round keys are kept as little-endian column words, so the first 16
// bytes of a schedule row are the round key in the order the AES
// instructions take it; the inverse schedule is already the one of the
// equivalent inverse cipher that AESDEC expects.
#define QV_AES [[gnu::target("aes,sse2")]]

QV_AES inline __m128i RoundKey(const TQV_rijndael::Schedule& s, int r) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[r]));
}
QV_AES inline __m128i LoadBlock(const void* p) noexcept {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
QV_AES inline void StoreBlock(void* p, __m128i x) noexcept {
  _mm_storeu_si128(static_cast<__m128i*>(p), x);
}

// The round keys for one run; the copy is cleared when the run ends.
template <int Nr>
struct AesKeys {
  __m128i k[Nr + 1];
  QV_AES explicit AesKeys(const TQV_rijndael::Schedule& s) noexcept {
    for (int r = 0; r <= Nr; ++r) k[r] = RoundKey(s, r);
  }
  AesKeys(const AesKeys&) = delete;
  AesKeys& operator=(const AesKeys&) = delete;
  ~AesKeys() { QVsecure::Fill(k, 0, sizeof k); }
};

template <int Nr>
QV_AES inline __m128i Encrypt1(const AesKeys<Nr>& e, __m128i x) noexcept {
  x = _mm_xor_si128(x, e.k[0]);
  for (int r = 1; r < Nr; ++r) x = _mm_aesenc_si128(x, e.k[r]);
  return _mm_aesenclast_si128(x, e.k[Nr]);
}

template <int Nr>
QV_AES inline __m128i Decrypt1(const AesKeys<Nr>& d, __m128i x) noexcept {
  x = _mm_xor_si128(x, d.k[Nr]);
  for (int r = Nr - 1; r > 0; --r) x = _mm_aesdec_si128(x, d.k[r]);
  return _mm_aesdeclast_si128(x, d.k[0]);
}

template <int Nr>
QV_AES void AesEncryptBlock(const TQV_rijndael::Schedule& s, const void* In, void* Out) noexcept {
  const AesKeys<Nr> e(s);
  StoreBlock(Out, Encrypt1(e, LoadBlock(In)));
}

template <int Nr>
QV_AES void AesDecryptBlock(const TQV_rijndael::Schedule& s, const void* In, void* Out) noexcept {
  const AesKeys<Nr> d(s);
  StoreBlock(Out, Decrypt1(d, LoadBlock(In)));
}

// Encryption is a chain, so its speed is the latency from one block to the
// next. The last round key is combined beforehand with the next plaintext
// block and the first round key, so the last round of one block yields the
// whitened input of the next with no XOR between them.
template <int Nr>
QV_AES void AesEncryptCBC(const TQV_rijndael::Schedule& s, const std::uint8_t* In,
                          std::uint8_t* Out, std::size_t Count, std::uint8_t* Chain) noexcept {
  const AesKeys<Nr> e(s);
  __m128i x = _mm_xor_si128(_mm_xor_si128(LoadBlock(In), e.k[0]), LoadBlock(Chain));
  for (; Count > 1; --Count, In += 16, Out += 16) {
    for (int r = 1; r < Nr; ++r) x = _mm_aesenc_si128(x, e.k[r]);
    const __m128i next = _mm_xor_si128(LoadBlock(In + 16), e.k[0]);
    x = _mm_aesenclast_si128(x, _mm_xor_si128(e.k[Nr], next));
    StoreBlock(Out, _mm_xor_si128(x, next));
  }
  for (int r = 1; r < Nr; ++r) x = _mm_aesenc_si128(x, e.k[r]);
  x = _mm_aesenclast_si128(x, e.k[Nr]);
  StoreBlock(Out, x);
  StoreBlock(Chain, x);
}

// The same address, hidden from the optimiser: reads through it are not
// merged with the reads before, whose values would otherwise be held (and
// spilled) across the rounds.
inline const std::uint8_t* Again(const std::uint8_t* p) noexcept {
  __asm__("" : "+r"(p));
  return p;
}

// Below: the blocks of a run that no step takes.
template <int Nr>
QV_AES void DecryptCBCTail(const TQV_rijndael::Schedule& s, const std::uint8_t* In,
                           std::uint8_t* Out, std::size_t Count, __m128i Chain,
                           std::uint8_t* ChainOut) noexcept;

// Decryption has no chain between the block decryptions: eight blocks in
// flight keep the AES unit busy. The eight blocks take half of the sixteen
// registers and the round keys the rest; the ciphertext before each block is
// read again from In once the rounds are done rather than kept, which would
// spill registers to the stack on every step. Every read of a step comes
// before its first write, so In may be Out.
// The round keys are plain values here, not a cleared copy: the compiler
// keeps those that find no register in its own stack slots either way, and
// the copy's setup and clearing cost 1 % at 8 KiB a call. The block before
// is XORed after the last round, not into its key: that key would take one
// more register at the end of the step, and the blocks and the chain were
// spilled for it.
template <int Nr>
QV_AES void AesDecryptCBC(const TQV_rijndael::Schedule& s, const std::uint8_t* In,
                          std::uint8_t* Out, std::size_t Count, std::uint8_t* Chain) noexcept {
  constexpr int W = 8;
  __m128i k[Nr + 1];
  for (int r = 0; r <= Nr; ++r) k[r] = RoundKey(s, r);
  __m128i chain = LoadBlock(Chain);
  for (; Count >= W; Count -= W, In += 16 * W, Out += 16 * W) {
    __m128i x[W];
    for (int j = 0; j < W; ++j) x[j] = _mm_xor_si128(LoadBlock(In + 16 * j), k[Nr]);
    for (int r = Nr - 1; r > 0; --r)
      for (int j = 0; j < W; ++j) x[j] = _mm_aesdec_si128(x[j], k[r]);
    const std::uint8_t* in = Again(In);
    x[0] = _mm_xor_si128(_mm_aesdeclast_si128(x[0], k[0]), chain);
    for (int j = 1; j < W; ++j)
      x[j] = _mm_xor_si128(_mm_aesdeclast_si128(x[j], k[0]), LoadBlock(in + 16 * (j - 1)));
    chain = LoadBlock(in + 16 * (W - 1));
    for (int j = 0; j < W; ++j) StoreBlock(Out + 16 * j, x[j]);
  }
  DecryptCBCTail<Nr>(s, In, Out, Count, chain, Chain);
}

// VAES runs the AES round on every 128-bit lane of a wider register, so one
// instruction takes two or four blocks. Only CBC decryption has the
// independent blocks to fill them; the rest stays on AesNi. The functions
// carry their instruction sets themselves, so the library still builds for
// and runs on any x86-64, and they are called only where the processor and
// the system allow them.
#define QV_VAES256 [[gnu::target("aes,avx2,vaes")]]
#define QV_VAES512 [[gnu::target("aes,avx2,avx512f,vaes")]]

// The last blocks of a run, fewer than a step takes, one by one.
template <int Nr>
QV_AES void DecryptCBCTail(const TQV_rijndael::Schedule& s, const std::uint8_t* In,
                           std::uint8_t* Out, std::size_t Count, __m128i Chain,
                           std::uint8_t* ChainOut) noexcept {
  if (Count > 0) {
    const AesKeys<Nr> d(s);
    for (; Count > 0; --Count, In += 16, Out += 16) {
      const __m128i c = LoadBlock(In);
      StoreBlock(Out, _mm_xor_si128(Decrypt1(d, c), Chain));
      Chain = c;
    }
  }
  StoreBlock(ChainOut, Chain);
}

// Every round key in every lane; the copy is cleared when the run ends.
// The AVX-512 calls below take the zero-masking forms with every lane
// selected (the same instruction): GCC 12's headers give the plain forms an
// undefined source that -Wuninitialized reports in every caller.
template <int Nr>
struct Vaes256Keys {
  __m256i k[Nr + 1];
  QV_VAES256 explicit Vaes256Keys(const TQV_rijndael::Schedule& s) noexcept {
    for (int r = 0; r <= Nr; ++r) k[r] = _mm256_broadcastsi128_si256(RoundKey(s, r));
  }
  Vaes256Keys(const Vaes256Keys&) = delete;
  Vaes256Keys& operator=(const Vaes256Keys&) = delete;
  ~Vaes256Keys() { QVsecure::Fill(k, 0, sizeof k); }
};

template <int Nr>
struct Vaes512Keys {
  __m512i k[Nr + 1];
  QV_VAES512 explicit Vaes512Keys(const TQV_rijndael::Schedule& s) noexcept {
    for (int r = 0; r <= Nr; ++r) k[r] = _mm512_maskz_broadcast_i32x4(0xFFFF, RoundKey(s, r));
  }
  Vaes512Keys(const Vaes512Keys&) = delete;
  Vaes512Keys& operator=(const Vaes512Keys&) = delete;
  ~Vaes512Keys() { QVsecure::Fill(k, 0, sizeof k); }
};

// N registers of two blocks each. AVX2 has sixteen registers: as in
// AesDecryptCBC, the blocks before are read again from In after the rounds
// (the first of them beside the chaining block, the high lane of Chain) and
// go into the last round's key. Every read comes before the first write.
template <int Nr, int N>
QV_VAES256 inline void Vaes256Step(const Vaes256Keys<Nr>& d, const std::uint8_t* In,
                                   std::uint8_t* Out, __m256i& Chain) noexcept {
  __m256i x[N];
  for (int j = 0; j < N; ++j)
    x[j] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 32 * j)),
                            d.k[Nr]);
  for (int r = Nr - 1; r > 0; --r)
    for (int j = 0; j < N; ++j) x[j] = _mm256_aesdec_epi128(x[j], d.k[r]);
  In = Again(In);
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In));
  x[0] = _mm256_aesdeclast_epi128(
      x[0], _mm256_xor_si256(d.k[0], _mm256_permute2x128_si256(Chain, first, 0x21)));
  for (int j = 1; j < N; ++j)
    x[j] = _mm256_aesdeclast_epi128(
        x[j], _mm256_xor_si256(
                  d.k[0], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 32 * j - 16))));
  Chain = _mm256_broadcastsi128_si256(LoadBlock(In + 32 * N - 16));
  for (int j = 0; j < N; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32 * j), x[j]);
}

// Sixteen blocks per step: eight instructions in flight cover the latency
// of the AES unit.
template <int Nr>
QV_VAES256 void Vaes256DecryptCBC(const TQV_rijndael::Schedule& s, const std::uint8_t* In,
                                  std::uint8_t* Out, std::size_t Count,
                                  std::uint8_t* Chain) noexcept {
  constexpr int W = 8;
  const Vaes256Keys<Nr> d(s);
  __m256i chain = _mm256_broadcastsi128_si256(LoadBlock(Chain));
  for (; Count >= 2 * W; Count -= 2 * W, In += 32 * W, Out += 32 * W)
    Vaes256Step<Nr, W>(d, In, Out, chain);
  for (; Count >= 2; Count -= 2, In += 32, Out += 32) Vaes256Step<Nr, 1>(d, In, Out, chain);
  DecryptCBCTail<Nr>(s, In, Out, Count, _mm256_extracti128_si256(chain, 1), Chain);
}

// N registers of four blocks each. With AVX-512's thirty-two registers the
// ciphertext stays in them: each block's predecessor is the last lane of the
// register before (for the first, of Chain) and the first three of its own,
// and goes into the last round's key.
template <int Nr, int N>
QV_VAES512 inline void Vaes512Step(const Vaes512Keys<Nr>& d, const std::uint8_t* In,
                                   std::uint8_t* Out, __m512i& Chain) noexcept {
  __m512i c[N], x[N];
  for (int j = 0; j < N; ++j) {
    c[j] = _mm512_loadu_si512(In + 64 * j);
    x[j] = _mm512_xor_si512(c[j], d.k[Nr]);
  }
  for (int r = Nr - 1; r > 0; --r)
    for (int j = 0; j < N; ++j) x[j] = _mm512_aesdec_epi128(x[j], d.k[r]);
  x[0] = _mm512_aesdeclast_epi128(
      x[0], _mm512_xor_si512(d.k[0], _mm512_maskz_alignr_epi64(0xFF, c[0], Chain, 6)));
  for (int j = 1; j < N; ++j)
    x[j] = _mm512_aesdeclast_epi128(
        x[j], _mm512_xor_si512(d.k[0], _mm512_maskz_alignr_epi64(0xFF, c[j], c[j - 1], 6)));
  Chain = c[N - 1];
  for (int j = 0; j < N; ++j) _mm512_storeu_si512(Out + 64 * j, x[j]);
}

// Sixteen blocks per step, four instructions in flight.
template <int Nr>
QV_VAES512 void Vaes512DecryptCBC(const TQV_rijndael::Schedule& s, const std::uint8_t* In,
                                  std::uint8_t* Out, std::size_t Count,
                                  std::uint8_t* Chain) noexcept {
  constexpr int W = 4;
  const Vaes512Keys<Nr> d(s);
  __m512i chain = _mm512_maskz_broadcast_i32x4(0xFFFF, LoadBlock(Chain));
  for (; Count >= 4 * W; Count -= 4 * W, In += 64 * W, Out += 64 * W)
    Vaes512Step<Nr, W>(d, In, Out, chain);
  for (; Count >= 4; Count -= 4, In += 64, Out += 64) Vaes512Step<Nr, 1>(d, In, Out, chain);
  DecryptCBCTail<Nr>(s, In, Out, Count, _mm512_maskz_extracti32x4_epi32(0xF, chain, 3), Chain);
}

// Calls F<10>, F<12> or F<14> for the round count.
#define QV_BY_ROUNDS(nr, call) \
  switch (nr) {                \
    case 10:                   \
      call(10);                \
      break;                   \
    case 12:                   \
      call(12);                \
      break;                   \
    default:                   \
      call(14);                \
      break;                   \
  }
#endif

}  // namespace

bool TQV_rijndael::ProcessorHas(Engine E) noexcept {
#if QV_AES_INSTRUCTIONS
  const Processor::Features& has = Processor::Supported();
  switch (E) {
    case Engine::Portable:
      return true;
    case Engine::AesNi:
      return has.aesNi;
    case Engine::Vaes256:
      return has.vaes256;
    case Engine::Vaes512:
      return has.vaes512;
  }
  return false;
#else
  return E == Engine::Portable;
#endif
}

TQV_rijndael::Engine TQV_rijndael::BestEngine() noexcept {
  for (const Engine e : {Engine::Vaes512, Engine::Vaes256, Engine::AesNi})
    if (ProcessorHas(e)) return e;
  return Engine::Portable;
}

bool TQV_rijndael::UseEngine(Engine E) noexcept {
  if (!ProcessorHas(E)) return false;
  FEngine = E;
  return true;
}

bool TQV_rijndael::ProcessorHasAesInstructions() noexcept { return ProcessorHas(Engine::AesNi); }

void TQV_rijndael::UseAesInstructions(bool Use) noexcept {
  FEngine = Use ? BestEngine() : Engine::Portable;
}

void TQV_rijndael::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
#if QV_AES_INSTRUCTIONS
  if (FEngine != Engine::Portable) {
#define QV_CALL(n) AesEncryptBlock<n>(FRoundKeys, InBlock, OutBlock)
    QV_BY_ROUNDS(FNumRounds, QV_CALL)
#undef QV_CALL
    return;
  }
#endif
  PortableEncrypt(FRoundKeys, FNumRounds, InBlock, OutBlock);
}

void TQV_rijndael::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
#if QV_AES_INSTRUCTIONS
  if (FEngine != Engine::Portable) {
#define QV_CALL(n) AesDecryptBlock<n>(FInvRoundKeys, InBlock, OutBlock)
    QV_BY_ROUNDS(FNumRounds, QV_CALL)
#undef QV_CALL
    return;
  }
#endif
  PortableDecrypt(FInvRoundKeys, FNumRounds, InBlock, OutBlock);
}

std::size_t TQV_rijndael::EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                           std::size_t Count, std::uint8_t* Chain) const noexcept {
#if QV_AES_INSTRUCTIONS
  if (FEngine != Engine::Portable) {
#define QV_CALL(n) AesEncryptCBC<n>(FRoundKeys, In, Out, Count, Chain)
    QV_BY_ROUNDS(FNumRounds, QV_CALL)
#undef QV_CALL
    return Count;
  }
#endif
  (void)In, (void)Out, (void)Count, (void)Chain;
  return 0;
}

std::size_t TQV_rijndael::DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                           std::size_t Count, std::uint8_t* Chain) const noexcept {
#if QV_AES_INSTRUCTIONS
  switch (FEngine) {
    case Engine::Vaes512:
#define QV_CALL(n) Vaes512DecryptCBC<n>(FInvRoundKeys, In, Out, Count, Chain)
      QV_BY_ROUNDS(FNumRounds, QV_CALL)
#undef QV_CALL
      return Count;
    case Engine::Vaes256:
#define QV_CALL(n) Vaes256DecryptCBC<n>(FInvRoundKeys, In, Out, Count, Chain)
      QV_BY_ROUNDS(FNumRounds, QV_CALL)
#undef QV_CALL
      return Count;
    case Engine::AesNi:
#define QV_CALL(n) AesDecryptCBC<n>(FInvRoundKeys, In, Out, Count, Chain)
      QV_BY_ROUNDS(FNumRounds, QV_CALL)
#undef QV_CALL
      return Count;
    case Engine::Portable:
      break;
  }
#endif
  (void)In, (void)Out, (void)Count, (void)Chain;
  return 0;
}

}  // namespace QVcrypt
