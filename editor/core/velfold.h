#pragma once
// The walk over a transposition key shared by the byte and the bit routines:
// Move(s, t) moves unit s of the source to place t of the destination.
// A block of m units shorter than the key length N takes the key folded onto
// its m places: units whose target lies beyond the block are paired, last in
// first out, with the places below m whose source lies beyond it. Permute
// and unpermute walk in the same order, so they build the same pairs.
#include <cstddef>
#include <cstdint>

#include "editor/core/velglobals.h"

namespace velfold {

template <class Move>
void Walk(const std::uint16_t* Perm, std::size_t N, std::size_t m, bool Permute, Move move) {
  if (m >= N) {
    for (std::size_t k = 0; k < N; ++k) {
      if (Permute)
        move(k, Perm[k]);
      else
        move(Perm[k], k);
    }
    return;
  }
  auto& stack = velglobals::PermStack;
  std::size_t top = 0;
  for (std::size_t j = 0; j < N; ++j) {
    const std::size_t p = Perm[j];
    if (j < m) {
      if (p < m) {
        if (Permute)
          move(j, p);
        else
          move(p, j);
      } else {
        stack[top++] = static_cast<std::uint16_t>(j);
      }
    } else if (p < m) {
      const std::size_t s = stack[--top];
      if (Permute)
        move(s, p);
      else
        move(p, s);
    }
  }
}

}  // namespace velfold
