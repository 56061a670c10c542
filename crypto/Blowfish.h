#pragma once
// Blowfish (Schneier, 1993): 64-bit block, 16 rounds, keys of 8 to 448 bits.
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_blowfish final : public TQV_blockcipherT<TQV_blowfish, 8> {
  using Base = TQV_blockcipherT<TQV_blowfish, 8>;
  friend Base;

 public:
  TQV_blowfish();
  ~TQV_blowfish() override;

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  // The published cipher on a (left, right) pair, left half first.
  void EncryptWords(std::uint32_t& Left, std::uint32_t& Right) const noexcept;
  std::uint32_t F(std::uint32_t X) const noexcept;

  std::uint32_t SBox[4][256];
  std::uint32_t PBox[18];
};

// The modes are compiled once, in Blowfish.cpp, where the block routines can
// be inlined into them.
extern template class TQV_blockcipherT<TQV_blowfish, 8>;

}  // namespace QVcrypt
