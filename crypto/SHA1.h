#pragma once
// SHA-1 (FIPS 180-1) on the first-generation hash base.
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_sha1 final : public TQV_hash {
 public:
  TQV_sha1();
  ~TQV_sha1() override;

  void Init() override;
  void Wipe() override;
  void UpdateBuffer(const void* Buffer, std::int32_t Size) override;
  // Writes the 20-byte digest to Digest[0..19] only, then wipes.
  void Final(void* Digest) override;

 private:
  void Compress() noexcept;
  void UpdateLen(std::int32_t Size) noexcept;
  [[noreturn]] void RaiseNotInitialized() const;

  std::uint32_t LenHi = 0;
  std::uint32_t LenLo = 0;
  std::int32_t Index = 0;
  std::uint32_t CurrentHash[5] = {};
  std::uint8_t HashBuffer[64] = {};
};

}  // namespace QVcrypt
