#pragma once
// First generation of the cipher library: the hash and block-cipher bases,
// their chaining modes and the module's bit routines.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crypto/Processor.h"
#include "crypto/SecureFill.h"

namespace QVcrypt {

// The library's error: a message such as "Gost: Not initialized".
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline std::uint16_t RotateLeft16(std::uint16_t Value, std::uint32_t Count) noexcept {
  return static_cast<std::uint16_t>(std::rotl(Value, static_cast<int>(Count & 15)));
}
inline std::uint16_t RotateRight16(std::uint16_t Value, std::uint32_t Count) noexcept {
  return static_cast<std::uint16_t>(std::rotr(Value, static_cast<int>(Count & 15)));
}
inline std::uint32_t RotateLeft32(std::uint32_t Value, std::uint32_t Count) noexcept {
  return std::rotl(Value, static_cast<int>(Count & 31));
}
inline std::uint32_t RotateRight32(std::uint32_t Value, std::uint32_t Count) noexcept {
  return std::rotr(Value, static_cast<int>(Count & 31));
}
inline std::uint32_t SwapBytes32(std::uint32_t Value) noexcept {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}
// Out may be In1 or In2; nothing happens for Size <= 0.
void XorBlock(const void* In1, const void* In2, void* Out, std::int32_t Size) noexcept;

// Short strings hold at most this many bytes; longer texts are cut.
inline constexpr std::size_t ShortStringMax = 255;

class TQV_hash {
 public:
  TQV_hash(const TQV_hash&) = delete;
  TQV_hash& operator=(const TQV_hash&) = delete;
  virtual ~TQV_hash() = default;

  std::int32_t Id() const noexcept { return FId; }
  bool Initialized() const noexcept { return FInitialized; }
  const std::string& Algorithm() const noexcept { return FAlgorithm; }
  std::int32_t HashSize() const noexcept { return FHashSize; }
  // Writes to the published properties never change what they show.
  void SetAlgorithm(std::string_view Value) { FSpareName = Value; }
  virtual void SetHashSize(std::int32_t /*Value*/) {}

  virtual void Init() = 0;
  virtual void Wipe() = 0;
  virtual void UpdateBuffer(const void* Buffer, std::int32_t Size) = 0;
  virtual void Final(void* Digest) = 0;
  // Hashes the text as a short string: its first 255 bytes at most.
  void UpdateText(std::string_view Str);

 protected:
  TQV_hash() = default;

  std::int32_t FId = 0;
  bool FInitialized = false;
  std::string FAlgorithm;
  std::int32_t FHashSize = 0;
  std::string FSpareName;
};

// The interface every first-generation cipher offers. Key sizes are in bits,
// data sizes in bytes; InData may equal OutData and InBlock may equal OutBlock.
class TQV_blockcipher {
 public:
  TQV_blockcipher(const TQV_blockcipher&) = delete;
  TQV_blockcipher& operator=(const TQV_blockcipher&) = delete;
  virtual ~TQV_blockcipher() = default;

  std::int32_t Id() const noexcept { return FId; }
  bool Initialized() const noexcept { return FInitialized; }
  const std::string& Algorithm() const noexcept { return FAlgorithm; }
  std::int32_t BlockSize() const noexcept { return FBlockSize; }
  std::int32_t MaxKeySize() const noexcept { return FMaxKeySize; }
  void SetAlgorithm(std::string_view Value) { FSpareName = Value; }
  void SetBlockSize(std::int32_t Value) noexcept { FSpareNumber = Value; }
  void SetMaxKeySize(std::int32_t Value) noexcept { FSpareNumber = Value; }

  // The initialisation vector and the chaining value, BlockSize/8 bytes each.
  std::span<const std::uint8_t> IV() const noexcept { return {FIV.data(), BlockBytes()}; }
  std::span<const std::uint8_t> ChainBlock() const noexcept {
    return {FChainBlock.data(), BlockBytes()};
  }

  // IVector: BlockSize/8 bytes, or nullptr for the default E(FF..FF).
  virtual void Init(const void* Key, std::int32_t Size, const void* IVector) = 0;
  virtual void Wipe() = 0;
  virtual void Reset() = 0;
  virtual void EncryptECB(const void* InBlock, void* OutBlock) = 0;
  virtual void DecryptECB(const void* InBlock, void* OutBlock) = 0;
  virtual void EncryptCBC(const void* InData, void* OutData, std::int32_t Size) = 0;
  virtual void DecryptCBC(const void* InData, void* OutData, std::int32_t Size) = 0;
  virtual void EncryptCFB8(const void* InData, void* OutData, std::int32_t Size) = 0;
  virtual void DecryptCFB8(const void* InData, void* OutData, std::int32_t Size) = 0;

  // Keys the cipher with the SHA-1 digest of the text (its first 255 bytes).
  void InitFromText(std::string_view Key);

 protected:
  TQV_blockcipher(std::string_view Algorithm, std::int32_t Id, std::int32_t BlockSize,
                  std::int32_t MaxKeySize)
      : FId(Id), FAlgorithm(Algorithm), FBlockSize(BlockSize), FMaxKeySize(MaxKeySize) {}

  std::size_t BlockBytes() const noexcept { return static_cast<std::size_t>(FBlockSize / 8); }
  [[noreturn]] void RaiseInvalidKeySize(std::int32_t Size) const;
  [[noreturn]] void RaiseNotInitialized() const;

  std::int32_t FId;
  bool FInitialized = false;
  std::string FAlgorithm;
  std::int32_t FBlockSize;
  std::int32_t FMaxKeySize;
  std::string FSpareName;
  std::int32_t FSpareNumber = 0;
  std::array<std::uint8_t, 16> FIV{};
  std::array<std::uint8_t, 16> FChainBlock{};
};

// The behaviour every first-generation cipher shares, written once over the
// cipher's own routines. A cipher class C derives from
// TQV_blockcipherT<C, bytes per block> and provides, private with this
// template as a friend:
//   void InitKey(const std::uint8_t* Key, std::int32_t Size);  // Size checked, in bits
//   void WipeKey() noexcept;          // fills the schedule storage with 0xFF
//   void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept;
//   void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept;
// Its constructor passes the four constants and calls Wipe(); its destructor
// calls Destroy().
//
// CBC decryption has no chain between the block decryptions, so it
// deciphers several blocks per step. A cipher may provide, for this:
//   template <int N> void DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out) const noexcept;
//     // N blocks at once, rounds interleaved; In and Out do not overlap
//   static constexpr int DecryptLanes;  // the N it is fastest with (default 4)
// For CBC encryption it may name the word its block is best read as:
//   using CBCWord = std::uint64_t;      // default std::uint32_t
// and, to run whole CBC runs itself (for example on special instructions),
//   std::size_t EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
//                                std::size_t Count, std::uint8_t* Chain) const noexcept;
//   std::size_t DecryptCBCBlocks(...same...) const noexcept;
//     // full blocks only; returns how many of Count it did (0 to decline)
// Every run of blocks (CBC, CFB8) starts by clearing the upper halves of the
// vector registers (see Processor::ClearUpperHalves): once per run, as
// nothing in a run leaves them in use again.
template <class Cipher, int Bytes>
class TQV_blockcipherT : public TQV_blockcipher {
  static_assert(Bytes == 8 || Bytes == 16);
  static constexpr std::size_t BlockLen = Bytes;

 public:
  void Init(const void* Key, std::int32_t Size, const void* IVector) override {
    if (FInitialized) Wipe();
    if (FMaxKeySize < Size || Size <= 0 || Size % 8 != 0) RaiseInvalidKeySize(Size);
    self().InitKey(static_cast<const std::uint8_t*>(Key), Size);
    if (IVector == nullptr) {
      std::memset(FIV.data(), 0xFF, BlockLen);
      self().EncryptBlock(FIV.data(), FIV.data());
    } else {
      std::memcpy(FIV.data(), IVector, BlockLen);
    }
    std::memcpy(FChainBlock.data(), FIV.data(), BlockLen);
    FInitialized = true;
  }

  void Wipe() override {
    self().WipeKey();
    QVsecure::Fill(FIV.data(), 0xFF, FIV.size());
    QVsecure::Fill(FChainBlock.data(), 0xFF, FChainBlock.size());
    FInitialized = false;
  }

  void Reset() override { std::memcpy(FChainBlock.data(), FIV.data(), BlockLen); }

  void EncryptECB(const void* InBlock, void* OutBlock) override {
    CheckInitialized();
    self().EncryptBlock(InBlock, OutBlock);
  }
  void DecryptECB(const void* InBlock, void* OutBlock) override {
    CheckInitialized();
    self().DecryptBlock(InBlock, OutBlock);
  }

  // The CBC loops stay out of line: they are compiled where the cipher
  // instantiates its modes, with the block routines inlined there. A caller
  // that holds the final class (the editor's pass does) could otherwise
  // inline a loop under its own budget, and GCC may then leave the round
  // helpers out of line: RC2's encryption ran at 60 % so.
  [[gnu::noinline]] void EncryptCBC(const void* InData, void* OutData, std::int32_t Size) override {
    CheckInitialized();
    Processor::ClearUpperHalves();
    auto in = static_cast<const std::uint8_t*>(InData);
    auto out = static_cast<std::uint8_t*>(OutData);
    std::uint8_t* chain = FChainBlock.data();
    std::uint8_t t[BlockLen];
    std::int32_t n = Size / static_cast<std::int32_t>(BlockLen);
    const std::int32_t r = Size % static_cast<std::int32_t>(BlockLen);
    if constexpr (requires { self().EncryptCBCBlocks(in, out, std::size_t{}, chain); }) {
      if (n > 0) {
        const auto done = self().EncryptCBCBlocks(in, out, static_cast<std::size_t>(n), chain);
        n -= static_cast<std::int32_t>(done);
        in += done * BlockLen;
        out += done * BlockLen;
      }
    }
    // The chain runs through words in registers (the cipher's CBCWord, else
    // 32 bits): each load of the next block's input then finds the cipher's
    // store of this block's output whole, with no stall in store-to-load
    // forwarding; a cipher that takes its block as one 64-bit word keeps it
    // so, which spares the compiler a trip through a vector register.
    using Word = decltype(ChainWord());
    constexpr std::size_t Words = BlockLen / sizeof(Word);
    Word c[Words], x[Words];
    std::memcpy(c, chain, BlockLen);
    for (std::int32_t i = 0; i < n; ++i, in += BlockLen, out += BlockLen) {
      std::memcpy(x, in, BlockLen);
      for (std::size_t j = 0; j < Words; ++j) x[j] ^= c[j];
      self().EncryptBlock(x, x);
      std::memcpy(c, x, BlockLen);
      std::memcpy(out, c, BlockLen);
    }
    std::memcpy(chain, c, BlockLen);
    QVsecure::Fill(x, 0xFF, BlockLen);
    if (r > 0) {
      // A short tail is a stream: XOR with E(chaining block), chain unchanged.
      self().EncryptBlock(chain, t);
      for (std::int32_t j = 0; j < r; ++j) out[j] = in[j] ^ t[j];
    }
    QVsecure::Fill(t, 0xFF, BlockLen);
  }

  [[gnu::noinline]] void DecryptCBC(const void* InData, void* OutData, std::int32_t Size) override {
    CheckInitialized();
    Processor::ClearUpperHalves();
    auto in = static_cast<const std::uint8_t*>(InData);
    auto out = static_cast<std::uint8_t*>(OutData);
    std::uint8_t* chain = FChainBlock.data();
    std::size_t n = static_cast<std::size_t>(std::max(Size, 0)) / BlockLen;
    const std::int32_t r = Size % static_cast<std::int32_t>(BlockLen);
    if constexpr (requires { self().DecryptCBCBlocks(in, out, std::size_t{}, chain); }) {
      if (n > 0) {
        const auto done = self().DecryptCBCBlocks(in, out, n, chain);
        n -= done;
        in += done * BlockLen;
        out += done * BlockLen;
      }
    }
    constexpr std::size_t N = Lanes();
    // The ciphertext of the step, kept because out may be in.
    std::uint8_t c[N * BlockLen];
    for (; n >= N; n -= N, in += N * BlockLen, out += N * BlockLen) {
      std::memcpy(c, in, N * BlockLen);
      DecryptGroup<N>(c, out);
      for (std::size_t j = 0; j < BlockLen; ++j) out[j] ^= chain[j];
      for (std::size_t j = BlockLen; j < N * BlockLen; ++j) out[j] ^= c[j - BlockLen];
      std::memcpy(chain, c + (N - 1) * BlockLen, BlockLen);
    }
    for (; n > 0; --n, in += BlockLen, out += BlockLen) {
      std::memcpy(c, in, BlockLen);
      self().DecryptBlock(c, out);
      for (std::size_t j = 0; j < BlockLen; ++j) out[j] ^= chain[j];
      std::memcpy(chain, c, BlockLen);
    }
    if (r > 0) {
      self().EncryptBlock(chain, c);
      for (std::int32_t j = 0; j < r; ++j) out[j] = in[j] ^ c[j];
    }
    QVsecure::Fill(c, 0xFF, sizeof c);
  }

  void EncryptCFB8(const void* InData, void* OutData, std::int32_t Size) override {
    CFB8<false>(InData, OutData, Size);
  }
  void DecryptCFB8(const void* InData, void* OutData, std::int32_t Size) override {
    CFB8<true>(InData, OutData, Size);
  }

 protected:
  using TQV_blockcipher::TQV_blockcipher;

  // For the cipher's destructor: key material must not outlive the object.
  void Destroy() noexcept {
    if (FInitialized) Wipe();
  }

 private:
  Cipher& self() noexcept { return static_cast<Cipher&>(*this); }

  static constexpr auto ChainWord() noexcept {
    if constexpr (requires { typename Cipher::CBCWord; })
      return typename Cipher::CBCWord{};
    else
      return std::uint32_t{};
  }

  // Blocks per CBC decryption step: the cipher's choice, else 4.
  static constexpr std::size_t Lanes() noexcept {
    if constexpr (requires { Cipher::DecryptLanes; })
      return static_cast<std::size_t>(Cipher::DecryptLanes);
    else
      return 4;
  }
  template <std::size_t N>
  [[gnu::always_inline]] void DecryptGroup(const std::uint8_t* In, std::uint8_t* Out) noexcept {
    if constexpr (requires { self().template DecryptBlocks<static_cast<int>(N)>(In, Out); }) {
      self().template DecryptBlocks<static_cast<int>(N)>(In, Out);
    } else {
      for (std::size_t k = 0; k < N; ++k)
        self().DecryptBlock(In + k * BlockLen, Out + k * BlockLen);
    }
  }
  void CheckInitialized() const {
    if (!FInitialized) RaiseNotInitialized();
  }

  // CFB with 8-bit feedback both ways; Decrypting feeds back the input byte
  // instead of the output byte.
  template <bool Decrypting>
  void CFB8(const void* InData, void* OutData, std::int32_t Size) {
    CheckInitialized();
    Processor::ClearUpperHalves();
    auto in = static_cast<const std::uint8_t*>(InData);
    auto out = static_cast<std::uint8_t*>(OutData);
    std::uint8_t* chain = FChainBlock.data();
    std::uint8_t t[BlockLen];
    for (std::int32_t i = 0; i < Size; ++i) {
      const std::uint8_t c = in[i];  // before out, which may be in, is written
      self().EncryptBlock(chain, t);
      out[i] = c ^ t[0];
      std::memmove(chain, chain + 1, BlockLen - 1);
      chain[BlockLen - 1] = Decrypting ? c : out[i];
    }
    QVsecure::Fill(t, 0xFF, BlockLen);
  }
};

}  // namespace QVcrypt
