/*
 * CAST-256 key setup, plus the compiled block modes. InitKey zero-pads the key to eight words A to
 * H, then runs 24 octaves that fill FKr and FKm. The header's quad-rounds read these tables at
 * index 4i + j. WipeKey fills both tables with 0xFF.
 */
#include "crypto/Cast256.h"

#include "crypto/CastSBoxes.h"

namespace QVcrypt {

using namespace CastShared;

TQV_cast256::TQV_cast256() : Base("Cast256", 15, 128, 256) { Wipe(); }

TQV_cast256::~TQV_cast256() { Destroy(); }

void TQV_cast256::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  std::uint8_t buffer[32] = {};
  std::memcpy(buffer, Key, static_cast<std::size_t>(Size / 8));
  std::uint32_t k[8];  // A to H
  for (int i = 0; i < 8; ++i) k[i] = LoadBE32(buffer + 4 * i);
  std::uint32_t& A = k[0];
  std::uint32_t& B = k[1];
  std::uint32_t& C = k[2];
  std::uint32_t& D = k[3];
  std::uint32_t& E = k[4];
  std::uint32_t& F = k[5];
  std::uint32_t& G = k[6];
  std::uint32_t& H = k[7];
  // Tm and Tr run on across all 24 octaves.
  std::uint32_t tm = 0x5A827999u, tr = 19;
  auto next = [&](std::uint32_t& m, std::uint32_t& r) {
    m = tm;
    r = tr & 31;
    tm += 0x6ED9EBA1u;
    tr += 17;
  };
  auto octave = [&] {
    std::uint32_t m[8], r[8];
    for (int j = 0; j < 8; ++j) next(m[j], r[j]);
    // Each step uses the word the step before just changed, so this order is part of the schedule.
    G ^= F1(H, m[0], r[0]);
    F ^= F2(G, m[1], r[1]);
    E ^= F3(F, m[2], r[2]);
    D ^= F1(E, m[3], r[3]);
    C ^= F2(D, m[4], r[4]);
    B ^= F3(C, m[5], r[5]);
    A ^= F1(B, m[6], r[6]);
    H ^= F2(A, m[7], r[7]);
  };
  // Two octaves per quad-round i; Kr takes the low five bits of A, C, E, G, and Km takes H, F, D,
  // B.
  for (int i = 0; i < 12; ++i) {
    octave();
    octave();
    FKr[4 * i + 0] = A & 31;
    FKr[4 * i + 1] = C & 31;
    FKr[4 * i + 2] = E & 31;
    FKr[4 * i + 3] = G & 31;
    FKm[4 * i + 0] = H;
    FKm[4 * i + 1] = F;
    FKm[4 * i + 2] = D;
    FKm[4 * i + 3] = B;
  }
  QVsecure::Fill(buffer, 0xFF, sizeof buffer);
  QVsecure::Fill(k, 0xFF, sizeof k);
}

void TQV_cast256::WipeKey() noexcept {
  QVsecure::Fill(FKm, 0xFF, sizeof FKm);
  QVsecure::Fill(FKr, 0xFF, sizeof FKr);
}

}  // namespace QVcrypt

// The modes are instantiated here, where the inline block routines are visible.
template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_cast256, 16>;
