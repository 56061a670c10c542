#include "crypto/Cast128.h"

#include "crypto/CastSBoxes.h"

namespace QVcrypt {

using namespace CastShared;

namespace {

// One half of the key schedule of RFC 2144: from the key words x, sixteen
// subkeys into K. x is left holding the state the second half starts from.
// Byte j of a 16-byte state (j = 0 is the top byte of word 0) is At(w, j).
inline std::uint32_t At(const std::uint32_t* w, int j) noexcept {
  return (w[j >> 2] >> (24 - 8 * (j & 3))) & 0xFF;
}

void ScheduleHalf(std::uint32_t* x, std::uint32_t* K) noexcept {
  std::uint32_t z[4];
  auto zFromX = [&] {
    z[0] =
        x[0] ^ S5[At(x, 0xD)] ^ S6[At(x, 0xF)] ^ S7[At(x, 0xC)] ^ S8[At(x, 0xE)] ^ S7[At(x, 0x8)];
    z[1] =
        x[2] ^ S5[At(z, 0x0)] ^ S6[At(z, 0x2)] ^ S7[At(z, 0x1)] ^ S8[At(z, 0x3)] ^ S8[At(x, 0xA)];
    z[2] =
        x[3] ^ S5[At(z, 0x7)] ^ S6[At(z, 0x6)] ^ S7[At(z, 0x5)] ^ S8[At(z, 0x4)] ^ S5[At(x, 0x9)];
    z[3] =
        x[1] ^ S5[At(z, 0xA)] ^ S6[At(z, 0x9)] ^ S7[At(z, 0xB)] ^ S8[At(z, 0x8)] ^ S6[At(x, 0xB)];
  };
  auto xFromZ = [&] {
    x[0] =
        z[2] ^ S5[At(z, 0x5)] ^ S6[At(z, 0x7)] ^ S7[At(z, 0x4)] ^ S8[At(z, 0x6)] ^ S7[At(z, 0x0)];
    x[1] =
        z[0] ^ S5[At(x, 0x0)] ^ S6[At(x, 0x2)] ^ S7[At(x, 0x1)] ^ S8[At(x, 0x3)] ^ S8[At(z, 0x2)];
    x[2] =
        z[1] ^ S5[At(x, 0x7)] ^ S6[At(x, 0x6)] ^ S7[At(x, 0x5)] ^ S8[At(x, 0x4)] ^ S5[At(z, 0x1)];
    x[3] =
        z[3] ^ S5[At(x, 0xA)] ^ S6[At(x, 0x9)] ^ S7[At(x, 0xB)] ^ S8[At(x, 0x8)] ^ S6[At(z, 0x3)];
  };
  // Each group of four subkeys reads five bytes of z or x as the RFC lists
  // them; the fifth goes through S5, S6, S7 and S8 in turn.
  static constexpr const Table* extra[4] = {&S5, &S6, &S7, &S8};
  auto keys = [&](const std::uint32_t* w, std::uint32_t* k, const int(&b)[4][5]) {
    for (int i = 0; i < 4; ++i)
      k[i] = S5[At(w, b[i][0])] ^ S6[At(w, b[i][1])] ^ S7[At(w, b[i][2])] ^ S8[At(w, b[i][3])] ^
             (*extra[i])[At(w, b[i][4])];
  };
  static constexpr int k1[4][5] = {{0x8, 0x9, 0x7, 0x6, 0x2},
                                   {0xA, 0xB, 0x5, 0x4, 0x6},
                                   {0xC, 0xD, 0x3, 0x2, 0x9},
                                   {0xE, 0xF, 0x1, 0x0, 0xC}};
  static constexpr int k2[4][5] = {{0x3, 0x2, 0xC, 0xD, 0x8},
                                   {0x1, 0x0, 0xE, 0xF, 0xD},
                                   {0x7, 0x6, 0x8, 0x9, 0x3},
                                   {0x5, 0x4, 0xA, 0xB, 0x7}};
  static constexpr int k3[4][5] = {{0x3, 0x2, 0xC, 0xD, 0x9},
                                   {0x1, 0x0, 0xE, 0xF, 0xC},
                                   {0x7, 0x6, 0x8, 0x9, 0x2},
                                   {0x5, 0x4, 0xA, 0xB, 0x6}};
  static constexpr int k4[4][5] = {{0x8, 0x9, 0x7, 0x6, 0x3},
                                   {0xA, 0xB, 0x5, 0x4, 0x7},
                                   {0xC, 0xD, 0x3, 0x2, 0x8},
                                   {0xE, 0xF, 0x1, 0x0, 0xD}};
  zFromX();
  keys(z, K, k1);
  xFromZ();
  keys(x, K + 4, k2);
  zFromX();
  keys(z, K + 8, k3);
  xFromZ();
  keys(x, K + 12, k4);
  QVsecure::Fill(z, 0xFF, sizeof z);
}

}  // namespace

TQV_cast128::TQV_cast128() : Base("Cast128", 7, 64, 128) { Wipe(); }

TQV_cast128::~TQV_cast128() { Destroy(); }

void TQV_cast128::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  const std::int32_t n = Size / 8;
  FRounds = n <= 10 ? 12 : 16;
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, Key, static_cast<std::size_t>(n));
  std::uint32_t x[4], K[32];
  for (int i = 0; i < 4; ++i) x[i] = LoadBE32(buffer + 4 * i);
  ScheduleHalf(x, K);
  ScheduleHalf(x, K + 16);
  for (int i = 0; i < 16; ++i) {
    FKm[i] = K[i];
    FKr[i] = K[16 + i] & 31;
  }
  QVsecure::Fill(buffer, 0xFF, sizeof buffer);
  QVsecure::Fill(x, 0xFF, sizeof x);
  QVsecure::Fill(K, 0xFF, sizeof K);
}

std::size_t TQV_cast128::EncryptCBCBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                          std::size_t Count, std::uint8_t* Chain) const noexcept {
  // The chaining block as the words the next input is XORed with.
  std::uint32_t cl = LoadBE32(Chain), cr = LoadBE32(Chain + 4);
  for (std::size_t i = 0; i < Count; ++i, In += 8, Out += 8) {
    std::uint32_t L = LoadBE32(In) ^ cl, R = LoadBE32(In + 4) ^ cr;
    EncryptWords(L, R);
    StoreBE32(Out, R);
    StoreBE32(Out + 4, L);
    cl = R;
    cr = L;
  }
  StoreBE32(Chain, cl);
  StoreBE32(Chain + 4, cr);
  return Count;
}

void TQV_cast128::WipeKey() noexcept {
  QVsecure::Fill(FKm, 0xFF, sizeof FKm);
  QVsecure::Fill(FKr, 0xFF, sizeof FKr);
}

}  // namespace QVcrypt

template class QVcrypt::TQV_blockcipherT<QVcrypt::TQV_cast128, 8>;
