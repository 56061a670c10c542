#pragma once
// IDEA: 64-bit block, 8 rounds and an output transformation, keys of 8 to
// 128 bits (shorter keys are the same bytes followed by zeros).
#include <cstdint>
#include <span>

#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

namespace QVcrypt {

namespace IDEA {
// x := x * y modulo 65537, the word 0 standing for 65536.
void Mul(std::uint16_t& x, std::uint16_t y) noexcept;
// The inverse under Mul; 0 and 1 are their own inverses.
std::uint16_t MulInv(std::uint16_t x) noexcept;
// The decryption subkeys for the encryption subkeys EK.
void InvertKey(const std::uint16_t* EK, std::uint16_t* DK) noexcept;

// Mul on words held in 32 bits. The product is formed unsigned: two 16-bit
// words promoted to int would overflow for large operands.
[[gnu::always_inline]] inline std::uint32_t MulWord(std::uint32_t x, std::uint32_t y) noexcept {
  const std::uint32_t p = x * y;
  if (p == 0) return (1 - x - y) & 0xFFFF;
  const std::uint32_t lo = p & 0xFFFF, hi = p >> 16;
  return (lo - hi + (lo < hi ? 1 : 0)) & 0xFFFF;
}

// The whole cipher over one schedule (EK encrypts, DK decrypts).
[[gnu::always_inline]] inline void Crypt(const std::uint16_t* K, const void* InBlock,
                                         void* OutBlock) noexcept {
  const auto in = static_cast<const std::uint8_t*>(InBlock);
  std::uint32_t x1 = (std::uint32_t{in[0]} << 8) | in[1];
  std::uint32_t x2 = (std::uint32_t{in[2]} << 8) | in[3];
  std::uint32_t x3 = (std::uint32_t{in[4]} << 8) | in[5];
  std::uint32_t x4 = (std::uint32_t{in[6]} << 8) | in[7];
  for (int r = 0; r < 8; ++r, K += 6) {
    x1 = MulWord(x1, K[0]);
    x2 = (x2 + K[1]) & 0xFFFF;
    x3 = (x3 + K[2]) & 0xFFFF;
    x4 = MulWord(x4, K[3]);
    std::uint32_t t0 = MulWord(x1 ^ x3, K[4]);
    const std::uint32_t t1 = MulWord(((x2 ^ x4) + t0) & 0xFFFF, K[5]);
    t0 = (t0 + t1) & 0xFFFF;
    x1 ^= t1;
    x4 ^= t0;
    const std::uint32_t a = x2 ^ t0;
    x2 = x3 ^ t1;
    x3 = a;
  }
  // The crossed x3, x2 undoes the last round's exchange.
  const std::uint64_t y = (std::uint64_t{MulWord(x1, K[0])} << 48) |
                          (std::uint64_t{(x3 + K[1]) & 0xFFFF} << 32) |
                          (std::uint64_t{(x2 + K[2]) & 0xFFFF} << 16) | MulWord(x4, K[3]);
  // One store of the whole block, which the modes' following copy can read
  // back without a stall.
  StoreBE64(static_cast<std::uint8_t*>(OutBlock), y);
}

// Eight blocks at once over one schedule: eight lanes of 16-bit words on
// processors that have them, else one block after the other.
void Crypt8(const std::uint16_t* K, const std::uint8_t* In, std::uint8_t* Out) noexcept;

}  // namespace IDEA

class TQV_idea final : public TQV_blockcipherT<TQV_idea, 8> {
  using Base = TQV_blockcipherT<TQV_idea, 8>;
  friend Base;

 public:
  TQV_idea();
  ~TQV_idea() override;

  std::span<const std::uint16_t, 52> EK() const noexcept { return FEK; }
  std::span<const std::uint16_t, 52> DK() const noexcept { return FDK; }

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  [[gnu::always_inline]] void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
    IDEA::Crypt(FEK, InBlock, OutBlock);
  }
  [[gnu::always_inline]] void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
    IDEA::Crypt(FDK, InBlock, OutBlock);
  }

  // Eight blocks side by side, for CBC decryption.
  static constexpr int DecryptLanes = 8;
  using CBCWord = std::uint64_t;  // the block is read as one word
  template <int N>
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept {
    static_assert(N == 8);
    IDEA::Crypt8(FDK, In, Out);
  }

  std::uint16_t FEK[52];
  std::uint16_t FDK[52];
};

}  // namespace QVcrypt

// The modes are compiled once, in IDEA.cpp, with the block routines inlined.
extern template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_idea, 8>;
