/*
 * Blowfish key setup: InitKey loads the constant P and S tables, XORs the key into P, then
 * overwrites P and S with chained encryptions; WipeKey fills both with 0xFF.
 */
#include "crypto/Blowfish.h"

#include <cstring>

#include "crypto/BlowfishPi.h"

namespace QVcrypt {

TQV_blowfish::TQV_blowfish() : Base("Blowfish", 5, 64, 448) { Wipe(); }

TQV_blowfish::~TQV_blowfish() { Destroy(); }

void TQV_blowfish::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  // Short keys are cycled, not padded, so the key is read where it stands.
  const std::int32_t n = Size / 8;
  std::memcpy(PBox, BlowfishPi::P, sizeof PBox);
  std::memcpy(SBox, BlowfishPi::S, sizeof SBox);
  std::int32_t j = 0;
  for (auto& p : PBox) {
    std::uint32_t w = 0;
    for (int k = 0; k < 4; ++k) {
      // Bytes are packed big-endian and cycled: a five-byte key gives PBox[1] bytes 4, 0, 1, 2.
      w = (w << 8) | Key[j];
      j = (j + 1) % n;
    }
    p ^= w;
  }
  std::uint32_t l = 0, r = 0;
  // Each encryption starts from the last output and uses the boxes as replaced so far, so P must
  // precede S.
  for (int i = 0; i < 18; i += 2) {
    EncryptWords(l, r);
    PBox[i] = l;
    PBox[i + 1] = r;
  }
  for (auto& box : SBox) {
    for (int i = 0; i < 256; i += 2) {
      EncryptWords(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void TQV_blowfish::WipeKey() noexcept {
  QVsecure::Fill(SBox, 0xFF, sizeof SBox);
  QVsecure::Fill(PBox, 0xFF, sizeof PBox);
}

}  // namespace QVcrypt
