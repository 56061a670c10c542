// RC2 keyed at an effective length of 1024 bits.
#include <gtest/gtest.h>
#include <openssl/rc2.h>

#include <random>

#include "crypto/RC2.h"
#include "support/hex.h"
#include "support/v1_cipher_checks.h"

using namespace testsupport;
using QVcrypt::TQV_rc2;

TEST(RC2, IdentityAndKeySizes) {
  TQV_rc2 c;
  ExpectIdentity(c, "RC2", 1, 1024);
  ExpectKeySizeRule(c);
  try {
    c.Init(Bytes(129).data(), 1032, nullptr);
    FAIL();
  } catch (const QVcrypt::Exception& e) {
    EXPECT_STREQ(e.what(), "RC2: Invalid key size - 1032");
  }
}

TEST(RC2, KnownAnswers) {
  struct Case {
    std::string key;
    const char *plain, *cipher;
  } cases[] = {
      // The published example keys, here at 1024 effective bits.
      {"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "db66015b97954a43"},
      {"ffffffffffffffff", "ffffffffffffffff", "7259018ec557b357"},
      {"0000000000000000", "0000000000000000", "cfa18f47ea73bd79"},
      // Zero keys of different lengths are different keys.
      {std::string(32, '0'), "0000000000000000", "1c198a838df028b7"},
      {std::string(64, '0'), "0000000000000000", "780110bc7e79d102"},
      // A full 1024-bit key is not expanded at all.
      {std::string(256, '0'), "0000000000000000", "32cea5aadb7045fd"},
  };
  for (const auto& k : cases) {
    TQV_rc2 c;
    const Bytes key = FromHex(k.key);
    c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
    Bytes block = FromHex(k.plain);
    c.EncryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), k.cipher) << k.key;
    c.DecryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), k.plain) << k.key;
  }
}

TEST(RC2, DefaultIvAndCbcExamples) {
  TQV_rc2 c;
  const Bytes zero(32);
  c.Init(zero.data(), 256, nullptr);
  EXPECT_EQ(ToHex(c.IV()), "cad4062582e17c7f");
  Bytes out(20);
  c.EncryptCBC(zero.data(), out.data(), 16);
  EXPECT_EQ(ToHex(out.data(), 16), "11c92228c3c0fce4fd7afa23c3207476");
  c.Reset();
  c.EncryptCBC(zero.data(), out.data(), 20);
  EXPECT_EQ(ToHex(out), "11c92228c3c0fce4fd7afa23c3207476ba65218b");
  c.Reset();
  c.DecryptCBC(out.data(), out.data(), 20);
  EXPECT_EQ(out, Bytes(20));

  // The editor's key: a 20-byte digest followed by twelve 0xFF bytes.
  Bytes editorKey = FromHex("a9993e364706816aba3e25717850c26c9cd0d89d");
  editorKey.resize(32, 0xFF);
  ExpectModesOverEcb(c, editorKey);
}

// OpenSSL's RC2 with the effective length fixed at 1024 bits is the same
// cipher for every key length.
TEST(RC2, AgreesWithOpenSslInCbc) {
  std::mt19937 rng(2268);
  int cases = 0;
  for (int keyLen = 1; keyLen <= 128; ++keyLen)
    for (int rep = 0; rep < 2; ++rep, ++cases) {
      const Bytes key = RandomBytes(static_cast<std::size_t>(keyLen), rng);
      Bytes iv = RandomBytes(8, rng);
      const Bytes plain = RandomBytes(8 * (1 + rng() % 40), rng);

      RC2_KEY schedule;
      RC2_set_key(&schedule, keyLen, key.data(), 1024);
      Bytes expected(plain.size()), ivCopy = iv;
      RC2_cbc_encrypt(plain.data(), expected.data(), static_cast<long>(plain.size()), &schedule,
                      ivCopy.data(), RC2_ENCRYPT);

      TQV_rc2 c;
      c.Init(key.data(), keyLen * 8, iv.data());
      Bytes cipher(plain.size());
      c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::int32_t>(plain.size()));
      ASSERT_EQ(ToHex(cipher), ToHex(expected)) << "key " << ToHex(key);
      c.Reset();
      c.DecryptCBC(cipher.data(), cipher.data(), static_cast<std::int32_t>(cipher.size()));
      ASSERT_EQ(cipher, plain);
    }
  EXPECT_EQ(cases, 256);
}
