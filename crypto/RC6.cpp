/*
 * RC6 key setup: the expansion shared with RC5 fills the 44-word table, and wiping overwrites it
 * with 0xFF.
 */
#include "crypto/RC6.h"

#include "crypto/RCCommon.h"

namespace QVcrypt {

TQV_rc6::TQV_rc6() : Base("RC6", 4, 128, 2048) { Wipe(); }

TQV_rc6::~TQV_rc6() { Destroy(); }

// Size is in bits: 256 gives 32 key bytes.
void TQV_rc6::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  RCCommon::ExpandKey(Key, Size / 8, KeyData);
}

void TQV_rc6::WipeKey() noexcept { QVsecure::Fill(KeyData, 0xFF, sizeof KeyData); }

}  // namespace QVcrypt
