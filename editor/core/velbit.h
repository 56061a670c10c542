#pragma once
// The BIT transposition: the bits of each block move to the places the BIT
// key gives. Bit i of a block is bit (i mod 8), from the least significant,
// of byte (i div 8).
#include <cstddef>
#include <cstdint>

#include "editor/core/velglobals.h"

namespace velbit {

// One block of n bytes (1 <= n <= KeyBITBytes) with the present BIT key; a
// block shorter than the key is folded onto its 8n places last-in-first-out.
// Src and Dst must not overlap.
void PermuteBits(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n);
void UnpermuteBits(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n);

// A key compiled for full blocks: the source bit of every destination bit,
// so that a block is gathered a byte at a time instead of a bit at a time.
class TBitPlan {
 public:
  // Perm[0..Bits-1] a permutation, Bits a positive multiple of 8.
  void Compile(const std::uint16_t* Perm, std::size_t Bits, bool Encrypt) noexcept;
  // Count full blocks from Src to Dst (not overlapping).
  void Apply(const std::uint8_t* Src, std::uint8_t* Dst, std::size_t Count) const noexcept;
  // Count full blocks in place. Eight blocks at a time are turned into
  // bit planes (one byte per bit number, bit b from block b), so the key moves
  // whole bytes; the planes live in CryptBuf and CryptOut.
  void ApplyInPlace(std::uint8_t* Blocks, std::size_t Count) const noexcept;
  std::size_t BlockBytes() const noexcept { return FBytes; }
  // The plan says as much as the key: clear it when the pass is done.
  void Wipe() noexcept;

 private:
  velglobals::iWord FSource{};
  std::size_t FBytes = 0;
};

}  // namespace velbit
