#pragma once
// RC6-32/20/b (Rivest, Robshaw, Sidney, Yin, 1998): 128-bit block, 20 rounds,
// keys of 8 to 2048 bits.
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_rc6 final : public TQV_blockcipherT<TQV_rc6, 16> {
  using Base = TQV_blockcipherT<TQV_rc6, 16>;
  friend Base;

 public:
  TQV_rc6();
  ~TQV_rc6() override;

 private:
  static constexpr int Rounds = 20;

  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  std::uint32_t KeyData[2 * Rounds + 4];
};

// The modes are compiled once, in RC6.cpp, beside the block routines.
extern template class TQV_blockcipherT<TQV_rc6, 16>;

}  // namespace QVcrypt
