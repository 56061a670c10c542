/*
 * RC5 key setup: the expansion shared with RC6 fills the 26-word table, and wiping overwrites it
 * with 0xFF.
 */
#include "crypto/RC5.h"

#include "crypto/RCCommon.h"

namespace QVcrypt {

TQV_rc5::TQV_rc5() : Base("RC5", 3, 64, 2048) { Wipe(); }

TQV_rc5::~TQV_rc5() { Destroy(); }

// Size is in bits: 128 gives 16 key bytes.
void TQV_rc5::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  RCCommon::ExpandKey(Key, Size / 8, KeyData);
}

void TQV_rc5::WipeKey() noexcept { QVsecure::Fill(KeyData, 0xFF, sizeof KeyData); }

}  // namespace QVcrypt
