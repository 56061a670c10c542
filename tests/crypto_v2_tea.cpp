// The library's TEA variant: its own answers, key layout and self-test.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "crypto/QVtea.h"
#include "support/hex.h"

using namespace QVcrypt2;
using testsupport::Bytes;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Keys a fresh object each call, so the hex depends only on key, bits and the one block.
std::string Enc(const Bytes& key, std::uint32_t bits, const std::string& plainHex) {
  TQV_tea c;
  c.Init(key.data(), bits, nullptr);
  const Bytes p = FromHex(plainHex);
  Bytes out(8);
  c.EncryptECB(p.data(), out.data());
  return ToHex(out);
}

}  // namespace

TEST(Tea, ZeroKeyAnswers) {
  TQV_tea c;
  const Bytes zero(16);
  c.Init(zero.data(), 128, nullptr);
  Bytes out(8);
  c.EncryptECB(zero.data(), out.data());
  EXPECT_EQ(ToHex(out), "f88b1c2d0684458e");  // published TEA would give 41ea3a0a94baa940
  c.DecryptECB(out.data(), out.data());
  EXPECT_EQ(ToHex(out), "0000000000000000");
  // Decrypting a block that was never encrypted still gives a fixed answer.
  c.DecryptECB(zero.data(), out.data());
  EXPECT_EQ(ToHex(out), "e28c46e70236e322");
}

TEST(Tea, DefaultIvAndFirstCbcBlock) {
  TQV_tea c;
  const Bytes zero(16);
  c.Init(zero.data(), 128, nullptr);
  // With the zero key, the default vector equals the encryption of the zero block that the
  // previous test checks.
  EXPECT_EQ(ToHex(c.IV()), "f88b1c2d0684458e");
  EXPECT_EQ(ToHex(c.ChainBlock()), "f88b1c2d0684458e");
  Bytes out(8);
  // CBC on a zero block gives E(0 xor IV) = E(IV).
  c.EncryptCBC(zero.data(), out.data(), 8);
  EXPECT_EQ(ToHex(out), "726c22d4de9645a6");
}

TEST(Tea, KeyWordsAreBigEndianAndShortKeysArePadded) {
  TQV_tea c;
  const Bytes key = FromHex("0102030405060708090a0b0c0d0e0f10");
  c.Init(key.data(), 128, nullptr);
  // Bytes 01 02 03 04 form key word 0, most significant first.
  EXPECT_EQ(c.KeyData()[0], 0x01020304u);
  EXPECT_EQ(c.KeyData()[3], 0x0d0e0f10u);

  const std::string plain = "0123456789abcdef";
  // A 64-bit key reads 8 bytes and leaves the other key words zero.
  EXPECT_EQ(Enc(key, 64, plain), Enc(FromHex("01020304050607080000000000000000"), 128, plain));
  // Four bits cover no whole byte, so the key stays all zero.
  EXPECT_EQ(Enc(key, 4, plain), Enc(Bytes(16), 128, plain));
  // A whole byte does count: 8 bits of 01 are not the zero key.
  c.Init(key.data(), 8, nullptr);
  // The single byte lands in the top of word 0.
  EXPECT_EQ(c.KeyData()[0], 0x01000000u);
  EXPECT_NE(Enc(key, 8, plain), Enc(Bytes(16), 128, plain));
}

TEST(Tea, BlockHalvesAreBigEndian) {
  // Reference computation of the round on explicit words.
  const std::uint32_t k[4] = {0x00112233, 0x44556677, 0x8899aabb, 0xccddeeff};
  // y is block bytes 0 to 3 and z is bytes 4 to 7, read big-endian. The expected hex prints y then
  // z.
  std::uint32_t y = 0x01234567, z = 0x89abcdef, sum = 0;
  for (int i = 0; i < 32; ++i) {
    sum += 0x9E3779B9;
    y += (k[0] ^ z) + (z << 4) + ((z >> 5) ^ sum) + k[1];
    z += (k[2] ^ y) + (y << 4) + ((y >> 5) ^ sum) + k[3];
  }
  char expected[17];
  std::snprintf(expected, sizeof expected, "%08x%08x", y, z);
  EXPECT_EQ(Enc(FromHex("00112233445566778899aabbccddeeff"), 128, "0123456789abcdef"), expected);
}

TEST(Tea, RoundTripsAndKeySizes) {
  std::mt19937 rng(25);
  TQV_tea c;
  for (int i = 0; i < 50; ++i) {
    Bytes key(16), block(8), t(8);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    c.Init(key.data(), 128, nullptr);
    c.EncryptECB(block.data(), t.data());
    c.DecryptECB(t.data(), t.data());
    EXPECT_EQ(t, block);
  }
  const Bytes key(16, 1);
  // 124 bits is within 128 and accepted. 132 and 0 are rejected with EQV_cipher.
  EXPECT_NO_THROW(c.Init(key.data(), 124, nullptr));
  EXPECT_THROW(c.Init(key.data(), 132, nullptr), EQV_cipher);
  EXPECT_THROW(c.Init(key.data(), 0, nullptr), EQV_cipher);

  // Four bits take no key byte, so no key buffer need be given.
  TQV_tea none;
  // The key stays zero, so the default vector equals the zero-key one.
  none.Init(nullptr, 4, nullptr);
  EXPECT_EQ(ToHex(none.IV()), "f88b1c2d0684458e");
}

TEST(Tea, WipeAndClassAnswers) {
  TQV_tea c;
  const Bytes key(16, 0x42);
  c.Init(key.data(), 128, nullptr);
  c.Wipe();
  // Wipe zeros every key word and leaves the object unkeyed, so ECB then throws.
  for (auto w : c.KeyData()) EXPECT_EQ(w, 0u);
  std::uint8_t block[8] = {};
  EXPECT_THROW(c.EncryptECB(block, block), EQV_blockcipher);

  // Calls go through the base reference, so the answers come from the overrides.
  const TQV_blockcipher& base = c;
  EXPECT_EQ(base.Algorithm(), "Tea");
  EXPECT_EQ(base.Id(), 25);
  EXPECT_EQ(base.MaxKeySize(), 128);
  EXPECT_EQ(base.BlockSize(), 64);
  EXPECT_TRUE(base.SelfTest());
  EXPECT_TRUE(TQV_tea::KnownAnswerTest());
}
