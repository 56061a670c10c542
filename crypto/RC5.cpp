#include "crypto/RC5.h"

#include "crypto/RCCommon.h"

namespace QVcrypt {

using RCCommon::LoadLE;
using RCCommon::StoreLE;

TQV_rc5::TQV_rc5() : Base("RC5", 3, 64, 2048) { Wipe(); }

TQV_rc5::~TQV_rc5() { Destroy(); }

void TQV_rc5::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  RCCommon::ExpandKey(Key, Size / 8, KeyData);
}

void TQV_rc5::WipeKey() noexcept { QVsecure::Fill(KeyData, 0xFF, sizeof KeyData); }

void TQV_rc5::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  const std::uint32_t* S = KeyData;
  std::uint32_t A = LoadLE(in) + S[0], B = LoadLE(in + 4) + S[1];
#pragma GCC unroll 12
  for (int r = 1; r <= Rounds; ++r) {
    A = RotateLeft32(A ^ B, B) + S[2 * r];
    B = RotateLeft32(B ^ A, A) + S[2 * r + 1];
  }
  StoreLE(out, A);
  StoreLE(out + 4, B);
}

void TQV_rc5::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  const std::uint32_t* S = KeyData;
  std::uint32_t A = LoadLE(in), B = LoadLE(in + 4);
#pragma GCC unroll 12
  for (int r = Rounds; r >= 1; --r) {
    B = RotateRight32(B - S[2 * r + 1], A) ^ A;
    A = RotateRight32(A - S[2 * r], B) ^ B;
  }
  StoreLE(out, A - S[0]);
  StoreLE(out + 4, B - S[1]);
}

template class TQV_blockcipherT<TQV_rc5, 8>;

}  // namespace QVcrypt
