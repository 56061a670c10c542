#pragma once
// DES (FIPS 46-3) and triple DES in encrypt-decrypt-encrypt form, on the
// 64-bit block base. Byte 0 of a block or key holds bits 1 to 8, bit 1 being
// its most significant bit; the parity bits of the key are not used.
#include <array>
#include <cstdint>
#include <string>

#include "crypto/QVblockciphers.h"

namespace QVcrypt2 {

// The sixteen round keys, two words per round.
using TQV_desschedule = std::array<std::uint32_t, 32>;

class TQV_customdes : public TQV_blockcipher64 {
 public:
  static void DESKeySetup(const void* Key, TQV_desschedule& Schedule) noexcept;
  static void DESEncryptBlock(const void* InBlock, void* OutBlock,
                              const TQV_desschedule& Schedule) noexcept;
  static void DESDecryptBlock(const void* InBlock, void* OutBlock,
                              const TQV_desschedule& Schedule) noexcept;
};

class TQV_des : public TQV_classanswers<TQV_des, TQV_customdes> {
 public:
  ~TQV_des() override;

  static constexpr std::int32_t GetId() noexcept { return 23; }
  static std::string GetAlgorithm() { return "DES"; }
  static constexpr std::int32_t GetMaxKeySize() noexcept { return 64; }
  static bool KnownAnswerTest();

  // A key shorter than 64 bits is padded with zero bytes on the right.
  void InitKey(const void* Key, std::uint32_t Size) override;
  void Wipe() noexcept override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;
  void EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count) override;

  const TQV_desschedule& KeyData() const noexcept { return FKeyData; }

 private:
  TQV_desschedule FKeyData{};
};

// C = E_K3(D_K2(E_K1(P))). Keys of up to 128 bits use K3 = K1; shorter keys
// are padded with zero bytes, so K2 of a key of 64 bits or less is zero.
class TQV_3des : public TQV_classanswers<TQV_3des, TQV_customdes> {
 public:
  ~TQV_3des() override;

  static constexpr std::int32_t GetId() noexcept { return 24; }
  static std::string GetAlgorithm() { return "3DES"; }
  static constexpr std::int32_t GetMaxKeySize() noexcept { return 192; }
  static bool KnownAnswerTest();

  void InitKey(const void* Key, std::uint32_t Size) override;
  void Wipe() noexcept override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;
  void EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count) override;

  // The schedules of K1, K2 and K3, in that order.
  const std::array<TQV_desschedule, 3>& KeyData() const noexcept { return FKeyData; }

 private:
  std::array<TQV_desschedule, 3> FKeyData{};
};

}  // namespace QVcrypt2
