#include "crypto/QVtea.h"

#include <cstring>

#include "crypto/SecureFill.h"
#include "crypto/WordBytes.h"

namespace QVcrypt2 {

namespace {

constexpr std::uint32_t Delta = 0x9E3779B9;

// The half-round: each key word enters once, the shifted terms are added,
// and sum is XORed into the right-shifted term only.
inline std::uint32_t Mix(std::uint32_t x, std::uint32_t sum, std::uint32_t ka,
                         std::uint32_t kb) noexcept {
  return (ka ^ x) + (x << 4) + ((x >> 5) ^ sum) + kb;
}

}  // namespace

TQV_tea::~TQV_tea() { QVsecure::Fill(FKeyData.data(), 0, sizeof FKeyData); }

void TQV_tea::InitKey(const void* Key, std::uint32_t Size) {
  std::uint8_t buffer[16] = {};
  // A key under a byte reads nothing, and then Key need not point anywhere.
  if (Size >= 8) std::memcpy(buffer, Key, (Size > 128 ? 128 : Size) / 8);
  for (int i = 0; i < 4; ++i) FKeyData[i] = QVcrypt::LoadBE32(buffer + 4 * i);
  QVsecure::Fill(buffer, 0, sizeof buffer);
}

void TQV_tea::Wipe() noexcept {
  QVsecure::Fill(FKeyData.data(), 0, sizeof FKeyData);
  TQV_blockcipher64::Wipe();
}

void TQV_tea::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  std::uint8_t b[8];
  std::memcpy(b, InBlock, 8);
  std::uint32_t y = QVcrypt::LoadBE32(b), z = QVcrypt::LoadBE32(b + 4), sum = 0;
  const auto [k0, k1, k2, k3] = FKeyData;
  for (int i = 0; i < 32; ++i) {
    sum += Delta;
    y += Mix(z, sum, k0, k1);
    z += Mix(y, sum, k2, k3);
  }
  QVcrypt::StoreBE32(b, y);
  QVcrypt::StoreBE32(b + 4, z);
  std::memcpy(OutBlock, b, 8);
}

namespace {

// N blocks side by side, so their rounds overlap.
template <int N>
[[gnu::always_inline]] inline void DecryptLanes(const std::array<std::uint32_t, 4>& Key,
                                                const std::uint8_t* In,
                                                std::uint8_t* Out) noexcept {
  std::uint32_t y[N], z[N], sum = Delta * 32;
  for (int j = 0; j < N; ++j) {
    y[j] = QVcrypt::LoadBE32(In + 8 * j);
    z[j] = QVcrypt::LoadBE32(In + 8 * j + 4);
  }
  const auto [k0, k1, k2, k3] = Key;
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < N; ++j) z[j] -= Mix(y[j], sum, k2, k3);
    for (int j = 0; j < N; ++j) y[j] -= Mix(z[j], sum, k0, k1);
    sum -= Delta;
  }
  for (int j = 0; j < N; ++j) {
    QVcrypt::StoreBE32(Out + 8 * j, y[j]);
    QVcrypt::StoreBE32(Out + 8 * j + 4, z[j]);
  }
}

}  // namespace

void TQV_tea::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  std::uint8_t b[8];
  std::memcpy(b, InBlock, 8);
  DecryptLanes<1>(FKeyData, b, b);
  std::memcpy(OutBlock, b, 8);
}

void TQV_tea::DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count) {
  for (; Count >= 4; Count -= 4, In += 32, Out += 32) DecryptLanes<4>(FKeyData, In, Out);
  for (; Count > 0; --Count, In += 8, Out += 8) DecryptLanes<1>(FKeyData, In, Out);
}

bool TQV_tea::KnownAnswerTest() {
  // No published answers exist for this variant: the test asks that the
  // block changes and comes back.
  static constexpr std::uint8_t Key[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  static constexpr std::uint8_t Plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  TQV_tea c;
  std::uint8_t t[8];
  c.Init(Key, 128, nullptr);
  c.EncryptECB(Plain, t);
  bool ok = std::memcmp(t, Plain, 8) != 0;
  c.DecryptECB(t, t);
  ok = ok && std::memcmp(t, Plain, 8) == 0;
  c.Wipe();
  return ok;
}

}  // namespace QVcrypt2
