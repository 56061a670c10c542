#pragma once
// The CHR transposition: the bytes of each block move to the places the CHR
// key gives (key entry k is the place to which byte k of a block moves).
#include <cstdint>

namespace velchr {

// One block of n bytes (1 <= n <= KeyCHRLen) with the present CHR key; a
// block shorter than the key is folded onto its n places last-in-first-out.
// Src and Dst must not overlap.
void PermuteBytes(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n);
void UnpermuteBytes(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n);

}  // namespace velchr
