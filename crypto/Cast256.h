#pragma once
// CAST-256 (RFC 2612): 128-bit block, 48 rounds, keys of 8 to 256 bits
// (shorter keys are the same bytes followed by zeros).
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "crypto/CastSBoxes.h"
#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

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
  // Defined below, in the header, so the modes can inline them.
  [[gnu::always_inline]] inline void EncryptBlock(const void* InBlock,
                                                  void* OutBlock) const noexcept;
  [[gnu::always_inline]] inline void DecryptBlock(const void* InBlock,
                                                  void* OutBlock) const noexcept;

  struct Words {
    std::uint32_t A, B, C, D;
  };
  // Quad-round Q(i) and its reverse QBAR(i).
  [[gnu::always_inline]] void Q(Words& w, int i) const noexcept {
    using namespace CastShared;
    const std::uint32_t* m = FKm + 4 * i;
    const std::uint32_t* r = FKr + 4 * i;
    w.C ^= F1(w.D, m[0], r[0]);
    w.B ^= F2(w.C, m[1], r[1]);
    w.A ^= F3(w.B, m[2], r[2]);
    w.D ^= F1(w.A, m[3], r[3]);
  }
  [[gnu::always_inline]] void QBar(Words& w, int i) const noexcept {
    using namespace CastShared;
    const std::uint32_t* m = FKm + 4 * i;
    const std::uint32_t* r = FKr + 4 * i;
    w.D ^= F1(w.A, m[3], r[3]);
    w.A ^= F3(w.B, m[2], r[2]);
    w.B ^= F2(w.C, m[1], r[1]);
    w.C ^= F1(w.D, m[0], r[0]);
  }
  static Words Load(const void* Block) noexcept {
    const auto p = static_cast<const std::uint8_t*>(Block);
    return {LoadBE32(p), LoadBE32(p + 4), LoadBE32(p + 8), LoadBE32(p + 12)};
  }
  // The whole block goes out in one 16-byte store, which the modes' following
  // copy of the block can read back without a stall.
  static void Store(void* Block, const Words& w) noexcept {
    using Vector = std::uint32_t __attribute__((vector_size(16)));
    const Vector v = {ByteOrderBE(w.A), ByteOrderBE(w.B), ByteOrderBE(w.C), ByteOrderBE(w.D)};
    std::memcpy(Block, &v, 16);
  }
  // The word with its bytes in memory order big-endian.
  static std::uint32_t ByteOrderBE(std::uint32_t x) noexcept {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(x);
    return x;
  }

  // N blocks with their quad-rounds interleaved, for CBC decryption.
  template <int N>
  [[gnu::always_inline]] void DecryptBlocks(const std::uint8_t* In,
                                            std::uint8_t* Out) const noexcept {
    Words w[N];
    for (int k = 0; k < N; ++k) w[k] = Load(In + 16 * k);
#pragma GCC unroll 6
    for (int i = 11; i >= 6; --i)
      for (int k = 0; k < N; ++k) Q(w[k], i);
#pragma GCC unroll 6
    for (int i = 5; i >= 0; --i)
      for (int k = 0; k < N; ++k) QBar(w[k], i);
    for (int k = 0; k < N; ++k) Store(Out + 16 * k, w[k]);
  }
  static constexpr int DecryptLanes = 2;

  // Word 4i + j holds the subkey of quad-round i, step j.
  std::uint32_t FKr[48];
  std::uint32_t FKm[48];
};

inline void TQV_cast256::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  Words w = Load(InBlock);
  for (int i = 0; i < 6; ++i) Q(w, i);
  for (int i = 6; i < 12; ++i) QBar(w, i);
  Store(OutBlock, w);
}

inline void TQV_cast256::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  Words w = Load(InBlock);
  for (int i = 11; i >= 6; --i) Q(w, i);
  for (int i = 5; i >= 0; --i) QBar(w, i);
  Store(OutBlock, w);
}

}  // namespace QVcrypt

// The modes are compiled once, in Cast256.cpp, with the block routines inlined.
extern template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_cast256, 16>;
