#pragma once
// Blowfish (Schneier, 1993): 64-bit block, 16 rounds, keys of 8 to 448 bits.
#include <cstddef>
#include <cstdint>

#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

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
  // Defined here so that the modes can inline them wherever they are compiled.
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  // N blocks with their rounds interleaved, for CBC decryption.
  template <int N>
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept;
  static constexpr int DecryptLanes = 4;
  // CBC with the chain held as the two halves the rounds work on, so that
  // only an XOR lies between one block's rounds and the next one's.
  std::size_t EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count,
                               std::uint8_t* Chain) const noexcept;
  using CBCWord = std::uint64_t;  // the block is read as one word
  // The published cipher on a (left, right) pair, left half first.
  void EncryptWords(std::uint32_t& Left, std::uint32_t& Right) const noexcept;
  std::uint32_t F(std::uint32_t X) const noexcept;

  std::uint32_t SBox[4][256];
  std::uint32_t PBox[18];
};

inline std::uint32_t TQV_blowfish::F(std::uint32_t X) const noexcept {
  return ((SBox[0][X >> 24] + SBox[1][(X >> 16) & 0xFF]) ^ SBox[2][(X >> 8) & 0xFF]) +
         SBox[3][X & 0xFF];
}

inline void TQV_blowfish::EncryptWords(std::uint32_t& Left, std::uint32_t& Right) const noexcept {
  std::uint32_t l = Left ^ PBox[0], r = Right;
#pragma GCC unroll 8
  for (int i = 1; i < 17; i += 2) {
    r ^= F(l) ^ PBox[i];
    l ^= F(r) ^ PBox[i + 1];
  }
  Left = r ^ PBox[17];
  Right = l;
}

inline void TQV_blowfish::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  const std::uint64_t block = LoadBE64(in);
  auto l = static_cast<std::uint32_t>(block >> 32), r = static_cast<std::uint32_t>(block);
  EncryptWords(l, r);
  StoreBE64(out, (std::uint64_t{l} << 32) | r);
}

inline std::size_t TQV_blowfish::EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                                  std::size_t Count,
                                                  std::uint8_t* Chain) const noexcept {
  const std::uint64_t chain = LoadBE64(Chain);
  auto l = static_cast<std::uint32_t>(chain >> 32), r = static_cast<std::uint32_t>(chain);
  for (std::size_t i = 0; i < Count; ++i, In += 8, Out += 8) {
    const std::uint64_t block = LoadBE64(In);
    l ^= static_cast<std::uint32_t>(block >> 32);
    r ^= static_cast<std::uint32_t>(block);
    EncryptWords(l, r);
    StoreBE64(Out, (std::uint64_t{l} << 32) | r);
  }
  StoreBE64(Chain, (std::uint64_t{l} << 32) | r);
  return Count;
}

template <int N>
[[gnu::always_inline]] inline void TQV_blowfish::DecryptBlocks(const std::uint8_t* In,
                                                               std::uint8_t* Out) const noexcept {
  std::uint32_t l[N], r[N];
  for (int k = 0; k < N; ++k) {
    const std::uint64_t block = LoadBE64(In + 8 * k);
    l[k] = static_cast<std::uint32_t>(block >> 32) ^ PBox[17];
    r[k] = static_cast<std::uint32_t>(block);
  }
#pragma GCC unroll 8
  for (int i = 16; i > 0; i -= 2) {
    for (int k = 0; k < N; ++k) r[k] ^= F(l[k]) ^ PBox[i];
    for (int k = 0; k < N; ++k) l[k] ^= F(r[k]) ^ PBox[i - 1];
  }
  for (int k = 0; k < N; ++k) StoreBE64(Out + 8 * k, (std::uint64_t{r[k] ^ PBox[0]} << 32) | l[k]);
}

inline void TQV_blowfish::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  DecryptBlocks<1>(static_cast<const std::uint8_t*>(InBlock), static_cast<std::uint8_t*>(OutBlock));
}

}  // namespace QVcrypt
