#pragma once
// CAST-128 (RFC 2144): 64-bit block, keys of 8 to 128 bits, 12 rounds for
// keys up to 80 bits and 16 above.
#include <cstdint>
#include <span>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_cast128 final : public TQV_blockcipherT<TQV_cast128, 8> {
  using Base = TQV_blockcipherT<TQV_cast128, 8>;
  friend Base;

 public:
  TQV_cast128();
  ~TQV_cast128() override;

  // 12 or 16 after the first successful Init; Wipe keeps it. 0 before that.
  std::int32_t Rounds() const noexcept { return FRounds; }
  std::span<const std::uint32_t, 16> Km() const noexcept { return FKm; }
  std::span<const std::uint32_t, 16> Kr() const noexcept { return FKr; }

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  std::uint32_t FKm[16];
  std::uint32_t FKr[16];
  std::int32_t FRounds = 0;
};

}  // namespace QVcrypt

// The modes are compiled once, in Cast128.cpp, with the block routines inlined.
extern template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_cast128, 8>;
