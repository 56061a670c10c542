/*
 * Holds the RC6 key table and its inline block routines. A block is four little-endian 32-bit
 * words, A to D. Encryption whitens B and D, runs 20 rounds that mix A and C through t and u and
 * turn the four words, then whitens A and C. Decryption and the interleaved DecryptBlocks<N> undo
 * this in reverse.
 */
#pragma once
// RC6-32/20/b (Rivest, Robshaw, Sidney, Yin, 1998): 128-bit block, 20 rounds,
// keys of 8 to 2048 bits.
#include <cstdint>

#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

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
  // Defined here so that the modes can inline them wherever they are compiled.
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;

  // N blocks with their rounds interleaved, for CBC decryption.
  template <int N>
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept;
  static constexpr int DecryptLanes = 2;

  // S[0] and S[1] whiten B and D on input, round i uses S[2i] and S[2i+1], and S[42] and S[43]
  // whiten A and C at the end: 2 * 20 + 4 = 44 words.
  std::uint32_t KeyData[2 * Rounds + 4];
};

inline void TQV_rc6::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  const std::uint32_t* S = KeyData;
  std::uint32_t A = LoadLE32(in), B = LoadLE32(in + 4) + S[0];
  std::uint32_t C = LoadLE32(in + 8), D = LoadLE32(in + 12) + S[1];
#pragma GCC unroll 20
  for (int i = 1; i <= Rounds; ++i) {
    // B * (2B + 1) wraps mod 2^32. t and u each serve both as a rotation amount and as an XOR
    // mask.
    const std::uint32_t t = RotateLeft32(B * (2 * B + 1), 5);
    const std::uint32_t u = RotateLeft32(D * (2 * D + 1), 5);
    const std::uint32_t a = RotateLeft32(A ^ t, u) + S[2 * i];
    const std::uint32_t c = RotateLeft32(C ^ u, t) + S[2 * i + 1];
    // The turn: (A, B, C, D) becomes (B, mixed C, D, mixed A).
    A = B;
    B = c;
    C = D;
    D = a;
  }
  A += S[2 * Rounds + 2];
  C += S[2 * Rounds + 3];
  StoreLE32(out, A);
  StoreLE32(out + 4, B);
  StoreLE32(out + 8, C);
  StoreLE32(out + 12, D);
}

inline void TQV_rc6::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  const std::uint32_t* S = KeyData;
  std::uint32_t A = LoadLE32(in) - S[2 * Rounds + 2], B = LoadLE32(in + 4);
  std::uint32_t C = LoadLE32(in + 8) - S[2 * Rounds + 3], D = LoadLE32(in + 12);
#pragma GCC unroll 20
  for (int i = Rounds; i >= 1; --i) {
    // Undo the turn of the four words first, then the two mixes.
    const std::uint32_t a = D;
    D = C;
    C = B;
    B = A;
    A = a;
    // After the turn back, B and D again hold the words this round's t and u were computed from.
    const std::uint32_t u = RotateLeft32(D * (2 * D + 1), 5);
    const std::uint32_t t = RotateLeft32(B * (2 * B + 1), 5);
    C = RotateRight32(C - S[2 * i + 1], t) ^ u;
    A = RotateRight32(A - S[2 * i], u) ^ t;
  }
  B -= S[0];
  D -= S[1];
  StoreLE32(out, A);
  StoreLE32(out + 4, B);
  StoreLE32(out + 8, C);
  StoreLE32(out + 12, D);
}

template <int N>
[[gnu::always_inline]] inline void TQV_rc6::DecryptBlocks(const std::uint8_t* In,
                                                          std::uint8_t* Out) const noexcept {
  const std::uint32_t* S = KeyData;
  // Word j of block k in w[j][k].
  std::uint32_t w[4][N];
  // Block k is the 16 bytes at In + 16k.
  for (int k = 0; k < N; ++k)
    for (int j = 0; j < 4; ++j) w[j][k] = LoadLE32(In + 16 * k + 4 * j);
  for (int k = 0; k < N; ++k) {
    w[0][k] -= S[2 * Rounds + 2];
    w[2][k] -= S[2 * Rounds + 3];
  }
#pragma GCC unroll 20
  for (int i = Rounds; i >= 1; --i)
    for (int k = 0; k < N; ++k) {
      // The turn of the four words undone, then the two mixes.
      const std::uint32_t a = w[3][k], b = w[0][k], c = w[1][k], d = w[2][k];
      const std::uint32_t u = RotateLeft32(d * (2 * d + 1), 5);
      const std::uint32_t t = RotateLeft32(b * (2 * b + 1), 5);
      w[0][k] = RotateRight32(a - S[2 * i], u) ^ t;
      w[1][k] = b;
      w[2][k] = RotateRight32(c - S[2 * i + 1], t) ^ u;
      w[3][k] = d;
    }
  // Every block was loaded before this loop stores any, so In may equal Out.
  for (int k = 0; k < N; ++k) {
    w[1][k] -= S[0];
    w[3][k] -= S[1];
    for (int j = 0; j < 4; ++j) StoreLE32(Out + 16 * k + 4 * j, w[j][k]);
  }
}

}  // namespace QVcrypt
