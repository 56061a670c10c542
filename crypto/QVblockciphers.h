#pragma once
// The 64-bit and 128-bit block bases of the second generation: keying with
// the default initialisation vector E(00..00), the chaining value, and the
// five chaining modes over the cipher's own EncryptECB and DecryptECB.
//
// A cipher on a base supplies GetId, GetAlgorithm, GetMaxKeySize,
// KnownAnswerTest (with the matching virtual accessors), InitKey, EncryptECB
// and DecryptECB (both raising "Cipher not initialized" when not
// initialised), and a Wipe that clears its key and then calls the base's.
//
// No mode pads: a short tail is XORed with E(chaining value), which stays in
// the chaining value, so a call after a tail continues from there.
//
// Every mode's run starts by clearing the upper halves of the vector
// registers (see Processor::ClearUpperHalves); a cipher that runs a mode
// itself does the same.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "crypto/QVcrypt2.h"

namespace QVcrypt2 {

// The two bases differ only in B, the block length in bytes.
template <std::uint32_t B>
class TQV_blockcipherB : public TQV_blockcipher {
  static_assert(B == 8 || B == 16);

 public:
  static constexpr std::int32_t GetBlockSize() noexcept { return static_cast<std::int32_t>(B * 8); }
  std::int32_t BlockSize() const noexcept override { return GetBlockSize(); }

  // The initialisation vector and the current chaining value.
  std::span<const std::uint8_t, B> IV() const noexcept { return FIV; }
  std::span<const std::uint8_t, B> ChainBlock() const noexcept { return FChainBlock; }

  // InitVector: B bytes, or nullptr for E(00..00).
  void Init(const void* Key, std::uint32_t Size, const void* InitVector) override;
  void Wipe() noexcept override;
  void Reset() override;
  void SetIV(const void* Value) override;
  // Gives the current chaining value, not the IV.
  void GetIV(void* Value) override;
  // Adds 1 to the chaining value as a big-endian number.
  void StepCounter() noexcept;

  void EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptCBC(const void* InData, void* OutData, std::uint32_t Size) override;
  void EncryptCFB8(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptCFB8(const void* InData, void* OutData, std::uint32_t Size) override;
  void EncryptCFBblock(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptCFBblock(const void* InData, void* OutData, std::uint32_t Size) override;
  void EncryptOFB(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptOFB(const void* InData, void* OutData, std::uint32_t Size) override;
  void EncryptCTR(const void* InData, void* OutData, std::uint32_t Size) override;
  void DecryptCTR(const void* InData, void* OutData, std::uint32_t Size) override;

  ~TQV_blockcipherB() override;

 protected:
  TQV_blockcipherB() { FIV.fill(0xFF), FChainBlock.fill(0xFF); }

  void CheckInitialized() const {
    if (!FInitialized) RaiseNotInitialized();
  }
  // Count whole blocks through DecryptECB, no chaining, for CBC decryption;
  // In and Out do not overlap. A cipher overrides it to decipher several
  // blocks at once.
  virtual void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t Count);

  std::array<std::uint8_t, B> FIV;
  std::array<std::uint8_t, B> FChainBlock;

 private:
  // CFB both ways; Decrypting feeds back the input instead of the output.
  void CFB8(const void* InData, void* OutData, std::uint32_t Size, bool Decrypting);
  void CFBblock(const void* InData, void* OutData, std::uint32_t Size, bool Decrypting);
  // The tail rule shared by every mode but CTR: ChainBlock := E(ChainBlock),
  // Out := In xor its first R bytes.
  void Tail(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t R);
};

extern template class TQV_blockcipherB<8>;
extern template class TQV_blockcipherB<16>;

class TQV_blockcipher64 : public TQV_blockcipherB<8> {};
class TQV_blockcipher128 : public TQV_blockcipherB<16> {};

// Gives a cipher class Self, derived through this from Base, the virtual
// accessors that answer with Self's class-level queries.
template <class Self, class Base>
class TQV_classanswers : public Base {
 public:
  std::int32_t Id() const noexcept override { return Self::GetId(); }
  std::string Algorithm() const override { return Self::GetAlgorithm(); }
  std::int32_t MaxKeySize() const noexcept override { return Self::GetMaxKeySize(); }
  bool SelfTest() const override { return Self::KnownAnswerTest(); }
};

}  // namespace QVcrypt2
