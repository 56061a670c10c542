/*
 * GOST key setup and mode instantiation: InitKey zero-pads the key to 32 bytes and reads eight
 * little-endian words into KeyData, which WipeKey fills with 0xFF.
 */
#include "crypto/Gost.h"

#include <cstring>

namespace QVcrypt {

template class TQV_blockcipherT<TQV_gost, 8>;

TQV_gost::TQV_gost() : Base("Gost", 8, 64, 256) { Wipe(); }

TQV_gost::~TQV_gost() { Destroy(); }

void TQV_gost::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  std::uint8_t buffer[32] = {};
  std::memcpy(buffer, Key, static_cast<std::size_t>(Size / 8));
  for (int i = 0; i < 8; ++i) KeyData[i] = LoadLE32(buffer + 4 * i);
  QVsecure::Fill(buffer, 0, sizeof buffer);
}

void TQV_gost::WipeKey() noexcept { QVsecure::Fill(KeyData, 0xFF, sizeof KeyData); }

}  // namespace QVcrypt
