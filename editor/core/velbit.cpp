#include "editor/core/velbit.h"

#include <cstring>

#include "crypto/Processor.h"
#include "crypto/SecureFill.h"
#include "editor/core/velfold.h"

namespace velbit {

namespace {

constexpr std::uint8_t BitMask(std::size_t Bit) {
  return static_cast<std::uint8_t>(1u << (Bit & 7));
}

void Transpose(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n, bool Permute) {
  velfold::Walk(velglobals::KeyBITPerm.data(), velglobals::KeyBITLen, std::size_t{n} * 8, Permute,
                [&](std::size_t s, std::size_t t) {
                  const std::uint8_t mask = BitMask(t);
                  if (Src[s >> 3] & BitMask(s))
                    Dst[t >> 3] |= mask;
                  else
                    Dst[t >> 3] &= static_cast<std::uint8_t>(~mask);
                });
}

// The 8x8 bit matrix held in x (byte r is row r, bit c column c) transposed.
inline std::uint64_t Transpose8(std::uint64_t x) noexcept {
  std::uint64_t t;
  t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x = x ^ t ^ (t << 28);
  return x;
}

inline std::uint64_t Load64(const std::uint8_t* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void Store64(std::uint8_t* p, std::uint64_t v) noexcept { std::memcpy(p, &v, 8); }

}  // namespace

void PermuteBits(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n) {
  Transpose(Src, Dst, n, true);
}

void UnpermuteBits(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n) {
  Transpose(Src, Dst, n, false);
}

void TBitPlan::Compile(const std::uint16_t* Perm, std::size_t Bits, bool Encrypt) noexcept {
  for (std::size_t k = 0; k < Bits; ++k) {
    if (Encrypt)
      FSource[Perm[k]] = static_cast<std::uint16_t>(k);
    else
      FSource[k] = Perm[k];
  }
  FBytes = Bits / 8;
}

void TBitPlan::Wipe() noexcept {
  QVsecure::Fill(FSource.data(), 0, sizeof FSource);
  FBytes = 0;
}

void TBitPlan::Apply(const std::uint8_t* Src, std::uint8_t* Dst, std::size_t Count) const noexcept {
  const std::uint16_t* plan = FSource.data();
  for (std::size_t b = 0; b < Count; ++b, Src += FBytes, Dst += FBytes) {
    const std::uint16_t* s = plan;
    for (std::size_t j = 0; j < FBytes; ++j, s += 8) {
      unsigned v = 0;
      for (unsigned bit = 0; bit < 8; ++bit) v |= ((Src[s[bit] >> 3] >> (s[bit] & 7)) & 1u) << bit;
      Dst[j] = static_cast<std::uint8_t>(v);
    }
  }
}

}  // namespace velbit

namespace velbit {

void TBitPlan::ApplyInPlace(std::uint8_t* Blocks, std::size_t Count) const noexcept {
  // The compiler's SSE code below ran at 0.72 once AVX code (the dialog's
  // painting between two runs) had left the upper halves of the vector
  // registers in use; a run clears them first, as the cipher passes do.
  QVcrypt::Processor::ClearUpperHalves();
  const std::size_t B = FBytes;
  const std::size_t bits = 8 * B;
  const std::uint16_t* plan = FSource.data();
  std::uint8_t* planes = velglobals::CryptBuf.data();  // 8 * B <= 32760 bytes
  std::uint8_t* moved = velglobals::CryptOut.data();
  std::size_t done = 0;
  for (; done + 8 <= Count; done += 8) {
    std::uint8_t* group = Blocks + done * B;
    // Byte q of the eight blocks -> planes of bits 8q..8q+7.
    for (std::size_t q = 0; q < B; ++q) {
      std::uint64_t x = 0;
      for (unsigned b = 0; b < 8; ++b) x |= std::uint64_t{group[b * B + q]} << (8 * b);
      Store64(planes + 8 * q, Transpose8(x));
    }
    for (std::size_t t = 0; t < bits; ++t) moved[t] = planes[plan[t]];
    for (std::size_t q = 0; q < B; ++q) {
      const std::uint64_t x = Transpose8(Load64(moved + 8 * q));
      for (unsigned b = 0; b < 8; ++b) group[b * B + q] = static_cast<std::uint8_t>(x >> (8 * b));
    }
  }
  if (done < Count) {  // fewer than eight blocks left: one block at a time
    std::uint8_t* rest = Blocks + done * B;
    const std::size_t n = (Count - done) * B;
    std::memcpy(planes, rest, n);
    Apply(planes, rest, Count - done);
  }
}

}  // namespace velbit
