#pragma once
// RC5-32/12/b (Rivest, 1994): 64-bit block, 12 rounds, keys of 8 to 2048 bits.
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_rc5 final : public TQV_blockcipherT<TQV_rc5, 8> {
  using Base = TQV_blockcipherT<TQV_rc5, 8>;
  friend Base;

 public:
  TQV_rc5();
  ~TQV_rc5() override;

 private:
  static constexpr int Rounds = 12;

  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  std::uint32_t KeyData[2 * Rounds + 2];
};

// The modes are compiled once, in RC5.cpp, beside the block routines.
extern template class TQV_blockcipherT<TQV_rc5, 8>;

}  // namespace QVcrypt
