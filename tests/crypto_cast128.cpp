// CAST-128: the examples and maintenance test of RFC 2144, the round-count
// rule, the editor's zero-key examples, the wiped state, and OpenSSL's CAST5
// as an independent oracle.
#include <gtest/gtest.h>
#include <openssl/cast.h>

#include <string>

#include "crypto/Cast128.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_cast128;
using namespace testsupport;

namespace {

// The 16-byte key of the RFC 2144 examples; its prefixes give the shorter keys below.
const char kRfcKey[] = "0123456712345678234567893456789a";

}  // namespace

TEST(Cast128, IdentityAndUnkeyedState) {
  TQV_cast128 c;
  ExpectIdentity(c, "Cast128", 7, 64, 128);
  // Before any Init, every masking and rotation subkey word holds 0xFFFFFFFF.
  for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
}

TEST(Cast128, KnownAnswers) {
  struct {
    const char *key, *plain, *cipher;
    std::int32_t rounds;
  } const cases[] = {
      // RFC 2144 B.1: 128-, 80- and 40-bit keys.
      {kRfcKey, "0123456789abcdef", "238b4fe5847e44b2", 16},
      {"01234567123456782345", "0123456789abcdef", "eb6a711a2c02271b", 12},
      {"0123456712", "0123456789abcdef", "7ac816d16e9b302e", 12},
      // The round count follows the size given, not the significant bytes.
      {"0123456712000000000000", "0123456789abcdef", "f00b0530833d7444", 16},
      {"01234567120000000000000000000000", "0123456789abcdef", "f00b0530833d7444", 16},
      {"00000000000000000000000000000000", "0000000000000000", "13c502b354d53871", 16},
  };
  TQV_cast128 c;
  for (const auto& x : cases) {
    ExpectEcb(c, x.key, x.plain, x.cipher);
    EXPECT_EQ(c.Rounds(), x.rounds) << x.key;
  }
}

TEST(Cast128, TwelveRoundsUpToEightyBitsSixteenAbove) {
  TQV_cast128 c;
  const Bytes key = FromHex(kRfcKey);
  for (std::int32_t size = 8; size <= 128; size += 8) {
    c.Init(key.data(), size, nullptr);
    // The switch falls between 80 bits (12 rounds) and 88 bits (16 rounds).
    EXPECT_EQ(c.Rounds(), size <= 80 ? 12 : 16) << size;
  }
}

// RFC 2144 B.2: a million rounds of re-keying with 128-bit keys.
TEST(Cast128, FullMaintenanceTest) {
  // a and b both start as the RFC key. Each pass encrypts both halves of a under b, then both
  // halves of b under the new a.
  Bytes a = FromHex(kRfcKey), b = a;
  const std::uint8_t iv[8] = {};  // saves the default IV's extra encryption
  TQV_cast128 c;
  for (int i = 0; i < 1000000; ++i) {
    c.Init(b.data(), 128, iv);
    c.EncryptECB(&a[0], &a[0]);
    c.EncryptECB(&a[8], &a[8]);
    c.Init(a.data(), 128, iv);
    c.EncryptECB(&b[0], &b[0]);
    c.EncryptECB(&b[8], &b[8]);
  }
  // The values published in RFC 2144 B.2 after the millionth pass.
  EXPECT_EQ(ToHex(a), "eea9d0a249fd3ba6b3436fb89d6dca92");
  EXPECT_EQ(ToHex(b), "b2c95eb00c31ad7180ac05b8e83d696e");
}

TEST(Cast128, ZeroKeyExamplesOfTheEditorsPass) {
  TQV_cast128 c;
  ExpectZeroKeyExamples(c, "bb141bd151a30266", "782cfb911d026501c8dc3c9412fa5c33060cfbc1",
                        "78cf5756f4", 128);
  ExpectChainAfterZeroKeyCbc(c, "b3eaf401afcd9de9", 128);
}

TEST(Cast128, WipeFillsTheSubkeysAndKeepsTheRoundCount) {
  TQV_cast128 c;
  const Bytes key = FromHex(kRfcKey);
  for (std::int32_t size : {40, 128}) {
    c.Init(key.data(), size, nullptr);
    // CAST-128 rotation amounts are 5 bits, so every Kr word after Init lies below 32.
    for (auto r : c.Kr()) EXPECT_LT(r, 32u);
    const std::int32_t rounds = c.Rounds();
    // Wipe fills the key material, IV and chain block with 0xFF, but leaves the round count from
    // the last Init.
    c.Wipe();
    EXPECT_EQ(c.Rounds(), rounds);
    EXPECT_FALSE(c.Initialized());
    for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
    for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
    EXPECT_TRUE(AllBytesAre(c.IV(), 0xFF));
    EXPECT_TRUE(AllBytesAre(c.ChainBlock(), 0xFF));
    std::uint8_t block[8] = {};
    // A wiped cipher refuses to work and reports that it is not initialized.
    try {
      c.DecryptECB(block, block);
      ADD_FAILURE() << "no exception";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Cast128: Not initialized");
    }
  }
}

TEST(Cast128, KeySizeRule) {
  TQV_cast128 c;
  // Sizes of zero, not a multiple of 8, below zero, and 8 bits over 128.
  ExpectKeySizeRule(c, {0, 12, -8, 136});
}

TEST(Cast128, MatchesOpenSslForEveryKeyLength) {
  // OpenSSL pads short keys with zeros too, and runs 12 rounds up to 80 bits.
  // OpenSSL offers no 8-bit CFB for CAST5: that mode runs over its ECB.
  CAST_KEY ecb;
  const CipherOracle o{[](const Bytes& key, const Bytes& iv, const Bytes& plain) {
                         CAST_KEY ks;
                         CAST_set_key(&ks, static_cast<int>(key.size()), key.data());
                         // CAST_cbc_encrypt updates the IV it is handed, so v is a copy.
                         Bytes out(plain.size()), v = iv;
                         CAST_cbc_encrypt(plain.data(), out.data(), static_cast<long>(plain.size()),
                                          &ks, v.data(), CAST_ENCRYPT);
                         return out;
                       },
                       OracleFromBlock([&](const Bytes& key) -> BlockFn {
                         // The schedule outside the lambdas must outlive o, because the block
                         // function refers to it.
                         CAST_set_key(&ecb, static_cast<int>(key.size()), key.data());
                         return [&](const std::uint8_t* in, std::uint8_t* out) {
                           CAST_ecb_encrypt(in, out, &ecb, CAST_ENCRYPT);
                         };
                       }).cfb8};
  TQV_cast128 c;
  ExpectAgreesWithOracle(c, o, 20, 0xCA5);
}
