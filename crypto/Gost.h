#pragma once
// GOST 28147-89 with the S-boxes of the GOST R 34.11-94 test parameter set.
// The block routines live here so that the mode loops inline them.
#include <array>
#include <bit>
#include <cstdint>

#include "crypto/QVcrypt.h"
#include "crypto/WordBytes.h"

namespace QVcrypt {

namespace GostTables {

// clang-format off
inline constexpr std::uint8_t SBox[8][16] = {
    { 4, 10,  9,  2, 13,  8,  0, 14,  6, 11,  1, 12,  7, 15,  5,  3},
    {14, 11,  4, 12,  6, 13, 15, 10,  2,  3,  8,  1,  0,  7,  5,  9},
    { 5,  8,  1, 13, 10,  3,  4,  2, 14, 15, 12,  7,  6,  0,  9, 11},
    { 7, 13, 10,  1,  0,  8,  9, 15, 14,  4,  6, 12, 11,  2,  5,  3},
    { 6, 12,  7,  1,  5, 15, 13,  8,  4, 10,  9, 14,  0,  3, 11,  2},
    { 4, 11, 10,  0,  7,  2,  1, 13,  3,  6,  8,  5,  9, 12, 15, 14},
    {13, 11,  4,  1,  3, 15,  5,  9,  0, 10, 14,  7,  6,  8,  2, 12},
    { 1, 15, 13,  0,  5,  7, 10,  4,  9,  2,  3, 14,  6, 11,  8, 12},
};
// clang-format on

// One table per byte of the word, two S-boxes each, the rotation by 11
// folded in; built by the compiler.
constexpr std::array<std::array<std::uint32_t, 256>, 4> MakeSBoxTables() {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  for (unsigned k = 0; k < 4; ++k)
    for (unsigned v = 0; v < 256; ++v) {
      const std::uint32_t pair =
          static_cast<std::uint32_t>(SBox[2 * k + 1][v >> 4] << 4 | SBox[2 * k][v & 15]);
      t[k][v] = std::rotl(pair << (8 * k), 11);
    }
  return t;
}

inline constexpr auto SBoxTables = MakeSBoxTables();
static_assert(SBoxTables[0][0] == 0x72000);

// Pins a value, so the compiler keeps the grouping of the XORs around it.
[[gnu::always_inline]] inline std::uint32_t Grouped(std::uint32_t v) noexcept {
  __asm__("" : "+r"(v));
  return v;
}

// The entry at a byte offset into a table.
[[gnu::always_inline]] inline std::uint32_t At(const std::array<std::uint32_t, 256>& t,
                                               std::uint32_t offset) noexcept {
  return *reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(t.data()) +
                                                 offset);
}

// h ^ f(x), every byte picked out through a shift and a cast: GCC otherwise
// reads byte 1 from a high-byte register, a cycle slower on the chain. For
// several blocks side by side, where the compiler's own schedule is best.
inline std::uint32_t XorF(std::uint32_t h, std::uint32_t x) noexcept {
  const std::uint32_t y = x >> 16;
  return h ^ SBoxTables[0][static_cast<std::uint8_t>(x)] ^
         SBoxTables[1][static_cast<std::uint8_t>(x >> 8)] ^
         SBoxTables[2][static_cast<std::uint8_t>(y)] ^ SBoxTables[3][y >> 8];
}

// h ^ f(x) for one block alone, where each round waits on the one before,
// so the shape of the chain is the speed of CBC encryption. Bytes 0 and 3 take one instruction to
// pick out (a cast, a shift by 24) and bytes 1 and 2 two, so their entries arrive later: those two
// are read at byte offsets picked out with the same two instructions (shift, mask), which spares
// the load the scaling of an index, and the XORs go in two groups, (h ^ T0 ^ T3) and (T1 ^ T2), so
// that the round ends one XOR after the late entries arrive rather than the two or three of the
// compiler's single chain.
inline std::uint32_t XorFChain(std::uint32_t h, std::uint32_t x) noexcept {
  const std::uint32_t early =
      Grouped(h ^ SBoxTables[0][static_cast<std::uint8_t>(x)] ^ SBoxTables[3][x >> 24]);
  const std::uint32_t late = Grouped(At(SBoxTables[1], Grouped((x >> 6) & 0x3FC)) ^
                                     At(SBoxTables[2], Grouped((x >> 14) & 0x3FC)));
  return early ^ late;
}

}  // namespace GostTables

class TQV_gost;
extern template class TQV_blockcipherT<TQV_gost, 8>;

class TQV_gost final : public TQV_blockcipherT<TQV_gost, 8> {
  using Base = TQV_blockcipherT<TQV_gost, 8>;
  friend Base;

 public:
  TQV_gost();
  ~TQV_gost() override;

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  template <int Up, int Down, int N = 1>
  void Rounds(const std::uint8_t* In, std::uint8_t* Out) const noexcept;
  // N blocks with their rounds interleaved, for CBC decryption.
  template <int N>
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept {
    Rounds<1, 3, N>(In, Out);
  }
  static constexpr int DecryptLanes = 4;

  std::uint32_t KeyData[8];
};

// Both directions: Up passes of eight rounds with K0..K7, then Down passes
// with K7..K0; the rounds alternate from the update of N2 onwards, and the
// halves are not exchanged at the end.
template <int Up, int Down, int N>
[[gnu::always_inline]] inline void TQV_gost::Rounds(const std::uint8_t* In,
                                                    std::uint8_t* Out) const noexcept {
  const auto XorF = [](std::uint32_t h, std::uint32_t x) {
    if constexpr (N == 1)
      return GostTables::XorFChain(h, x);
    else
      return GostTables::XorF(h, x);
  };
  std::uint32_t n1[N], n2[N];
  for (int b = 0; b < N; ++b) {
    n1[b] = LoadLE32(In + 8 * b);
    n2[b] = LoadLE32(In + 8 * b + 4);
  }
  const std::uint32_t* k = KeyData;
  for (int pass = 0; pass < Up; ++pass)
    for (int i = 0; i < 8; i += 2) {
      for (int b = 0; b < N; ++b) n2[b] = XorF(n2[b], n1[b] + k[i]);
      for (int b = 0; b < N; ++b) n1[b] = XorF(n1[b], n2[b] + k[i + 1]);
    }
  for (int pass = 0; pass < Down; ++pass)
    for (int i = 7; i > 0; i -= 2) {
      for (int b = 0; b < N; ++b) n2[b] = XorF(n2[b], n1[b] + k[i]);
      for (int b = 0; b < N; ++b) n1[b] = XorF(n1[b], n2[b] + k[i - 1]);
    }
  for (int b = 0; b < N; ++b) {
    StoreLE32(Out + 8 * b, n2[b]);
    StoreLE32(Out + 8 * b + 4, n1[b]);
  }
}

[[gnu::always_inline]] inline void TQV_gost::EncryptBlock(const void* InBlock,
                                                          void* OutBlock) const noexcept {
  Rounds<3, 1>(static_cast<const std::uint8_t*>(InBlock), static_cast<std::uint8_t*>(OutBlock));
}

[[gnu::always_inline]] inline void TQV_gost::DecryptBlock(const void* InBlock,
                                                          void* OutBlock) const noexcept {
  Rounds<1, 3>(static_cast<const std::uint8_t*>(InBlock), static_cast<std::uint8_t*>(OutBlock));
}

}  // namespace QVcrypt
