#pragma once
// Rijndael with a 128-bit block (AES): keys of 8 to 256 bits, zero-extended
// to 128, 192 or 256 bits.
#include <cstddef>
#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

class TQV_rijndael final : public TQV_blockcipherT<TQV_rijndael, 16> {
  using Base = TQV_blockcipherT<TQV_rijndael, 16>;
  friend Base;

 public:
  TQV_rijndael() : Base("Rijndael", 9, 128, 256) { Wipe(); }
  ~TQV_rijndael() override { Destroy(); }

  // The ways the rounds can run; every one gives the same bytes.
  enum class Engine : std::uint8_t {
    Portable,  // the tables, on any processor
    AesNi,     // the AES instructions on 128-bit registers
    Vaes256,   // AesNi, with CBC decryption on 256-bit VAES registers (AVX2)
    Vaes512,   // AesNi, with CBC decryption on 512-bit VAES registers (AVX-512)
  };
  // Whether this processor, and the system's saving of its registers, allow it.
  static bool ProcessorHas(Engine E) noexcept;
  // The fastest this processor allows; every new cipher starts on it.
  static Engine BestEngine() noexcept;
  Engine CurrentEngine() const noexcept { return FEngine; }
  // Runs on E from now on (for tests and comparisons); false, and nothing
  // changed, when the processor lacks it.
  bool UseEngine(Engine E) noexcept;

  // Whether the processor's AES instructions do the rounds. They are used
  // wherever the processor has them; false forces the portable tables (the
  // same bytes, for tests and comparisons), true returns to the best engine.
  bool AesInstructions() const noexcept { return FEngine != Engine::Portable; }
  void UseAesInstructions(bool Use) noexcept;
  static bool ProcessorHasAesInstructions() noexcept;

  // 10, 12 or 14 once keyed; 0 after Wipe.
  std::int32_t NumRounds() const noexcept { return FNumRounds; }

  // Row r, words 0..3, is round key r; words are little-endian columns.
  using Schedule = std::uint32_t[15][8];
  const Schedule& RoundKeys() const noexcept { return FRoundKeys; }
  const Schedule& InvRoundKeys() const noexcept { return FInvRoundKeys; }

 private:
  void InitKey(const std::uint8_t* Key, std::int32_t Size);
  void WipeKey() noexcept;
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
  // Whole CBC runs on the AES instructions; 0 (none done) on the tables.
  std::size_t EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count,
                               std::uint8_t* Chain) const noexcept;
  std::size_t DecryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out, std::size_t Count,
                               std::uint8_t* Chain) const noexcept;

  Engine FEngine = BestEngine();
  std::int32_t FNumRounds = 0;
  Schedule FRoundKeys;
  Schedule FInvRoundKeys;
};

}  // namespace QVcrypt
