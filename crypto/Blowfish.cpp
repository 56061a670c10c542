#include "crypto/Blowfish.h"

#include <cstring>

#include "crypto/BlowfishPi.h"

namespace QVcrypt {

namespace {

inline std::uint32_t LoadBE(const std::uint8_t* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

inline void StoreBE(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

TQV_blowfish::TQV_blowfish() : Base("Blowfish", 5, 64, 448) { Wipe(); }

TQV_blowfish::~TQV_blowfish() { Destroy(); }

inline std::uint32_t TQV_blowfish::F(std::uint32_t X) const noexcept {
  return ((SBox[0][X >> 24] + SBox[1][(X >> 16) & 0xFF]) ^ SBox[2][(X >> 8) & 0xFF]) +
         SBox[3][X & 0xFF];
}

inline void TQV_blowfish::EncryptWords(std::uint32_t& Left, std::uint32_t& Right) const noexcept {
  std::uint32_t l = Left ^ PBox[0], r = Right;
#pragma GCC unroll 8
  for (int i = 1; i < 17; i += 2) {
    r ^= F(l) ^ PBox[i];
    l ^= F(r) ^ PBox[i + 1];
  }
  Left = r ^ PBox[17];
  Right = l;
}

void TQV_blowfish::EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  std::uint32_t l = LoadBE(in), r = LoadBE(in + 4);
  EncryptWords(l, r);
  StoreBE(out, l);
  StoreBE(out + 4, r);
}

void TQV_blowfish::DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
  auto in = static_cast<const std::uint8_t*>(InBlock);
  auto out = static_cast<std::uint8_t*>(OutBlock);
  std::uint32_t l = LoadBE(in) ^ PBox[17], r = LoadBE(in + 4);
#pragma GCC unroll 8
  for (int i = 16; i > 0; i -= 2) {
    r ^= F(l) ^ PBox[i];
    l ^= F(r) ^ PBox[i - 1];
  }
  StoreBE(out, r ^ PBox[0]);
  StoreBE(out + 4, l);
}

void TQV_blowfish::InitKey(const std::uint8_t* Key, std::int32_t Size) {
  // Short keys are cycled, not padded, so the key is read where it stands.
  const std::int32_t n = Size / 8;
  std::memcpy(PBox, BlowfishPi::P, sizeof PBox);
  std::memcpy(SBox, BlowfishPi::S, sizeof SBox);
  std::int32_t j = 0;
  for (auto& p : PBox) {
    std::uint32_t w = 0;
    for (int k = 0; k < 4; ++k) {
      w = (w << 8) | Key[j];
      j = (j + 1) % n;
    }
    p ^= w;
  }
  std::uint32_t l = 0, r = 0;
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

template class TQV_blockcipherT<TQV_blowfish, 8>;

}  // namespace QVcrypt
