/*
 * Moves the bits of byte buffers to new places by a bit permutation, with bits numbered from the
 * lowest bit of byte 0 upward. PermuteBits and UnpermuteBits take source and target bit pairs from
 * velfold::Walk over the key's permutation table, one direction each. TBitPlan instead compiles a
 * permutation once into a table naming each output bit's source bit, so Apply can run it over many
 * blocks. Wipe clears that table.
 */
#include "editor/velbit.h"

#include "crypto/SecureFill.h"
#include "editor/velfold.h"

namespace velbit {

namespace {

// Only the low three bits choose the mask: Bit 10 gives 0x04, the third-lowest bit of byte 1.
constexpr std::uint8_t BitMask(std::size_t Bit) { return static_cast<std::uint8_t>(1u << (Bit & 7)); }

void Transpose(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n, bool Permute) {
  velfold::Walk(velglobals::KeyBITPerm.data(), velglobals::KeyBITLen, std::size_t{n} * 8, Permute,
                [&](std::size_t s, std::size_t t) {
                  const std::uint8_t mask = BitMask(t);
                  // Each visited target bit is set or cleared, so Dst's earlier value at those
                  // bits does not matter.
                  if (Src[s >> 3] & BitMask(s)) Dst[t >> 3] |= mask;
                  else Dst[t >> 3] &= static_cast<std::uint8_t>(~mask);
                });
}

}  // namespace

void PermuteBits(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n) {
  Transpose(Src, Dst, n, true);
}

void UnpermuteBits(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n) {
  Transpose(Src, Dst, n, false);
}

void TBitPlan::Compile(const std::uint16_t* Perm, std::size_t Bits, bool Encrypt) noexcept {
  for (std::size_t k = 0; k < Bits; ++k) {
    // Encrypting inverts Perm: Perm[k] = j makes output bit j read source bit k. Decrypting takes
    // Perm itself as the source table.
    if (Encrypt) FSource[Perm[k]] = static_cast<std::uint16_t>(k);
    else FSource[k] = Perm[k];
  }
  // FBytes counts whole bytes, for example 8 for 64 bits.
  FBytes = Bits / 8;
}

void TBitPlan::Wipe() noexcept {
  QVsecure::Fill(FSource.data(), 0, sizeof FSource);
  FBytes = 0;
}

void TBitPlan::Apply(const std::uint8_t* Src, std::uint8_t* Dst,
                     std::size_t Count) const noexcept {
  const std::uint16_t* plan = FSource.data();
  for (std::size_t b = 0; b < Count; ++b, Src += FBytes, Dst += FBytes) {
    const std::uint16_t* s = plan;
    for (std::size_t j = 0; j < FBytes; ++j, s += 8) {
      unsigned v = 0;
      // Output bit `bit` of byte j comes from source bit s[bit]; a source index of 13 reads bit 5
      // of Src[1].
      for (unsigned bit = 0; bit < 8; ++bit) v |= ((Src[s[bit] >> 3] >> (s[bit] & 7)) & 1u) << bit;
      Dst[j] = static_cast<std::uint8_t>(v);
    }
  }
}

}  // namespace velbit
