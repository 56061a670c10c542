#pragma once
// One cipher pass, written once for both generations of the cipher library:
// the key buffer from the password, the key size rule, CBC over the document
// in slices with the chaining carried across them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "crypto/SecureFill.h"

namespace velcipherpass {

inline constexpr std::size_t KeyBufferSize = 32;
inline constexpr std::size_t SliceSize = 8192;

// 0xFF bytes with the SHA-1 digest of the password's first 255 bytes in
// bytes 0..19.
void MakeKeyBuffer(std::string_view Password, std::uint8_t (&KeyBuffer)[KeyBufferSize]);

// The first generation keeps the largest key size in each object, the second
// answers it for the class.
template <class C>
std::int32_t MaxKeySizeOf(const C& Cipher) {
  if constexpr (requires { C::GetMaxKeySize(); })
    return C::GetMaxKeySize();
  else
    return Cipher.MaxKeySize();
}

constexpr std::int32_t KeyBitsFor(std::int32_t MaxKeySize) {
  return MaxKeySize < 256 ? MaxKeySize : 256;
}

// Enciphers or deciphers Data[0..Size-1] in place with a new object of class
// C keyed from Password; Progress(offset) runs before every slice. The object
// is wiped and released when the pass ends, also when it ends in an error.
template <class C, class ProgressFn>
void Run(std::uint8_t* Data, std::size_t Size, bool Encrypt, std::string_view Password,
         ProgressFn&& Progress) {
  std::uint8_t key[KeyBufferSize];
  struct Burn {
    std::uint8_t* p;
    ~Burn() { QVsecure::Fill(p, 0xFF, KeyBufferSize); }
  } burn{key};
  MakeKeyBuffer(Password, key);
  auto cipher = std::make_unique<C>();
  cipher->Init(key, KeyBitsFor(MaxKeySizeOf(*cipher)), nullptr);
  QVsecure::Fill(key, 0xFF, KeyBufferSize);
  for (std::size_t i = 0; i < Size; i += SliceSize) {
    Progress(i);
    const auto n = static_cast<std::int32_t>(std::min(SliceSize, Size - i));
    if (Encrypt)
      cipher->EncryptCBC(Data + i, Data + i, n);
    else
      cipher->DecryptCBC(Data + i, Data + i, n);
  }
  cipher->Wipe();
}

}  // namespace velcipherpass
