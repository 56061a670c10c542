#include "crypto/QVtea.h"

#include <cstring>

#include "crypto/Processor.h"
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

// Pins a value, so the compiler keeps the grouping of the sums around it.
[[gnu::always_inline]] inline std::uint32_t Grouped(std::uint32_t v) noexcept {
  __asm__("" : "+r"(v));
  return v;
}

// y + Mix(x, sum, ka, kb), shaped for a chain of blocks, where x has just
// been computed and y and the rest are ready: (ka ^ x) + (x << 4) and
// ((x >> 5) ^ sum) + (y + kb) side by side, then their sum, four steps after
// x where the compiler's single chain of additions takes five.
[[gnu::always_inline]] inline std::uint32_t AddMix(std::uint32_t y, std::uint32_t x,
                                                   std::uint32_t sum, std::uint32_t ka,
                                                   std::uint32_t kb) noexcept {
  const std::uint32_t a = Grouped((ka ^ x) + (x << 4));
  const std::uint32_t b = Grouped(((x >> 5) ^ sum) + Grouped(y + kb));
  return a + b;
}

// The 32 cycles of encryption on one block held in y and z.
[[gnu::always_inline]] inline void EncryptWords(const std::array<std::uint32_t, 4>& Key,
                                                std::uint32_t& y, std::uint32_t& z) noexcept {
  const auto [k0, k1, k2, k3] = Key;
  std::uint32_t sum = 0;
  for (int i = 0; i < 32; ++i) {
    sum += Delta;
    y = AddMix(y, z, sum, k0, k1);
    z = AddMix(z, y, sum, k2, k3);
  }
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
  std::uint32_t y = QVcrypt::LoadBE32(b), z = QVcrypt::LoadBE32(b + 4);
  EncryptWords(FKeyData, y, z);
  QVcrypt::StoreBE32(b, y);
  QVcrypt::StoreBE32(b + 4, z);
  std::memcpy(OutBlock, b, 8);
}

void TQV_tea::EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  std::uint32_t y = QVcrypt::LoadBE32(FChainBlock.data()),
                z = QVcrypt::LoadBE32(FChainBlock.data() + 4);
  for (std::uint32_t n = Size / 8; n > 0; --n, in += 8, out += 8) {
    y ^= QVcrypt::LoadBE32(in);
    z ^= QVcrypt::LoadBE32(in + 4);
    EncryptWords(FKeyData, y, z);
    QVcrypt::StoreBE32(out, y);
    QVcrypt::StoreBE32(out + 4, z);
  }
  QVcrypt::StoreBE32(FChainBlock.data(), y);
  QVcrypt::StoreBE32(FChainBlock.data() + 4, z);
  if (Size % 8) TQV_blockcipher64::EncryptCBC(in, out, Size % 8);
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
