/*
 * Computes SHA-1 digests incrementally. Init loads the five starting chaining words. UpdateBuffer
 * counts the input's bits and fills a 64-byte buffer, calling Compress each time the buffer is
 * full. Final pads the message, writes the 20-byte big-endian digest and wipes the state.
 * UpdateBuffer and Final throw unless Init has run since the last Final or Wipe.
 */
#include "crypto/SHA1.h"

#include <cstring>

#include "crypto/WordBytes.h"

namespace QVcrypt {

TQV_sha1::TQV_sha1() {
  Wipe();
  FAlgorithm = "SHA1";
  FHashSize = 160;
  FId = 2;
}

TQV_sha1::~TQV_sha1() {
  if (FInitialized) Wipe();
}

void TQV_sha1::RaiseNotInitialized() const { throw Exception("SHA1: Not initialized"); }

void TQV_sha1::Init() {
  Wipe();
  CurrentHash[0] = 0x67452301u;
  CurrentHash[1] = 0xEFCDAB89u;
  CurrentHash[2] = 0x98BADCFEu;
  CurrentHash[3] = 0x10325476u;
  CurrentHash[4] = 0xC3D2E1F0u;
  FInitialized = true;
}

void TQV_sha1::Wipe() {
  LenHi = 0;
  LenLo = 0;
  Index = 0;
  QVsecure::Fill(CurrentHash, 0, sizeof CurrentHash);
  QVsecure::Fill(HashBuffer, 0, sizeof HashBuffer);
  FInitialized = false;
}

// Adds Size*8 to the 64-bit bit count LenHi:LenLo. The shift by 3 loses size's top three bits, so
// size >> 29 puts them into LenHi, and a wrap of LenLo carries one. For example, LenLo 0xFFFFFFF8
// plus Size 1 gives LenLo 0 and LenHi + 1.
void TQV_sha1::UpdateLen(std::int32_t Size) noexcept {
  const auto size = static_cast<std::uint32_t>(Size);
  const std::uint32_t before = LenLo;
  LenLo += size << 3;
  if (LenLo < before) ++LenHi;
  LenHi += size >> 29;
}

void TQV_sha1::UpdateBuffer(const void* Buffer, std::int32_t Size) {
  if (!FInitialized) RaiseNotInitialized();
  if (Size <= 0) return;
  UpdateLen(Size);
  auto p = static_cast<const std::uint8_t*>(Buffer);
  while (Size > 0) {
    // Index stays within 0..63 because Compress resets it to 0.
    const std::int32_t free = 64 - Index;
    if (Size >= free) {
      std::memcpy(HashBuffer + Index, p, static_cast<std::size_t>(free));
      p += free;
      Size -= free;
      Compress();
    } else {
      std::memcpy(HashBuffer + Index, p, static_cast<std::size_t>(Size));
      Index += Size;
      Size = 0;
    }
  }
}

void TQV_sha1::Compress() noexcept {
  Index = 0;
  std::uint32_t W[80];
  for (int t = 0; t < 16; ++t) W[t] = LoadBE32(HashBuffer + 4 * t);
  for (int t = 16; t < 80; ++t) W[t] = RotateLeft32(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
  std::uint32_t a = CurrentHash[0], b = CurrentHash[1], c = CurrentHash[2], d = CurrentHash[3],
                e = CurrentHash[4];
  for (int t = 0; t < 80; ++t) {
    std::uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const std::uint32_t temp = RotateLeft32(a, 5) + f + e + k + W[t];
    e = d;
    d = c;
    c = RotateLeft32(b, 30);
    b = a;
    a = temp;
  }
  CurrentHash[0] += a;
  CurrentHash[1] += b;
  CurrentHash[2] += c;
  CurrentHash[3] += d;
  CurrentHash[4] += e;
  QVsecure::Fill(W, 0, sizeof W);
  // Final depends on this clearing: the zero padding between 0x80 and the length is never written
  // explicitly.
  QVsecure::Fill(HashBuffer, 0, sizeof HashBuffer);
}

void TQV_sha1::Final(void* Digest) {
  if (!FInitialized) RaiseNotInitialized();
  HashBuffer[Index] = 0x80;
  // The 8-byte length no longer fits, so this padded block is compressed first. For Index 60, the
  // length then goes into a fresh zeroed block at bytes 56..63.
  if (Index >= 56) Compress();
  StoreBE32(HashBuffer + 56, LenHi);
  StoreBE32(HashBuffer + 60, LenLo);
  Compress();
  auto out = static_cast<std::uint8_t*>(Digest);
  for (int i = 0; i < 5; ++i) StoreBE32(out + 4 * i, CurrentHash[i]);
  Wipe();
}

}  // namespace QVcrypt
