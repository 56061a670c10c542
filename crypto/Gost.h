#pragma once
// GOST 28147-89 with the S-boxes of the GOST R 34.11-94 test parameter set.
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_gost;
extern template class TQV_blockcipherT<TQV_gost, 8>;

class TQV_gost final : public TQV_blockcipherT<TQV_gost, 8> {
  using Base = TQV_blockcipherT<TQV_gost, 8>;
  friend Base;

 public:
  TQV_gost();
  ~TQV_gost() override;

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  std::uint32_t KeyData[8];
};

}  // namespace QVcrypt
