// GOST 28147-89 with the R 34.11-94 test S-boxes.
#include <botan/block_cipher.h>
#include <gtest/gtest.h>

#include <random>

#include "crypto/Gost.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using namespace testsupport;
using QVcrypt::TQV_gost;

TEST(Gost, IdentityAndKeySizes) {
  TQV_gost c;
  ExpectIdentity(c, "Gost", 8, 64, 256);
  ExpectKeySizeRule(c, {0, -8, 12, 252, 264});
}

TEST(Gost, ZeroKeyKnownAnswersAndSelfInverse) {
  TQV_gost c;
  ExpectEcb(c, std::string(64, '0'), "0000000000000000", "c9fdc2a6e20b6112");

  const Bytes zero(32);
  c.Init(zero.data(), 256, nullptr);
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
  ExpectDefaultIvAndCbc(c, zero, "444e36a967fe9b02", "ffffffffffffffff444e36a967fe9b02");
  ExpectDefaultIvAndCbc(c, zero, "444e36a967fe9b02", "ffffff");

  ExpectModesOverEcb(c,
                     FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
}

TEST(Gost, ShortKeysAreZeroPadded) { ExpectShortKeysZeroPadded<TQV_gost>({1, 5, 16, 31}, 8); }

// Botan's GOST with the same parameter set reads key and block words
// little-endian and writes N2 first, as this cipher does.
TEST(Gost, AgreesWithBotanInCbc) {
  auto oracle = Botan::BlockCipher::create("GOST-28147-89(R3411_94_TestParam)");
  ASSERT_TRUE(oracle);
  TQV_gost c;
  ExpectAgreesWithOracle(c, OracleFromBlock([&](const Bytes& key) -> BlockFn {
                           Bytes padded = key;
                           padded.resize(32);
                           oracle->set_key(padded.data(), padded.size());
                           return [&](const std::uint8_t* in, std::uint8_t* out) {
                             oracle->encrypt(in, out);
                           };
                         }),
                         8, 28147);
}
