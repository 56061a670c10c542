/*
 * Holds the 64-word RC2 key table and private block routines that the friend base template can
 * reach. Encryption loads the block as four 16-bit words, runs 16 mix rounds with a mash after the
 * fifth and the eleventh, and stores the words back. Decryption runs the inverse steps in reverse
 * order. DecryptBlocks<N> gives the same result as N calls of DecryptBlock on consecutive 8-byte
 * blocks.
 */
#pragma once
// RC2 whose key expansion always takes the effective key length of 1024 bits.
// The block routines live here so that the mode loops inline them.
#include <cstdint>

#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

namespace QVcrypt {

// extern template keeps each file that includes this header from instantiating the base for
// TQV_rc2; one translation unit has to instantiate it explicitly.
class TQV_rc2;
extern template class TQV_blockcipherT<TQV_rc2, 8>;

class TQV_rc2 final : public TQV_blockcipherT<TQV_rc2, 8> {
  using Base = TQV_blockcipherT<TQV_rc2, 8>;
  // Lets the base template call the private key and block routines.
  friend Base;

 public:
  TQV_rc2();
  ~TQV_rc2() override;

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  static void LoadWords(const void* Block, std::uint16_t& r0, std::uint16_t& r1, std::uint16_t& r2,
                        std::uint16_t& r3) noexcept;
  static void StoreWords(void* Block, std::uint16_t r0, std::uint16_t r1, std::uint16_t r2,
                         std::uint16_t r3) noexcept;

  // N blocks with their rounds interleaved, for CBC decryption.
  template <int N>
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept;
  static constexpr int DecryptLanes = 2;

  // Mix round i reads K[4i] to K[4i+3], so rounds 0 to 15 use the 64 entries in order. A mash
  // reads K[w & 63], which can be any entry: a word of 0x1234 picks K[52].
  std::uint16_t KeyData[64];
};

// The block as four little-endian 16-bit words.
inline void TQV_rc2::LoadWords(const void* Block, std::uint16_t& r0, std::uint16_t& r1,
                               std::uint16_t& r2, std::uint16_t& r3) noexcept {
  auto p = static_cast<const std::uint8_t*>(Block);
  r0 = LoadLE16(p);
  r1 = LoadLE16(p + 2);
  r2 = LoadLE16(p + 4);
  r3 = LoadLE16(p + 6);
}

inline void TQV_rc2::StoreWords(void* Block, std::uint16_t r0, std::uint16_t r1, std::uint16_t r2,
                                std::uint16_t r3) noexcept {
  auto p = static_cast<std::uint8_t*>(Block);
  StoreLE16(p, r0);
  StoreLE16(p + 2, r1);
  StoreLE16(p + 4, r2);
  StoreLE16(p + 6, r3);
}

[[gnu::always_inline]] inline void TQV_rc2::EncryptBlock(const void* InBlock,
                                                         void* OutBlock) const noexcept {
  std::uint16_t r0, r1, r2, r3;
  LoadWords(InBlock, r0, r1, r2, r3);
  const std::uint16_t* K = KeyData;
  // Each word adds a key word and a bitwise choice between two words selected by a third, then
  // rotates. Each line reads words already updated in this round, so the order r0, r1, r2, r3 is
  // fixed.
  auto mix = [&](int i) {
    r0 = RotateLeft16(static_cast<std::uint16_t>(r0 + K[4 * i] + (r3 & r2) + (~r3 & r1)), 1);
    r1 = RotateLeft16(static_cast<std::uint16_t>(r1 + K[4 * i + 1] + (r0 & r3) + (~r0 & r2)), 2);
    r2 = RotateLeft16(static_cast<std::uint16_t>(r2 + K[4 * i + 2] + (r1 & r0) + (~r1 & r3)), 3);
    r3 = RotateLeft16(static_cast<std::uint16_t>(r3 + K[4 * i + 3] + (r2 & r1) + (~r2 & r0)), 5);
  };
  // Adds the key word picked by the low six bits of the word updated just before; r0 reads r3 as
  // the last mix left it.
  auto mash = [&] {
    r0 = static_cast<std::uint16_t>(r0 + K[r3 & 63]);
    r1 = static_cast<std::uint16_t>(r1 + K[r0 & 63]);
    r2 = static_cast<std::uint16_t>(r2 + K[r1 & 63]);
    r3 = static_cast<std::uint16_t>(r3 + K[r2 & 63]);
  };
  // 5 + 6 + 5 = 16 mix rounds, with a mash after rounds 4 and 10.
  for (int i = 0; i < 5; ++i) mix(i);
  mash();
  for (int i = 5; i < 11; ++i) mix(i);
  mash();
  for (int i = 11; i < 16; ++i) mix(i);
  StoreWords(OutBlock, r0, r1, r2, r3);
}

[[gnu::always_inline]] inline void TQV_rc2::DecryptBlock(const void* InBlock,
                                                         void* OutBlock) const noexcept {
  std::uint16_t r0, r1, r2, r3;
  LoadWords(InBlock, r0, r1, r2, r3);
  const std::uint16_t* K = KeyData;
  // Rotate back first, then subtract: the reverse of the mix's add-then-rotate.
  auto unmix = [&](int i) {
    // r3 goes first because it was updated last, from r2, r1 and r0 as they still stand. Each
    // later line then needs the word restored just before it.
    r3 = static_cast<std::uint16_t>(RotateRight16(r3, 5) - K[4 * i + 3] - (r2 & r1) - (~r2 & r0));
    r2 = static_cast<std::uint16_t>(RotateRight16(r2, 3) - K[4 * i + 2] - (r1 & r0) - (~r1 & r3));
    r1 = static_cast<std::uint16_t>(RotateRight16(r1, 2) - K[4 * i + 1] - (r0 & r3) - (~r0 & r2));
    r0 = static_cast<std::uint16_t>(RotateRight16(r0, 1) - K[4 * i] - (r3 & r2) - (~r3 & r1));
  };
  auto unmash = [&] {
    // r3 was mashed last, with the final r2, so it is undone first; r0 reads r3 only after r3 is
    // restored.
    r3 = static_cast<std::uint16_t>(r3 - K[r2 & 63]);
    r2 = static_cast<std::uint16_t>(r2 - K[r1 & 63]);
    r1 = static_cast<std::uint16_t>(r1 - K[r0 & 63]);
    r0 = static_cast<std::uint16_t>(r0 - K[r3 & 63]);
  };
  // Rounds 15 to 11, an unmash, rounds 10 to 5, an unmash, then rounds 4 to 0: the encryption
  // order reversed.
  for (int i = 15; i >= 11; --i) unmix(i);
  unmash();
  for (int i = 10; i >= 5; --i) unmix(i);
  unmash();
  for (int i = 4; i >= 0; --i) unmix(i);
  StoreWords(OutBlock, r0, r1, r2, r3);
}

template <int N>
[[gnu::always_inline]] inline void TQV_rc2::DecryptBlocks(const std::uint8_t* In,
                                                          std::uint8_t* Out) const noexcept {
  // Each block gets its own four words. Every step runs over all N blocks before the next step, so
  // the blocks' independent arithmetic can overlap.
  std::uint16_t r0[N], r1[N], r2[N], r3[N];
  for (int k = 0; k < N; ++k) LoadWords(In + 8 * k, r0[k], r1[k], r2[k], r3[k]);
  const std::uint16_t* K = KeyData;
  auto unmix = [&](int i) {
    for (int k = 0; k < N; ++k) {
      r3[k] = static_cast<std::uint16_t>(RotateRight16(r3[k], 5) - K[4 * i + 3] - (r2[k] & r1[k]) -
                                         (~r2[k] & r0[k]));
      r2[k] = static_cast<std::uint16_t>(RotateRight16(r2[k], 3) - K[4 * i + 2] - (r1[k] & r0[k]) -
                                         (~r1[k] & r3[k]));
      r1[k] = static_cast<std::uint16_t>(RotateRight16(r1[k], 2) - K[4 * i + 1] - (r0[k] & r3[k]) -
                                         (~r0[k] & r2[k]));
      r0[k] = static_cast<std::uint16_t>(RotateRight16(r0[k], 1) - K[4 * i] - (r3[k] & r2[k]) -
                                         (~r3[k] & r1[k]));
    }
  };
  auto unmash = [&] {
    for (int k = 0; k < N; ++k) {
      r3[k] = static_cast<std::uint16_t>(r3[k] - K[r2[k] & 63]);
      r2[k] = static_cast<std::uint16_t>(r2[k] - K[r1[k] & 63]);
      r1[k] = static_cast<std::uint16_t>(r1[k] - K[r0[k] & 63]);
      r0[k] = static_cast<std::uint16_t>(r0[k] - K[r3[k] & 63]);
    }
  };
  for (int i = 15; i >= 11; --i) unmix(i);
  unmash();
  for (int i = 10; i >= 5; --i) unmix(i);
  unmash();
  for (int i = 4; i >= 0; --i) unmix(i);
  // Every block is loaded before any is stored, so In may equal Out.
  for (int k = 0; k < N; ++k) StoreWords(Out + 8 * k, r0[k], r1[k], r2[k], r3[k]);
}

}  // namespace QVcrypt
