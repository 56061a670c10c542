#pragma once
// What RC5 and RC6 share: Rivest's magic-constant table and the key expansion
// that mixes the key words into it.
#include <array>
#include <cstdint>
#include <cstring>

#include "crypto/QVcrypt.h"

namespace QVcrypt::RCCommon {

// Word i is P32 + i * Q32 (mod 2^32), from the binary expansions of e and the
// golden ratio.
template <std::size_t N>
constexpr std::array<std::uint32_t, N> MagicTable() {
  constexpr std::uint32_t P32 = 0xB7E15163u, Q32 = 0x9E3779B9u;
  std::array<std::uint32_t, N> t{};
  for (std::size_t i = 0; i < N; ++i) t[i] = P32 + static_cast<std::uint32_t>(i) * Q32;
  return t;
}

// Expands a key of Bytes bytes (1 to 256) into S, which must hold N words.
template <std::size_t N>
void ExpandKey(const std::uint8_t* Key, std::int32_t Bytes, std::uint32_t (&S)[N]) noexcept {
  static constexpr auto kInitial = MagicTable<N>();
  std::uint32_t L[64] = {};
  for (std::int32_t k = 0; k < Bytes; ++k) L[k / 4] |= std::uint32_t{Key[k]} << (8 * (k % 4));
  const std::uint32_t c = static_cast<std::uint32_t>((Bytes + 3) / 4);
  std::memcpy(S, kInitial.data(), sizeof S);

  const std::uint32_t steps = 3 * (c > N ? c : static_cast<std::uint32_t>(N));
  std::uint32_t A = 0, B = 0, i = 0, j = 0;
  for (std::uint32_t s = 0; s < steps; ++s) {
    A = S[i] = RotateLeft32(S[i] + A + B, 3);
    B = L[j] = RotateLeft32(L[j] + A + B, A + B);
    i = (i + 1 == N) ? 0 : i + 1;
    j = (j + 1 == c) ? 0 : j + 1;
  }
  QVsecure::Fill(L, 0, sizeof L);
}

}  // namespace QVcrypt::RCCommon
