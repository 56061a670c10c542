#include "crypto/RC6.h"

#include "crypto/RCCommon.h"

namespace QVcrypt {

using RCCommon::LoadLE;
using RCCommon::StoreLE;

TQV_rc6::TQV_rc6() : Base("RC6", 4, 128, 2048) { Wipe(); }

TQV_rc6::~TQV_rc6() { Destroy(); }

void TQV_rc6::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  RCCommon::ExpandKey(Key, Size / 8, KeyData);
}

void TQV_rc6::WipeKey() noexcept { QVsecure::Fill(KeyData, 0xFF, sizeof KeyData); }

void TQV_rc6::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  const std::uint32_t* S = KeyData;
  std::uint32_t A = LoadLE(in), B = LoadLE(in + 4) + S[0];
  std::uint32_t C = LoadLE(in + 8), D = LoadLE(in + 12) + S[1];
#pragma GCC unroll 20
  for (int i = 1; i <= Rounds; ++i) {
    const std::uint32_t t = RotateLeft32(B * (2 * B + 1), 5);
    const std::uint32_t u = RotateLeft32(D * (2 * D + 1), 5);
    const std::uint32_t a = RotateLeft32(A ^ t, u) + S[2 * i];
    const std::uint32_t c = RotateLeft32(C ^ u, t) + S[2 * i + 1];
    A = B;
    B = c;
    C = D;
    D = a;
  }
  StoreLE(out, A + S[2 * Rounds + 2]);
  StoreLE(out + 4, B);
  StoreLE(out + 8, C + S[2 * Rounds + 3]);
  StoreLE(out + 12, D);
}

void TQV_rc6::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  const std::uint32_t* S = KeyData;
  std::uint32_t A = LoadLE(in) - S[2 * Rounds + 2], B = LoadLE(in + 4);
  std::uint32_t C = LoadLE(in + 8) - S[2 * Rounds + 3], D = LoadLE(in + 12);
#pragma GCC unroll 20
  for (int i = Rounds; i >= 1; --i) {
    // Undo the rotation of the four words, then the two mixes.
    const std::uint32_t a = D;
    D = C;
    C = B;
    B = A;
    A = a;
    const std::uint32_t u = RotateLeft32(D * (2 * D + 1), 5);
    const std::uint32_t t = RotateLeft32(B * (2 * B + 1), 5);
    C = RotateRight32(C - S[2 * i + 1], t) ^ u;
    A = RotateRight32(A - S[2 * i], u) ^ t;
  }
  StoreLE(out, A);
  StoreLE(out + 4, B - S[0]);
  StoreLE(out + 8, C);
  StoreLE(out + 12, D - S[1]);
}

template class TQV_blockcipherT<TQV_rc6, 16>;

}  // namespace QVcrypt
