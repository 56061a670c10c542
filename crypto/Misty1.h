#pragma once
// MISTY1 with its 32-bit halves read and written little-endian.
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_misty1;
extern template class TQV_blockcipherT<TQV_misty1, 8>;

class TQV_misty1 final : public TQV_blockcipherT<TQV_misty1, 8> {
  using Base = TQV_blockcipherT<TQV_misty1, 8>;
  friend Base;

 public:
  TQV_misty1();
  ~TQV_misty1() override;

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  static std::uint32_t FI(std::uint32_t Input, std::uint32_t Key) noexcept;
  std::uint32_t FO(std::uint32_t Input, unsigned k) const noexcept;
  std::uint32_t FL(std::uint32_t Input, unsigned k) const noexcept;
  std::uint32_t FLINV(std::uint32_t Input, unsigned k) const noexcept;

  // EK[0..31]: the key words, FI's subkeys and their 9/7-bit splits.
  std::uint32_t KeyData[32];
};

}  // namespace QVcrypt
