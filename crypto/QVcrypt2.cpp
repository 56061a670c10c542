#include "crypto/QVcrypt2.h"

#include <algorithm>
#include <array>
#include <ios>
#include <iostream>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include "crypto/Base64Codec.h"
#include "crypto/SecureFill.h"

namespace QVcrypt2 {

namespace {

constexpr std::uint32_t StreamPiece = 8192;

// Fills Buffer up to Count bytes, asking again after a short delivery;
// fewer than Count only at the end of the stream.
std::uint32_t ReadFull(TQV_stream& Stream, std::uint8_t* Buffer, std::uint32_t Count) {
  std::uint32_t got = 0;
  while (got < Count) {
    const std::uint32_t n = Stream.Read(Buffer + got, Count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// A stream passes through in pieces of this buffer, cleared on the way out.
using Piece = std::array<std::uint8_t, StreamPiece>;

}  // namespace

void XorBlock(void* InData1, const void* InData2, std::uint32_t Size) noexcept {
  auto a = static_cast<std::uint8_t*>(InData1);
  auto b = static_cast<const std::uint8_t*>(InData2);
  for (std::uint32_t i = 0; i < Size; ++i) a[i] ^= b[i];
}

TQV_stdstream::TQV_stdstream(std::iostream& Both) : FIn(&Both), FOut(&Both) {}

std::uint32_t TQV_stdstream::Read(void* Buffer, std::uint32_t Count) {
  if (FIn == nullptr || Count == 0) return 0;
  // With eofbit or failbit in the caller's mask a short read would raise and
  // lose the bytes it got: read with the mask off, then put it back.
  const std::ios_base::iostate mask = FIn->exceptions();
  FIn->exceptions(std::ios_base::goodbit);
  FIn->read(static_cast<char*>(Buffer), static_cast<std::streamsize>(Count));
  const auto got = static_cast<std::uint32_t>(FIn->gcount());
  const bool bad = FIn->bad();
  try {
    FIn->exceptions(mask);  // raises when the mask meets the state; both are set by then
  } catch (const std::ios_base::failure&) {
  }
  if (bad) throw std::ios_base::failure("Stream read error");
  return got;
}

std::uint32_t TQV_stdstream::Write(const void* Buffer, std::uint32_t Count) {
  if (FOut == nullptr) return 0;
  if (Count == 0) return 0;
  FOut->write(static_cast<const char*>(Buffer), static_cast<std::streamsize>(Count));
  return FOut->fail() ? 0 : Count;
}

// ---- hash base ----

void TQV_hash::UpdateText(std::string_view Str) {
  // Very long texts go in pieces that fit the 32-bit count.
  constexpr std::size_t Chunk = std::size_t{1} << 30;
  do {
    const std::size_t n = std::min(Str.size(), Chunk);
    UpdateBuffer(Str.data(), static_cast<std::uint32_t>(n));
    Str.remove_prefix(n);
  } while (!Str.empty());
}

void TQV_hash::UpdateStream(TQV_stream& Stream, std::uint32_t Size) {
  Piece piece;
  const QVsecure::WipeGuard wipePiece(piece, 0);
  while (Size > 0) {
    const std::uint32_t want = std::min(Size, StreamPiece);
    const std::uint32_t n = ReadFull(Stream, piece.data(), want);
    UpdateBuffer(piece.data(), n);
    if (n < want) break;
    Size -= n;
  }
}

void TQV_hash::UpdateStream(std::istream& Stream, std::uint32_t Size) {
  TQV_stdstream in(Stream);
  UpdateStream(in, Size);
}

// ---- cipher base ----

void TQV_cipher::Init(const void* /*Key*/, std::uint32_t Size, const void* /*InitVector*/) {
  if (FInitialized) Wipe();
  // MaxKeySize() of -1 reads as the largest unsigned size.
  if (Size == 0 || (Size & 3) != 0 || Size > static_cast<std::uint32_t>(MaxKeySize()))
    throw EQV_cipher("Invalid key size");
  FInitialized = true;
}

void TQV_cipher::RunPieces(Operation Op, char* Data, std::size_t Size) {
  const std::size_t piece =
      std::clamp<std::size_t>(StringPiece(), 1, std::numeric_limits<std::uint32_t>::max());
  // Once even for an empty text, so that an unkeyed cipher still says so.
  do {
    const std::size_t n = std::min(Size, piece);
    (this->*Op)(Data, Data, static_cast<std::uint32_t>(n));
    Data += n;
    Size -= n;
  } while (Size > 0);
}

std::string TQV_cipher::EncryptStringWith(Operation Op, std::string_view Str) {
  std::string data(Str);
  RunPieces(Op, data.data(), data.size());
  std::string result = Base64EncodeText(data);
  QVsecure::Fill(data.data(), 0, data.size());
  return result;
}

std::string TQV_cipher::DecryptStringWith(Operation Op, std::string_view Str) {
  std::string result = Base64DecodeText(Str);
  RunPieces(Op, result.data(), result.size());
  return result;
}

std::string TQV_cipher::EncryptString(std::string_view Str) {
  return EncryptStringWith(&TQV_cipher::Encrypt, Str);
}

std::string TQV_cipher::DecryptString(std::string_view Str) {
  return DecryptStringWith(&TQV_cipher::Decrypt, Str);
}

void TQV_cipher::InitFromText(std::string_view Key, const TQV_hashclass& HashType) {
  if (FInitialized) Wipe();
  const std::int32_t hashSize = HashType.GetHashSize();
  std::vector<std::uint8_t> digest;
  const QVsecure::WipeGuard wipeDigest(digest, 0xFF);
  // Callers know one error for not getting a digest, whatever the cause.
  try {
    // Never empty, so the key pointer is valid even for a digest under a byte.
    digest.resize(hashSize >= 8 ? static_cast<std::size_t>(hashSize / 8) : 1);
    const std::unique_ptr<TQV_hash> hash = HashType.Create();
    hash->Init();
    hash->UpdateText(Key);
    hash->Final(digest.data());
  } catch (...) {
    throw EQV_cipher("Unable to allocate sufficient memory for hash digest");
  }
  const std::int32_t maxKey = MaxKeySize();
  const std::int32_t size = maxKey < hashSize ? maxKey : hashSize;
  // A negative size reaches the check as a huge unsigned one and is refused.
  Init(digest.data(), static_cast<std::uint32_t>(size), nullptr);
}

std::uint32_t TQV_cipher::RunStream(Operation Op, TQV_stream& InStream, TQV_stream& OutStream,
                                    std::uint32_t Size) {
  // An unknown mode enciphers nothing: refuse rather than copy the plaintext.
  if (const auto* block = dynamic_cast<const TQV_blockcipher*>(this);
      block != nullptr && block->CipherMode() > cmCTR)
    throw EQV_blockcipher("Invalid cipher mode");
  Piece piece;
  const QVsecure::WipeGuard wipePiece(piece, 0);
  std::uint32_t total = 0;
  while (total < Size) {
    const std::uint32_t want = std::min(Size - total, StreamPiece);
    const std::uint32_t n = ReadFull(InStream, piece.data(), want);
    total += n;
    (this->*Op)(piece.data(), piece.data(), n);
    if (n > 0 && OutStream.Write(piece.data(), n) != n)
      throw std::ios_base::failure("Stream write error");
    if (n < want) break;
  }
  return total;
}

std::uint32_t TQV_cipher::EncryptStream(TQV_stream& InStream, TQV_stream& OutStream,
                                        std::uint32_t Size) {
  return RunStream(&TQV_cipher::Encrypt, InStream, OutStream, Size);
}

std::uint32_t TQV_cipher::DecryptStream(TQV_stream& InStream, TQV_stream& OutStream,
                                        std::uint32_t Size) {
  return RunStream(&TQV_cipher::Decrypt, InStream, OutStream, Size);
}

std::uint32_t TQV_cipher::EncryptStream(std::istream& InStream, std::ostream& OutStream,
                                        std::uint32_t Size) {
  TQV_stdstream in(InStream), out(OutStream);
  return EncryptStream(in, out, Size);
}

std::uint32_t TQV_cipher::DecryptStream(std::istream& InStream, std::ostream& OutStream,
                                        std::uint32_t Size) {
  TQV_stdstream in(InStream), out(OutStream);
  return DecryptStream(in, out, Size);
}

// ---- block-cipher base ----

void TQV_blockcipher::RaiseNotInitialized() { throw EQV_blockcipher("Cipher not initialized"); }

void TQV_blockcipher::Encrypt(const void* InData, void* OutData, std::uint32_t Size) {
  switch (FCipherMode) {
    case cmCBC:
      EncryptCBC(InData, OutData, Size);
      break;
    case cmCFB8bit:
      EncryptCFB8(InData, OutData, Size);
      break;
    case cmCFBblock:
      EncryptCFBblock(InData, OutData, Size);
      break;
    case cmOFB:
      EncryptOFB(InData, OutData, Size);
      break;
    case cmCTR:
      EncryptCTR(InData, OutData, Size);
      break;
  }
}

void TQV_blockcipher::Decrypt(const void* InData, void* OutData, std::uint32_t Size) {
  switch (FCipherMode) {
    case cmCBC:
      DecryptCBC(InData, OutData, Size);
      break;
    case cmCFB8bit:
      DecryptCFB8(InData, OutData, Size);
      break;
    case cmCFBblock:
      DecryptCFBblock(InData, OutData, Size);
      break;
    case cmOFB:
      DecryptOFB(InData, OutData, Size);
      break;
    case cmCTR:
      DecryptCTR(InData, OutData, Size);
      break;
  }
}

std::string TQV_blockcipher::EncryptString(std::string_view Str) {
  return EncryptStringWith(static_cast<Operation>(&TQV_blockcipher::EncryptCFB8), Str);
}

std::string TQV_blockcipher::DecryptString(std::string_view Str) {
  return DecryptStringWith(static_cast<Operation>(&TQV_blockcipher::DecryptCFB8), Str);
}

}  // namespace QVcrypt2
