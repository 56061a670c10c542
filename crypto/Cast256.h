#pragma once
// CAST-256 (RFC 2612): 128-bit block, 48 rounds, keys of 8 to 256 bits
// (shorter keys are the same bytes followed by zeros).
#include <cstdint>
#include <span>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_cast256 final : public TQV_blockcipherT<TQV_cast256, 16> {
  using Base = TQV_blockcipherT<TQV_cast256, 16>;
  friend Base;

 public:
  TQV_cast256();
  ~TQV_cast256() override;

  std::span<const std::uint32_t, 48> Kr() const noexcept { return FKr; }
  std::span<const std::uint32_t, 48> Km() const noexcept { return FKm; }

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  // Word 4i + j holds the subkey of quad-round i, step j.
  std::uint32_t FKr[48];
  std::uint32_t FKm[48];
};

}  // namespace QVcrypt

// The modes are compiled once, in Cast256.cpp, with the block routines inlined.
extern template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_cast256, 16>;
