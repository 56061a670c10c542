#include "crypto/IDEA.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QVcrypt {

namespace {

inline std::uint16_t Neg(std::uint16_t x) noexcept { return static_cast<std::uint16_t>(0u - x); }

}  // namespace

namespace IDEA {

void Mul(std::uint16_t& x, std::uint16_t y) noexcept {
  x = static_cast<std::uint16_t>(MulWord(x, y));
}

std::uint16_t MulInv(std::uint16_t x) noexcept {
  if (x <= 1) return x;
  // Extended Euclid on 65537 and x, keeping only x's coefficient.
  std::int32_t a = 65537, b = x, u0 = 0, u1 = 1;
  while (b != 0) {
    const std::int32_t q = a / b;
    const std::int32_t r = a - q * b;
    a = b;
    b = r;
    const std::int32_t u = u0 - q * u1;
    u0 = u1;
    u1 = u;
  }
  if (u0 < 0) u0 += 65537;
  return static_cast<std::uint16_t>(u0);
}

#if defined(__SSE2__)
namespace {

// Mul on eight words at once. For x, y both nonzero the product p is nonzero
// and x * y mod 65537 = lo - hi (+1 when lo < hi), lo and hi the halves of
// p; a zero operand stands for 65536, and then the result is 1 - x - y.
inline __m128i Mul8(__m128i x, __m128i y) noexcept {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  const __m128i lo = _mm_mullo_epi16(x, y), hi = _mm_mulhi_epu16(x, y);
  // All ones where lo >= hi, so adding it cancels the +1 there.
  const __m128i noBorrow = _mm_cmpeq_epi16(_mm_subs_epu16(hi, lo), zero);
  const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(lo, hi), one), noBorrow);
  const __m128i zeroOperand = _mm_or_si128(_mm_cmpeq_epi16(x, zero), _mm_cmpeq_epi16(y, zero));
  const __m128i z = _mm_sub_epi16(_mm_sub_epi16(one, x), y);
  return _mm_or_si128(_mm_and_si128(zeroOperand, z), _mm_andnot_si128(zeroOperand, t));
}

inline __m128i Swap16(__m128i v) noexcept {
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

}  // namespace

void Crypt8(const std::uint16_t* K, const std::uint8_t* In, std::uint8_t* Out) noexcept {
  // Eight blocks of four big-endian words each, turned into four vectors
  // holding word j of every block.
  const auto in = reinterpret_cast<const __m128i*>(In);
  const __m128i a = Swap16(_mm_loadu_si128(in)), b = Swap16(_mm_loadu_si128(in + 1)),
                c = Swap16(_mm_loadu_si128(in + 2)), d = Swap16(_mm_loadu_si128(in + 3));
  const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
  const __m128i cd0 = _mm_unpacklo_epi16(c, d), cd1 = _mm_unpackhi_epi16(c, d);
  const __m128i ab01 = _mm_unpacklo_epi16(ab0, ab1), ab23 = _mm_unpackhi_epi16(ab0, ab1);
  const __m128i cd01 = _mm_unpacklo_epi16(cd0, cd1), cd23 = _mm_unpackhi_epi16(cd0, cd1);
  __m128i x1 = _mm_unpacklo_epi64(ab01, cd01), x2 = _mm_unpackhi_epi64(ab01, cd01);
  __m128i x3 = _mm_unpacklo_epi64(ab23, cd23), x4 = _mm_unpackhi_epi64(ab23, cd23);
  auto key = [](std::uint16_t k) { return _mm_set1_epi16(static_cast<short>(k)); };
  for (int r = 0; r < 8; ++r, K += 6) {
    x1 = Mul8(x1, key(K[0]));
    x2 = _mm_add_epi16(x2, key(K[1]));
    x3 = _mm_add_epi16(x3, key(K[2]));
    x4 = Mul8(x4, key(K[3]));
    __m128i t0 = Mul8(_mm_xor_si128(x1, x3), key(K[4]));
    const __m128i t1 = Mul8(_mm_add_epi16(_mm_xor_si128(x2, x4), t0), key(K[5]));
    t0 = _mm_add_epi16(t0, t1);
    x1 = _mm_xor_si128(x1, t1);
    x4 = _mm_xor_si128(x4, t0);
    const __m128i m = _mm_xor_si128(x2, t0);
    x2 = _mm_xor_si128(x3, t1);
    x3 = m;
  }
  const __m128i y1 = Mul8(x1, key(K[0])), y2 = _mm_add_epi16(x3, key(K[1])),
                y3 = _mm_add_epi16(x2, key(K[2])), y4 = Mul8(x4, key(K[3]));
  // Back to whole blocks.
  const __m128i p0 = _mm_unpacklo_epi16(y1, y2), p1 = _mm_unpackhi_epi16(y1, y2);
  const __m128i q0 = _mm_unpacklo_epi16(y3, y4), q1 = _mm_unpackhi_epi16(y3, y4);
  const auto out = reinterpret_cast<__m128i*>(Out);
  _mm_storeu_si128(out, Swap16(_mm_unpacklo_epi32(p0, q0)));
  _mm_storeu_si128(out + 1, Swap16(_mm_unpackhi_epi32(p0, q0)));
  _mm_storeu_si128(out + 2, Swap16(_mm_unpacklo_epi32(p1, q1)));
  _mm_storeu_si128(out + 3, Swap16(_mm_unpackhi_epi32(p1, q1)));
}
#else
void Crypt8(const std::uint16_t* K, const std::uint8_t* In, std::uint8_t* Out) noexcept {
  for (int k = 0; k < 8; ++k) Crypt(K, In + 8 * k, Out + 8 * k);
}
#endif

void InvertKey(const std::uint16_t* EK, std::uint16_t* DK) noexcept {
  std::uint16_t t[52];
  t[0] = MulInv(EK[48]);
  t[1] = Neg(EK[49]);
  t[2] = Neg(EK[50]);
  t[3] = MulInv(EK[51]);
  t[4] = EK[46];
  t[5] = EK[47];
  for (int r = 1; r <= 7; ++r) {
    const int b = 48 - 6 * r;
    t[6 * r] = MulInv(EK[b]);
    t[6 * r + 1] = Neg(EK[b + 2]);  // the additive keys swap in the inner rounds
    t[6 * r + 2] = Neg(EK[b + 1]);
    t[6 * r + 3] = MulInv(EK[b + 3]);
    t[6 * r + 4] = EK[b - 2];
    t[6 * r + 5] = EK[b - 1];
  }
  t[48] = MulInv(EK[0]);
  t[49] = Neg(EK[1]);
  t[50] = Neg(EK[2]);
  t[51] = MulInv(EK[3]);
  std::memcpy(DK, t, sizeof t);
  QVsecure::Fill(t, 0, sizeof t);
}

}  // namespace IDEA

TQV_idea::TQV_idea() : Base("IDEA", 12, 64, 128) { Wipe(); }

TQV_idea::~TQV_idea() { Destroy(); }

void TQV_idea::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, Key, static_cast<std::size_t>(Size / 8));
  for (int i = 0; i < 8; ++i)
    FEK[i] = static_cast<std::uint16_t>((buffer[2 * i] << 8) | buffer[2 * i + 1]);
  // Each group of eight is the 128-bit key of the group before rotated left by 25.
  for (int k = 8; k < 52; ++k) {
    const int base = k - k % 8 - 8, i = k % 8;
    FEK[k] =
        static_cast<std::uint16_t>((FEK[base + (i + 1) % 8] << 9) | (FEK[base + (i + 2) % 8] >> 7));
  }
  IDEA::InvertKey(FEK, FDK);
  QVsecure::Fill(buffer, 0xFF, sizeof buffer);
}

void TQV_idea::WipeKey() noexcept {
  QVsecure::Fill(FEK, 0xFF, sizeof FEK);
  QVsecure::Fill(FDK, 0xFF, sizeof FDK);
}

}  // namespace QVcrypt

template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_idea, 8>;
