/*
 * Gives the first-generation bases their out-of-line routines: byte XOR, short-string text
 * hashing, the two error raisers, and keying a cipher from a SHA-1 digest of text.
 */
#include "crypto/QVcrypt.h"

#include <algorithm>

#include "crypto/SHA1.h"

namespace QVcrypt {

void XorBlock(const void* In1, const void* In2, void* Out, std::int32_t Size) noexcept {
  auto a = static_cast<const std::uint8_t*>(In1);
  auto b = static_cast<const std::uint8_t*>(In2);
  auto o = static_cast<std::uint8_t*>(Out);
  for (std::int32_t i = 0; i < Size; ++i) o[i] = a[i] ^ b[i];
}

void TQV_hash::UpdateText(std::string_view Str) {
  // Longer texts are cut, so two texts that share their first 255 bytes hash alike.
  const auto len = std::min(Str.size(), ShortStringMax);
  UpdateBuffer(Str.data(), static_cast<std::int32_t>(len));
}

void TQV_blockcipher::RaiseInvalidKeySize(std::int32_t Size) const {
  throw Exception(FAlgorithm + ": Invalid key size - " + std::to_string(Size));
}

void TQV_blockcipher::RaiseNotInitialized() const {
  throw Exception(FAlgorithm + ": Not initialized");
}

void TQV_blockcipher::InitFromText(std::string_view Key) {
  TQV_sha1 hash;
  hash.Init();
  hash.UpdateText(Key);
  std::uint8_t digest[20];
  hash.Final(digest);
  const QVsecure::WipeGuard wipeDigest(digest, 0xFF);
  // The key is the digest cut to the cipher's maximum size; nullptr selects the default IV
  // E(FF..FF).
  Init(digest, std::min(FMaxKeySize, hash.HashSize()), nullptr);
}

}  // namespace QVcrypt
