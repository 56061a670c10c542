/*
 * Holds the RC5 key table and its inline block routines. Encryption adds S[0] and S[1] to the two
 * 32-bit halves, then runs 12 rounds of XOR, data-dependent rotation and key addition. Decryption
 * undoes the same steps in reverse.
 */
#pragma once
// RC5-32/12/b (Rivest, 1994): 64-bit block, 12 rounds, keys of 8 to 2048 bits.
#include <cstdint>

#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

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
  // Defined here so that the modes can inline them wherever they are compiled.
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  using CBCWord = std::uint64_t;  // the block is read as one word

  // S[0] and S[1] whiten the input, and round r uses S[2r] and S[2r+1]: 2 * 12 + 2 = 26 words.
  std::uint32_t KeyData[2 * Rounds + 2];
};

inline void TQV_rc5::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  const std::uint32_t* S = KeyData;
  // A is taken from bytes 0 to 3 of the little-endian word and B from bytes 4 to 7; the store puts
  // them back in the same places.
  const std::uint64_t block = LoadLE64(static_cast<const std::uint8_t*>(InBlock));
  std::uint32_t A = static_cast<std::uint32_t>(block) + S[0];
  std::uint32_t B = static_cast<std::uint32_t>(block >> 32) + S[1];
#pragma GCC unroll 12
  for (int r = 1; r <= Rounds; ++r) {
    A = RotateLeft32(A ^ B, B) + S[2 * r];
    B = RotateLeft32(B ^ A, A) + S[2 * r + 1];
  }
  StoreLE64(static_cast<std::uint8_t*>(OutBlock), (std::uint64_t{B} << 32) | A);
}

inline void TQV_rc5::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  const std::uint32_t* S = KeyData;
  const std::uint64_t block = LoadLE64(static_cast<const std::uint8_t*>(InBlock));
  std::uint32_t A = static_cast<std::uint32_t>(block);
  std::uint32_t B = static_cast<std::uint32_t>(block >> 32);
#pragma GCC unroll 12
  for (int r = Rounds; r >= 1; --r) {
    // Each line undoes its encryption step: subtract the key word, rotate right by the other half,
    // then XOR it out. B comes first because it was computed last, from the current A.
    B = RotateRight32(B - S[2 * r + 1], A) ^ A;
    A = RotateRight32(A - S[2 * r], B) ^ B;
  }
  A -= S[0];
  B -= S[1];
  StoreLE64(static_cast<std::uint8_t*>(OutBlock), (std::uint64_t{B} << 32) | A);
}

}  // namespace QVcrypt
