// GOST 28147-89 with the R 34.11-94 test S-boxes.
#include <gtest/gtest.h>

#include <botan/block_cipher.h>

#include <random>

#include "crypto/Gost.h"
#include "support/hex.h"
#include "support/v1_cipher_checks.h"

using namespace testsupport;
using QVcrypt::TQV_gost;

namespace {

Bytes Ecb(const Bytes& key, const Bytes& block) {
  TQV_gost c;
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes out(8);
  c.EncryptECB(block.data(), out.data());
  return out;
}

}  // namespace

TEST(Gost, IdentityAndKeySizes) {
  TQV_gost c;
  ExpectIdentity(c, "Gost", 8, 256);
  ExpectKeySizeRule(c);
  try {
    c.Init(Bytes(40).data(), 264, nullptr);
    FAIL();
  } catch (const QVcrypt::Exception& e) {
    EXPECT_STREQ(e.what(), "Gost: Invalid key size - 264");
  }
}

TEST(Gost, ZeroKeyKnownAnswersAndSelfInverse) {
  TQV_gost c;
  const Bytes zero(32);
  c.Init(zero.data(), 256, nullptr);
  std::uint8_t block[8] = {};
  c.EncryptECB(block, block);
  EXPECT_EQ(ToHex(block, 8), "c9fdc2a6e20b6112");
  c.DecryptECB(block, block);
  EXPECT_EQ(ToHex(block, 8), "0000000000000000");

  // Eight equal key words make the schedule a palindrome: E is its own inverse.
  const Bytes start = FromHex("0123456789abcdef");
  Bytes work = start;
  c.EncryptECB(work.data(), work.data());
  c.EncryptECB(work.data(), work.data());
  EXPECT_EQ(work, start);
}

TEST(Gost, DefaultIvAndCbcExamples) {
  TQV_gost c;
  const Bytes zero(32);
  c.Init(zero.data(), 256, nullptr);
  EXPECT_EQ(ToHex(c.IV()), "444e36a967fe9b02");
  EXPECT_EQ(ToHex(c.ChainBlock()), "444e36a967fe9b02");
  Bytes out(16);
  c.EncryptCBC(zero.data(), out.data(), 16);
  EXPECT_EQ(ToHex(out), "ffffffffffffffff444e36a967fe9b02");
  c.Reset();
  c.EncryptCBC(zero.data(), out.data(), 3);
  EXPECT_EQ(ToHex(out.data(), 3), "ffffff");

  ExpectModesOverEcb(c, FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
}

TEST(Gost, ShortKeysAreZeroPadded) {
  std::mt19937 rng(8);
  const Bytes block = RandomBytes(8, rng);
  for (std::size_t n : {1u, 5u, 16u, 31u}) {
    const Bytes key = RandomBytes(n, rng);
    Bytes padded = key;
    padded.resize(32);
    EXPECT_EQ(ToHex(Ecb(key, block)), ToHex(Ecb(padded, block))) << n;
  }
}

// Botan's GOST with the same parameter set reads key and block words
// little-endian and writes N2 first, as this cipher does.
TEST(Gost, AgreesWithBotanInCbc) {
  auto oracle = Botan::BlockCipher::create("GOST-28147-89(R3411_94_TestParam)");
  ASSERT_TRUE(oracle);
  std::mt19937 rng(28147);
  int cases = 0;
  for (std::size_t keyLen = 1; keyLen <= 32; ++keyLen)
    for (int rep = 0; rep < 8; ++rep, ++cases) {
      const Bytes key = RandomBytes(keyLen, rng);
      const Bytes iv = RandomBytes(8, rng);
      const Bytes plain = RandomBytes(8 * (1 + rng() % 40), rng);
      Bytes padded = key;
      padded.resize(32);
      oracle->set_key(padded.data(), padded.size());
      const Bytes expected =
          OracleCbc([&](const std::uint8_t* in, std::uint8_t* out) { oracle->encrypt(in, out); },
                    iv, plain);

      TQV_gost c;
      c.Init(key.data(), static_cast<std::int32_t>(keyLen * 8), iv.data());
      Bytes cipher(plain.size());
      c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::int32_t>(plain.size()));
      ASSERT_EQ(ToHex(cipher), ToHex(expected)) << "key " << ToHex(key);
      c.Reset();
      c.DecryptCBC(cipher.data(), cipher.data(), static_cast<std::int32_t>(cipher.size()));
      ASSERT_EQ(cipher, plain);
    }
  EXPECT_EQ(cases, 256);
}
