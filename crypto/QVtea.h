#pragma once
// TEA as this library has always computed it: TEA's structure (32 cycles,
// delta 0x9E3779B9, shifts by 4 and 5) with a round function of its own, so
// it does not match published TEA. Stored documents depend on it exactly.
#include <array>
#include <cstdint>
#include <string>

#include "crypto/QVblockciphers.h"

namespace QVcrypt2 {

class TQV_tea : public TQV_classanswers<TQV_tea, TQV_blockcipher64> {
 public:
  ~TQV_tea() override;

  static constexpr std::int32_t GetId() noexcept { return 25; }
  static std::string GetAlgorithm() { return "Tea"; }
  static constexpr std::int32_t GetMaxKeySize() noexcept { return 128; }
  static bool KnownAnswerTest();

  // Size / 8 whole bytes, zero-padded to 16, read as four big-endian words.
  void InitKey(const void* Key, std::uint32_t Size) override;
  void Wipe() noexcept override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;
  // The chain kept in registers from block to block, the tail as the base does it.
  void EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count) override;

  const std::array<std::uint32_t, 4>& KeyData() const noexcept { return FKeyData; }

 private:
  std::array<std::uint32_t, 4> FKeyData{};
};

}  // namespace QVcrypt2
