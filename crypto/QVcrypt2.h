#pragma once
// Second generation of the cipher library: the cipher and block-cipher bases,
// the hash base, the chaining-mode selector and the error classes. It shares
// no code with the first generation (crypto/QVcrypt.h).
//
// Class-level queries (GetId, GetAlgorithm, GetMaxKeySize, GetBlockSize,
// KnownAnswerTest) are static members of each class; the virtual accessors
// Id(), Algorithm(), MaxKeySize(), BlockSize() and SelfTest() give the answer
// of the object's actual class through a base pointer.
//
// Key sizes are in bits, data sizes in bytes. InData may equal OutData and
// InBlock may equal OutBlock in every operation.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QVcrypt2 {

class EQV_hash : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Invalid key size", "Unable to allocate sufficient memory for hash digest".
class EQV_cipher : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Cipher not initialized".
class EQV_blockcipher : public EQV_cipher {
 public:
  using EQV_cipher::EQV_cipher;
};

// Stored as 32 bits; values outside cmCBC..cmCTR are tolerated and select nothing.
enum TQV_ciphermode : std::uint32_t {
  cmCBC = 0,
  cmCFB8bit = 1,
  cmCFBblock = 2,
  cmOFB = 3,
  cmCTR = 4,
};

// InData1[i] ^= InData2[i] for i < Size.
void XorBlock(void* InData1, const void* InData2, std::uint32_t Size) noexcept;

// The byte stream the stream operations read and write. Read may deliver
// fewer bytes than asked for before the end (a pipe does); 0 means the end.
// Write returns how many bytes it took; fewer than Count is a failure.
class TQV_stream {
 public:
  virtual ~TQV_stream() = default;
  virtual std::uint32_t Read(void* Buffer, std::uint32_t Count) = 0;
  virtual std::uint32_t Write(const void* Buffer, std::uint32_t Count) = 0;
};

// A TQV_stream over standard streams: reading, writing or both. Reading
// never raises for the end of the input, whatever exceptions the stream has
// switched on: a short read returns what it got (the stream is left at its
// end with the caller's exception mask); a read error (badbit) raises.
class TQV_stdstream final : public TQV_stream {
 public:
  explicit TQV_stdstream(std::istream& In) : FIn(&In) {}
  explicit TQV_stdstream(std::ostream& Out) : FOut(&Out) {}
  explicit TQV_stdstream(std::iostream& Both);
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override;
  std::uint32_t Write(const void* Buffer, std::uint32_t Count) override;

 private:
  std::istream* FIn = nullptr;
  std::ostream* FOut = nullptr;
};

class TQV_hash {
 public:
  TQV_hash() = default;
  TQV_hash(const TQV_hash&) = delete;
  TQV_hash& operator=(const TQV_hash&) = delete;
  virtual ~TQV_hash() = default;

  static constexpr std::int32_t GetId() noexcept { return -1; }
  static std::string GetAlgorithm() { return {}; }
  static constexpr std::int32_t GetHashSize() noexcept { return -1; }
  static bool KnownAnswerTest() { return false; }

  virtual std::int32_t Id() const noexcept { return GetId(); }
  virtual std::string Algorithm() const { return GetAlgorithm(); }
  virtual std::int32_t HashSize() const noexcept { return GetHashSize(); }
  virtual bool SelfTest() const { return KnownAnswerTest(); }
  // Writes to the published class-level properties are ignored.
  void SetId(std::int32_t) noexcept {}
  void SetAlgorithm(std::string_view) noexcept {}
  void SetHashSize(std::int32_t) noexcept {}

  bool Initialized() const noexcept { return FInitialized; }

  virtual void Init() {}
  virtual void Final(void* /*Digest*/) {}
  virtual void Wipe() {}
  virtual void UpdateBuffer(const void* /*Buffer*/, std::uint32_t /*Size*/) {}

  void UpdateText(std::string_view Str);
  // Hashes up to Size bytes of Stream, stopping at its end.
  void UpdateStream(TQV_stream& Stream, std::uint32_t Size);
  void UpdateStream(std::istream& Stream, std::uint32_t Size);

 protected:
  bool FInitialized = false;
};

// A class of the hash family taken as a value: its class-level queries and
// a way to make an object of it.
struct TQV_hashclass {
  std::int32_t (*GetId)();
  std::string (*GetAlgorithm)();
  std::int32_t (*GetHashSize)();
  bool (*KnownAnswerTest)();
  std::unique_ptr<TQV_hash> (*Create)();

  template <class H>
  static constexpr TQV_hashclass Of() {
    return {&H::GetId, &H::GetAlgorithm, &H::GetHashSize, &H::KnownAnswerTest,
            []() -> std::unique_ptr<TQV_hash> { return std::make_unique<H>(); }};
  }
};

class TQV_cipher {
 public:
  TQV_cipher() = default;
  TQV_cipher(const TQV_cipher&) = delete;
  TQV_cipher& operator=(const TQV_cipher&) = delete;
  virtual ~TQV_cipher() = default;

  static constexpr std::int32_t GetId() noexcept { return -1; }
  static std::string GetAlgorithm() { return {}; }
  static constexpr std::int32_t GetMaxKeySize() noexcept { return -1; }
  static bool KnownAnswerTest() { return false; }

  virtual std::int32_t Id() const noexcept { return GetId(); }
  virtual std::string Algorithm() const { return GetAlgorithm(); }
  virtual std::int32_t MaxKeySize() const noexcept { return GetMaxKeySize(); }
  virtual bool SelfTest() const { return KnownAnswerTest(); }
  void SetId(std::int32_t) noexcept {}
  void SetAlgorithm(std::string_view) noexcept {}
  void SetMaxKeySize(std::int32_t) noexcept {}

  bool Initialized() const noexcept { return FInitialized; }

  // Refuses a Size that is 0, not a multiple of 4 or above MaxKeySize()
  // (compared unsigned) with "Invalid key size"; an initialised object is
  // wiped first either way.
  virtual void Init(const void* Key, std::uint32_t Size, const void* InitVector);
  virtual void Wipe() noexcept { FInitialized = false; }
  virtual void Reset() {}
  virtual void Encrypt(const void* /*InData*/, void* /*OutData*/, std::uint32_t /*Size*/) {}
  virtual void Decrypt(const void* /*InData*/, void* /*OutData*/, std::uint32_t /*Size*/) {}
  // The bytes encrypted and given as Base64 text, and back.
  virtual std::string EncryptString(std::string_view Str);
  virtual std::string DecryptString(std::string_view Str);

  // Keys the cipher with the digest of Key under a hash of class HashType,
  // cut to MaxKeySize() bits. Not getting the digest raises EQV_cipher
  // "Unable to allocate sufficient memory for hash digest"; a refused key
  // size raises as Init does.
  void InitFromText(std::string_view Key, const TQV_hashclass& HashType);

  // Read Size bytes (fewer if InStream ends first) in 8192-byte pieces, run
  // each through Encrypt or Decrypt and write it out. Every piece but the
  // last is whole, so the output equals one call over all the bytes read.
  // Returns the number of bytes read; a failed write raises, and so does a
  // block cipher whose CipherMode is none of the five (EQV_blockcipher
  // "Invalid cipher mode", before anything is read): it would copy the
  // plaintext out as if it were enciphered.
  std::uint32_t EncryptStream(TQV_stream& InStream, TQV_stream& OutStream, std::uint32_t Size);
  std::uint32_t DecryptStream(TQV_stream& InStream, TQV_stream& OutStream, std::uint32_t Size);
  std::uint32_t EncryptStream(std::istream& InStream, std::ostream& OutStream, std::uint32_t Size);
  std::uint32_t DecryptStream(std::istream& InStream, std::ostream& OutStream, std::uint32_t Size);

  // The largest piece of a text the string operations hand to one Encrypt or
  // Decrypt: a multiple of every block size that fits the 32-bit count, so
  // that the pieces give the bytes of one call over the whole text.
  static constexpr std::size_t DefaultStringPiece = std::size_t{1} << 30;

 protected:
  using Operation = void (TQV_cipher::*)(const void*, void*, std::uint32_t);
  // A text longer than a 32-bit count goes through Op in pieces of at most
  // StringPiece() bytes, carrying the chain from piece to piece.
  std::string EncryptStringWith(Operation Op, std::string_view Str);
  std::string DecryptStringWith(Operation Op, std::string_view Str);

  virtual std::size_t StringPiece() const noexcept { return DefaultStringPiece; }

  bool FInitialized = false;

 private:
  void RunPieces(Operation Op, char* Data, std::size_t Size);
  std::uint32_t RunStream(Operation Op, TQV_stream& InStream, TQV_stream& OutStream,
                          std::uint32_t Size);
};

// The base of every block cipher: the chaining-mode selector and the
// operations that the block bases and ciphers fill in.
class TQV_blockcipher : public TQV_cipher {
 public:
  static constexpr std::int32_t GetBlockSize() noexcept { return -1; }
  virtual std::int32_t BlockSize() const noexcept { return GetBlockSize(); }
  void SetBlockSize(std::int32_t) noexcept {}

  TQV_ciphermode CipherMode() const noexcept { return FCipherMode; }
  void SetCipherMode(TQV_ciphermode Value) noexcept { FCipherMode = Value; }

  // By CipherMode; any other mode value does nothing at all (the stream
  // operations refuse it).
  void Encrypt(const void* InData, void* OutData, std::uint32_t Size) override;
  void Decrypt(const void* InData, void* OutData, std::uint32_t Size) override;
  // Always 8-bit CFB, continuing from the current chaining value.
  std::string EncryptString(std::string_view Str) override;
  std::string DecryptString(std::string_view Str) override;

  virtual void InitKey(const void* /*Key*/, std::uint32_t /*Size*/) {}
  virtual void SetIV(const void* /*Value*/) {}
  virtual void GetIV(void* /*Value*/) {}
  virtual void EncryptECB(const void* /*InBlock*/, void* /*OutBlock*/) {}
  virtual void DecryptECB(const void* /*InBlock*/, void* /*OutBlock*/) {}
  virtual void EncryptCBC(const void*, void*, std::uint32_t) {}
  virtual void DecryptCBC(const void*, void*, std::uint32_t) {}
  virtual void EncryptCFB8(const void*, void*, std::uint32_t) {}
  virtual void DecryptCFB8(const void*, void*, std::uint32_t) {}
  virtual void EncryptCFBblock(const void*, void*, std::uint32_t) {}
  virtual void DecryptCFBblock(const void*, void*, std::uint32_t) {}
  virtual void EncryptOFB(const void*, void*, std::uint32_t) {}
  virtual void DecryptOFB(const void*, void*, std::uint32_t) {}
  virtual void EncryptCTR(const void*, void*, std::uint32_t) {}
  virtual void DecryptCTR(const void*, void*, std::uint32_t) {}

 protected:
  [[noreturn]] static void RaiseNotInitialized();

  TQV_ciphermode FCipherMode = cmCBC;
};

// Classes of the cipher family taken as values.
struct TQV_cipherclass {
  std::int32_t (*GetId)();
  std::string (*GetAlgorithm)();
  std::int32_t (*GetMaxKeySize)();
  bool (*KnownAnswerTest)();
  std::unique_ptr<TQV_cipher> (*Create)();

  template <class C>
  static constexpr TQV_cipherclass Of() {
    return {&C::GetId, &C::GetAlgorithm, &C::GetMaxKeySize, &C::KnownAnswerTest,
            []() -> std::unique_ptr<TQV_cipher> { return std::make_unique<C>(); }};
  }
};

struct TQV_blockcipherclass {
  std::int32_t (*GetId)();
  std::string (*GetAlgorithm)();
  std::int32_t (*GetMaxKeySize)();
  bool (*KnownAnswerTest)();
  std::int32_t (*GetBlockSize)();
  std::unique_ptr<TQV_blockcipher> (*Create)();

  template <class C>
  static constexpr TQV_blockcipherclass Of() {
    return {&C::GetId,
            &C::GetAlgorithm,
            &C::GetMaxKeySize,
            &C::KnownAnswerTest,
            &C::GetBlockSize,
            []() -> std::unique_ptr<TQV_blockcipher> { return std::make_unique<C>(); }};
  }
};

}  // namespace QVcrypt2
