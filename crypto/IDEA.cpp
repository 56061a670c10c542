#include "crypto/IDEA.h"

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
