#pragma once
// IDEA: 64-bit block, 8 rounds and an output transformation, keys of 8 to
// 128 bits (shorter keys are the same bytes followed by zeros).
#include <cstdint>
#include <span>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

namespace IDEA {
// x := x * y modulo 65537, the word 0 standing for 65536.
void Mul(std::uint16_t& x, std::uint16_t y) noexcept;
// The inverse under Mul; 0 and 1 are their own inverses.
std::uint16_t MulInv(std::uint16_t x) noexcept;
// The decryption subkeys for the encryption subkeys EK.
void InvertKey(const std::uint16_t* EK, std::uint16_t* DK) noexcept;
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
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  std::uint16_t FEK[52];
  std::uint16_t FDK[52];
};

}  // namespace QVcrypt

// The modes are compiled once, in IDEA.cpp, with the block routines inlined.
extern template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_idea, 8>;
