/*
 * Builds the 32-word MISTY1 key schedule from a key of up to 16 bytes, and overwrites it with 0xFF
 * on wipe.
 */
#include "crypto/Misty1.h"

#include <cstring>

namespace QVcrypt {

template class TQV_blockcipherT<TQV_misty1, 8>;

TQV_misty1::TQV_misty1() : Base("Misty1", 11, 64, 128) { Wipe(); }

TQV_misty1::~TQV_misty1() { Destroy(); }

void TQV_misty1::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, Key, static_cast<std::size_t>(Size / 8));
  std::uint32_t* EK = KeyData;
  for (int i = 0; i < 8; ++i) EK[i] = std::uint32_t{buffer[2 * i]} << 8 | buffer[2 * i + 1];
  for (int i = 0; i < 8; ++i) {
    // Word 8+i is FI of key word i, keyed by word i+1 (word 7 wraps to 0); words 16+i and 24+i
    // hold its low 9 bits and its high 7 bits.
    EK[i + 8] = FI(EK[i], EK[(i + 1) % 8]);
    EK[i + 16] = EK[i + 8] & 0x1FF;
    EK[i + 24] = EK[i + 8] >> 9;
  }
  QVsecure::Fill(buffer, 0, sizeof buffer);
}

void TQV_misty1::WipeKey() noexcept { QVsecure::Fill(KeyData, 0xFF, sizeof KeyData); }

}  // namespace QVcrypt
