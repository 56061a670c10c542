#include "crypto/Twofish.h"

namespace QVcrypt {
namespace {

using Bytes256 = std::array<std::uint8_t, 256>;

// q0 and q1 from their nibble tables in the Twofish paper.
constexpr Bytes256 MakeQ(const std::uint8_t (&t)[4][16]) {
  Bytes256 q{};
  auto ror4 = [](int v) { return ((v >> 1) | (v << 3)) & 15; };
  for (int x = 0; x < 256; ++x) {
    int a = x >> 4, b = x & 15;
    for (int stage = 0; stage < 2; ++stage) {
      const int a1 = a ^ b;
      const int b1 = (a ^ ror4(b) ^ (8 * a)) & 15;
      a = t[2 * stage][a1];
      b = t[2 * stage + 1][b1];
    }
    q[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(16 * b + a);
  }
  return q;
}

constexpr std::uint8_t Q0Nibbles[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr std::uint8_t Q1Nibbles[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

constexpr Bytes256 Q0 = MakeQ(Q0Nibbles);
constexpr Bytes256 Q1 = MakeQ(Q1Nibbles);
static_assert(Q0[0] == 0xA9 && Q0[255] == 0xE0 && Q1[0] == 0x75 && Q1[255] == 0x91);

constexpr std::uint32_t Word(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2,
                             std::uint32_t b3) {
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

using MdsTablesT = std::array<std::array<std::uint32_t, 256>, 4>;

// The MDS multiplication by 01, 5B and EF modulo x^8 + x^6 + x^5 + x^3 + 1,
// folded into the last q of each byte's path through h.
constexpr MdsTablesT FillMdsTables() {
  auto l1 = [](std::uint32_t x) { return (x >> 1) ^ ((x & 1) ? 0xB4u : 0u); };
  auto l2 = [](std::uint32_t x) {
    return (x >> 2) ^ ((x & 2) ? 0xB4u : 0u) ^ ((x & 1) ? 0x5Au : 0u);
  };
  auto mx = [&](std::uint32_t x) { return x ^ l2(x); };
  auto my = [&](std::uint32_t x) { return x ^ l1(x) ^ l2(x); };
  MdsTablesT m{};
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint32_t x0 = Q0[i], x1 = Q1[i];
    m[0][i] = Word(x1, mx(x1), my(x1), my(x1));
    m[1][i] = Word(my(x0), my(x0), mx(x0), x0);
    m[2][i] = Word(mx(x1), my(x1), x1, my(x1));
    m[3][i] = Word(mx(x0), x0, my(x0), mx(x0));
  }
  return m;
}

// Built by the compiler, so no object can be keyed before the tables exist.
constexpr MdsTablesT MdsTables = FillMdsTables();

constexpr std::uint8_t Byte(std::uint32_t w, int n) {
  return static_cast<std::uint8_t>(w >> (8 * n));
}

inline std::uint32_t Load(const std::uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }
inline void Store(std::uint8_t* p, std::uint32_t w) {
  for (int n = 0; n < 4; ++n) p[n] = Byte(w, n);
}

// The q permutations on byte n's path through h, stage by stage; the last
// q of the path sits in the MDS table.
constexpr const Bytes256* QPath[4][4] = {
    {&Q1, &Q1, &Q0, &Q0}, {&Q0, &Q1, &Q1, &Q0}, {&Q0, &Q0, &Q0, &Q1}, {&Q1, &Q0, &Q1, &Q1}};

// Byte n of h(X, L) up to the MDS table index: the stages for L[3] and L[2]
// run only for longer keys.
std::uint8_t HPath(int n, std::uint8_t y, const std::uint32_t* L, int k) {
  if (k == 4) y = (*QPath[n][0])[y] ^ Byte(L[3], n);
  if (k >= 3) y = (*QPath[n][1])[y] ^ Byte(L[2], n);
  y = (*QPath[n][2])[y] ^ Byte(L[1], n);
  return (*QPath[n][3])[y] ^ Byte(L[0], n);
}

std::uint32_t H(std::uint32_t X, const std::uint32_t* L, int k) {
  std::uint32_t r = 0;
  for (int n = 0; n < 4; ++n)
    r ^= MdsTables[static_cast<std::size_t>(n)][HPath(n, Byte(X, n), L, k)];
  return r;
}

// One column of the RS matrix, reduced modulo x^8 + x^6 + x^3 + x^2 + 1.
std::uint32_t RsStep(std::uint32_t r) {
  const std::uint32_t b = r >> 24;
  const std::uint32_t g2 = ((b << 1) ^ ((b & 0x80) ? 0x14Du : 0u)) & 0xFF;
  const std::uint32_t g3 = (b >> 1) ^ ((b & 1) ? 0xA6u : 0u) ^ g2;
  return (r << 8) ^ (g3 << 24) ^ (g2 << 16) ^ (g3 << 8) ^ b;
}

std::uint32_t Rs(std::uint32_t Even, std::uint32_t Odd) {
  std::uint32_t r = Odd;
  for (int i = 0; i < 4; ++i) r = RsStep(r);
  r ^= Even;
  for (int i = 0; i < 4; ++i) r = RsStep(r);
  return r;
}

// g over the key-dependent tables, laid out as SBox0/SBox1 interleaved and
// then SBox2/SBox3 interleaved. The bytes are taken as unsigned word-size
// indices so that each lookup is a single scaled load.
[[gnu::always_inline]] inline std::uint32_t GBytes(const std::uint32_t* s, std::size_t b0,
                                                   std::size_t b1, std::size_t b2, std::size_t b3) {
  return s[2 * b0] ^ s[2 * b1 + 1] ^ s[512 + 2 * b2] ^ s[513 + 2 * b3];
}

[[gnu::always_inline]] inline std::uint32_t G(const std::uint32_t* s, std::uint32_t x) {
  return GBytes(s, x & 0xFF, (x >> 8) & 0xFF, (x >> 16) & 0xFF, x >> 24);
}

// g of x rotated left by 8, with the rotation folded into the byte order.
[[gnu::always_inline]] inline std::uint32_t GRot8(const std::uint32_t* s, std::uint32_t x) {
  return GBytes(s, x >> 24, x & 0xFF, (x >> 8) & 0xFF, (x >> 16) & 0xFF);
}

}  // namespace

void TQV_twofish::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  std::uint8_t buffer[32] = {};
  std::memcpy(buffer, Key, static_cast<std::size_t>(Size / 8));
  FKeyLen = Size <= 128 ? 128 : Size <= 192 ? 192 : 256;
  const int k = FKeyLen / 64;

  std::uint32_t me[4], mo[4];
  for (int i = 0; i < k; ++i) {
    me[i] = Load(buffer + 8 * i);
    mo[i] = Load(buffer + 8 * i + 4);
    FSKey[static_cast<std::size_t>(k - 1 - i)] = Rs(me[i], mo[i]);
  }

  constexpr std::uint32_t rho = 0x01010101;
  for (std::uint32_t i = 0; i < 20; ++i) {
    const std::uint32_t a = H(2 * i * rho, me, k);
    const std::uint32_t b = RotateLeft32(H((2 * i + 1) * rho, mo, k), 8);
    FSubKeys[2 * i] = a + b;
    FSubKeys[2 * i + 1] = RotateLeft32(a + 2 * b, 9);
  }

  for (int n = 0; n < 4; ++n) {
    const std::size_t base = (n < 2 ? 0 : 512) + static_cast<std::size_t>(n & 1);
    for (int x = 0; x < 256; ++x)
      FSBox[base + 2 * static_cast<std::size_t>(x)] = MdsTables[static_cast<std::size_t>(n)][HPath(
          n, static_cast<std::uint8_t>(x), FSKey.data(), k)];
  }

  QVsecure::Fill(buffer, 0xFF, sizeof buffer);
  QVsecure::Fill(me, 0xFF, sizeof me);
  QVsecure::Fill(mo, 0xFF, sizeof mo);
}

void TQV_twofish::WipeKey() noexcept {
  QVsecure::Fill(FSBox.data(), 0xFF, sizeof FSBox);
  QVsecure::Fill(FSKey.data(), 0xFF, sizeof FSKey);
  QVsecure::Fill(FSubKeys.data(), 0xFF, sizeof FSubKeys);
}

namespace {

// The rounds on N blocks side by side: word j of block k in x[j][k], the
// input whitening already applied; the output whitening is left to the caller.
template <int N>
[[gnu::always_inline]] inline void EncryptRounds(const std::uint32_t* s, const std::uint32_t* key,
                                                 std::uint32_t (&x)[4][N]) noexcept {
  auto& [a, b, c, d] = x;
#pragma GCC unroll 8
  for (int r = 0; r < 16; r += 2) {
    for (int k = 0; k < N; ++k) {
      std::uint32_t t0 = G(s, a[k]), t1 = GRot8(s, b[k]);
      d[k] = std::rotl(d[k], 1);
      c[k] = std::rotr(c[k] ^ (t0 + t1 + key[2 * r + 8]), 1);
      d[k] ^= t0 + 2 * t1 + key[2 * r + 9];
    }
    for (int k = 0; k < N; ++k) {
      const std::uint32_t t0 = G(s, c[k]), t1 = GRot8(s, d[k]);
      b[k] = std::rotl(b[k], 1);
      a[k] = std::rotr(a[k] ^ (t0 + t1 + key[2 * r + 10]), 1);
      b[k] ^= t0 + 2 * t1 + key[2 * r + 11];
    }
  }
}

// The inverse rounds; x holds (c, d, a, b) after the output whitening.
template <int N>
[[gnu::always_inline]] inline void DecryptRounds(const std::uint32_t* s, const std::uint32_t* key,
                                                 std::uint32_t (&x)[4][N]) noexcept {
  auto& [c, d, a, b] = x;
#pragma GCC unroll 8
  for (int r = 14; r >= 0; r -= 2) {
    for (int k = 0; k < N; ++k) {
      const std::uint32_t t0 = G(s, c[k]), t1 = GRot8(s, d[k]);
      a[k] = std::rotl(a[k], 1) ^ (t0 + t1 + key[2 * r + 10]);
      b[k] = std::rotr(b[k] ^ (t0 + 2 * t1 + key[2 * r + 11]), 1);
    }
    for (int k = 0; k < N; ++k) {
      const std::uint32_t t0 = G(s, a[k]), t1 = GRot8(s, b[k]);
      c[k] = std::rotl(c[k], 1) ^ (t0 + t1 + key[2 * r + 8]);
      d[k] = std::rotr(d[k] ^ (t0 + 2 * t1 + key[2 * r + 9]), 1);
    }
  }
}

// N blocks from In to Out; the output is (a, b, c, d) = x[2], x[3], x[0], x[1].
template <int N>
[[gnu::always_inline]] inline void Decrypt(const std::uint32_t* s, const std::uint32_t* key,
                                           const std::uint8_t* In, std::uint32_t (&x)[4][N]) {
  for (int k = 0; k < N; ++k)
    for (int j = 0; j < 4; ++j) x[j][k] = Load(In + 16 * k + 4 * j) ^ key[4 + j];
  DecryptRounds<N>(s, key, x);
}

}  // namespace

void TQV_twofish::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  const auto in = static_cast<const std::uint8_t*>(InBlock);
  const std::uint32_t* key = FSubKeys.data();
  std::uint32_t x[4][1];
  for (int j = 0; j < 4; ++j) x[j][0] = Load(in + 4 * j) ^ key[j];
  EncryptRounds<1>(FSBox.data(), key, x);
  const auto out = static_cast<std::uint8_t*>(OutBlock);
  for (int j = 0; j < 4; ++j) Store(out + 4 * j, x[(j + 2) % 4][0] ^ key[4 + j]);
}

void TQV_twofish::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  const std::uint32_t* key = FSubKeys.data();
  std::uint32_t x[4][1];
  Decrypt<1>(FSBox.data(), key, static_cast<const std::uint8_t*>(InBlock), x);
  const auto out = static_cast<std::uint8_t*>(OutBlock);
  for (int j = 0; j < 4; ++j) Store(out + 4 * j, x[(j + 2) % 4][0] ^ key[j]);
}

std::size_t TQV_twofish::EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                          std::size_t Count, std::uint8_t* Chain) const noexcept {
  const std::uint32_t* s = FSBox.data();
  const std::uint32_t* key = FSubKeys.data();
  std::uint32_t chain[4];
  for (int j = 0; j < 4; ++j) chain[j] = Load(Chain + 4 * j);
  for (std::size_t i = 0; i < Count; ++i, In += 16, Out += 16) {
    std::uint32_t x[4][1];
    for (int j = 0; j < 4; ++j) x[j][0] = Load(In + 4 * j) ^ chain[j] ^ key[j];
    EncryptRounds<1>(s, key, x);
    for (int j = 0; j < 4; ++j) {
      chain[j] = x[(j + 2) % 4][0] ^ key[4 + j];
      Store(Out + 4 * j, chain[j]);
    }
  }
  for (int j = 0; j < 4; ++j) Store(Chain + 4 * j, chain[j]);
  return Count;
}

std::size_t TQV_twofish::DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                          std::size_t Count, std::uint8_t* Chain) const noexcept {
  constexpr int N = 3;
  const std::uint32_t* s = FSBox.data();
  const std::uint32_t* key = FSubKeys.data();
  std::uint32_t chain[4];
  for (int j = 0; j < 4; ++j) chain[j] = Load(Chain + 4 * j);
  const std::size_t done = Count - Count % N;
  for (std::size_t i = 0; i < done; i += N, In += 16 * N, Out += 16 * N) {
    std::uint32_t x[4][N], c[N][4];
    // Every ciphertext word of the step is read before Out, which may be In, is written.
    for (int k = 0; k < N; ++k)
      for (int j = 0; j < 4; ++j) c[k][j] = Load(In + 16 * k + 4 * j);
    Decrypt<N>(s, key, In, x);
    for (int k = 0; k < N; ++k)
      for (int j = 0; j < 4; ++j)
        Store(Out + 16 * k + 4 * j, x[(j + 2) % 4][k] ^ key[j] ^ (k == 0 ? chain[j] : c[k - 1][j]));
    for (int j = 0; j < 4; ++j) chain[j] = c[N - 1][j];
  }
  for (int j = 0; j < 4; ++j) Store(Chain + 4 * j, chain[j]);
  return done;
}

}  // namespace QVcrypt
