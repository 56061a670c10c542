#pragma once
// CAST-128 (RFC 2144): 64-bit block, keys of 8 to 128 bits, 12 rounds for
// keys up to 80 bits and 16 above.
#include <cstdint>
#include <span>

#include "crypto/CastSBoxes.h"
#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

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
  // Defined below, in the header, so the modes can inline them.
  [[gnu::always_inline]] inline void EncryptBlock(const void* InBlock,
                                                  void* OutBlock) const noexcept;
  [[gnu::always_inline]] inline void DecryptBlock(const void* InBlock,
                                                  void* OutBlock) const noexcept;

  // The rounds on the block as two words, (L, R) in, (R, L) out.
  [[gnu::always_inline]] inline void EncryptWords(std::uint32_t& L,
                                                  std::uint32_t& R) const noexcept;
  // CBC encryption with the chain kept as the rounds' words: the next
  // block's input is one XOR away from the last round, the byte order of
  // the input and output off the chain.
  std::size_t EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count,
                               std::uint8_t* Chain) const noexcept;
  // N blocks with their rounds interleaved, for CBC decryption.
  template <int N>
  [[gnu::always_inline]] void DecryptBlocks(const std::uint8_t* In,
                                            std::uint8_t* Out) const noexcept;
  static constexpr int DecryptLanes = 4;
  using CBCWord = std::uint64_t;  // the block is read as one word

  std::uint32_t FKm[16];
  std::uint32_t FKr[16];
  std::int32_t FRounds = 0;
};

inline void TQV_cast128::EncryptWords(std::uint32_t& L, std::uint32_t& R) const noexcept {
  const std::uint32_t* m = FKm;
  const std::uint32_t* r = FKr;
  // Each round updates the other half in place, so the halves never swap.
  L ^= CastShared::F1(R, m[0], r[0]);
  R ^= CastShared::F2(L, m[1], r[1]);
  L ^= CastShared::F3(R, m[2], r[2]);
  R ^= CastShared::F1(L, m[3], r[3]);
  L ^= CastShared::F2(R, m[4], r[4]);
  R ^= CastShared::F3(L, m[5], r[5]);
  L ^= CastShared::F1(R, m[6], r[6]);
  R ^= CastShared::F2(L, m[7], r[7]);
  L ^= CastShared::F3(R, m[8], r[8]);
  R ^= CastShared::F1(L, m[9], r[9]);
  L ^= CastShared::F2(R, m[10], r[10]);
  R ^= CastShared::F3(L, m[11], r[11]);
  if (FRounds > 12) {
    L ^= CastShared::F1(R, m[12], r[12]);
    R ^= CastShared::F2(L, m[13], r[13]);
    L ^= CastShared::F3(R, m[14], r[14]);
    R ^= CastShared::F1(L, m[15], r[15]);
  }
}

inline void TQV_cast128::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  const auto in = static_cast<const std::uint8_t*>(InBlock);
  std::uint32_t L = LoadBE32(in), R = LoadBE32(in + 4);
  EncryptWords(L, R);
  const auto out = static_cast<std::uint8_t*>(OutBlock);
  StoreBE64(out, std::uint64_t{R} << 32 | L);
}

inline void TQV_cast128::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  const auto in = static_cast<const std::uint8_t*>(InBlock);
  // The ciphertext holds (R, L) of the last round; undo the rounds backwards.
  std::uint32_t R = LoadBE32(in), L = LoadBE32(in + 4);
  const std::uint32_t* m = FKm;
  const std::uint32_t* r = FKr;
  if (FRounds > 12) {
    R ^= CastShared::F1(L, m[15], r[15]);
    L ^= CastShared::F3(R, m[14], r[14]);
    R ^= CastShared::F2(L, m[13], r[13]);
    L ^= CastShared::F1(R, m[12], r[12]);
  }
  R ^= CastShared::F3(L, m[11], r[11]);
  L ^= CastShared::F2(R, m[10], r[10]);
  R ^= CastShared::F1(L, m[9], r[9]);
  L ^= CastShared::F3(R, m[8], r[8]);
  R ^= CastShared::F2(L, m[7], r[7]);
  L ^= CastShared::F1(R, m[6], r[6]);
  R ^= CastShared::F3(L, m[5], r[5]);
  L ^= CastShared::F2(R, m[4], r[4]);
  R ^= CastShared::F1(L, m[3], r[3]);
  L ^= CastShared::F3(R, m[2], r[2]);
  R ^= CastShared::F2(L, m[1], r[1]);
  L ^= CastShared::F1(R, m[0], r[0]);
  const auto out = static_cast<std::uint8_t*>(OutBlock);
  StoreBE64(out, std::uint64_t{L} << 32 | R);
}

template <int N>
inline void TQV_cast128::DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept {
  std::uint32_t R[N], L[N];
  for (int k = 0; k < N; ++k) {
    R[k] = LoadBE32(In + 8 * k);
    L[k] = LoadBE32(In + 8 * k + 4);
  }
  const std::uint32_t* m = FKm;
  const std::uint32_t* r = FKr;
  // Round i (from 0) takes F1, F2, F3 in turn and updates R when i is odd.
  auto round = [&](int i) {
    std::uint32_t* to = i % 2 ? R : L;
    const std::uint32_t* from = i % 2 ? L : R;
    for (int k = 0; k < N; ++k) {
      switch (i % 3) {
        case 0:
          to[k] ^= CastShared::F1(from[k], m[i], r[i]);
          break;
        case 1:
          to[k] ^= CastShared::F2(from[k], m[i], r[i]);
          break;
        default:
          to[k] ^= CastShared::F3(from[k], m[i], r[i]);
      }
    }
  };
  if (FRounds > 12)
    for (int i = 15; i >= 12; --i) round(i);
#pragma GCC unroll 12
  for (int i = 11; i >= 0; --i) round(i);
  for (int k = 0; k < N; ++k) StoreBE64(Out + 8 * k, std::uint64_t{L[k]} << 32 | R[k]);
}

}  // namespace QVcrypt

// The modes are compiled once, in Cast128.cpp, with the block routines inlined.
extern template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_cast128, 8>;
