#pragma once
// Twofish: 128-bit block, 16 rounds, keys of 8 to 256 bits zero-extended to
// 128, 192 or 256 bits.
#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_twofish final : public TQV_blockcipherT<TQV_twofish, 16> {
  using Base = TQV_blockcipherT<TQV_twofish, 16>;
  friend Base;

 public:
  TQV_twofish() : Base("Twofish", 6, 128, 256) { Wipe(); }
  ~TQV_twofish() override { Destroy(); }

  // 128, 192 or 256 after the first Init, 0 before; Wipe keeps it.
  std::int32_t KeyLen() const noexcept { return FKeyLen; }

  // K0-K3 input whitening, K4-K7 output whitening, K8-K39 round keys.
  const std::array<std::uint32_t, 40>& SubKeys() const noexcept { return FSubKeys; }
  // The S-box key list handed to h, KeyLen/64 words used.
  const std::array<std::uint32_t, 4>& SKey() const noexcept { return FSKey; }
  // The key-dependent g tables: SBox0/SBox1 interleaved in the first half,
  // SBox2/SBox3 in the second.
  const std::array<std::uint32_t, 1024>& SBox() const noexcept { return FSBox; }

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  // CBC runs with the chain held in registers (all Count blocks), and
  // blocks deciphered three at a time (four run out of registers).
  std::size_t EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count,
                               std::uint8_t* Chain) const noexcept;
  std::size_t DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count,
                               std::uint8_t* Chain) const noexcept;

  std::int32_t FKeyLen = 0;
  std::array<std::uint32_t, 40> FSubKeys;
  std::array<std::uint32_t, 4> FSKey;
  std::array<std::uint32_t, 1024> FSBox;
};

}  // namespace QVcrypt
