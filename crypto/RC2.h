#pragma once
// RC2 whose key expansion always takes the effective key length of 1024 bits.
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_rc2;
extern template class TQV_blockcipherT<TQV_rc2, 8>;

class TQV_rc2 final : public TQV_blockcipherT<TQV_rc2, 8> {
  using Base = TQV_blockcipherT<TQV_rc2, 8>;
  friend Base;

 public:
  TQV_rc2();
  ~TQV_rc2() override;

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  std::uint16_t KeyData[64];
};

}  // namespace QVcrypt
