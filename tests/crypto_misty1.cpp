// MISTY1 with little-endian halves.
#include <gtest/gtest.h>

#include <botan/block_cipher.h>

#include <random>

#include "crypto/Misty1.h"
#include "support/hex.h"
#include "support/v1_cipher_checks.h"

using namespace testsupport;
using QVcrypt::TQV_misty1;

namespace {

// Reverses the bytes within each 4-byte half: the published cipher reads its
// halves big-endian, this one little-endian.
Bytes SwapHalves(Bytes b) {
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

}  // namespace

TEST(Misty1, IdentityAndKeySizes) {
  TQV_misty1 c;
  ExpectIdentity(c, "Misty1", 11, 128);
  ExpectKeySizeRule(c);
  try {
    c.Init(Bytes(17).data(), 136, nullptr);
    FAIL();
  } catch (const QVcrypt::Exception& e) {
    EXPECT_STREQ(e.what(), "Misty1: Invalid key size - 136");
  }
}

TEST(Misty1, KnownAnswers) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      // The published example key and plaintexts, in this cipher's byte order.
      {"00112233445566778899aabbccddeeff", "0123456789abcdef", "c22c685d7102d02e"},
      {"00112233445566778899aabbccddeeff", "fedcba9876543210", "79743d99f7ff6270"},
      {"00000000000000000000000000000000", "0000000000000000", "81624ab96f0fb76c"},
  };
  for (const auto& k : cases) {
    TQV_misty1 c;
    const Bytes key = FromHex(k.key);
    c.Init(key.data(), 128, nullptr);
    Bytes block = FromHex(k.plain);
    c.EncryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), k.cipher);
    c.DecryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), k.plain);
  }
}

// The same plaintexts give the published ciphertexts once the halves are
// swapped on the way in and out.
TEST(Misty1, PublishedVectorsUnderTheHalfSwap) {
  TQV_misty1 c;
  const Bytes key = FromHex("00112233445566778899aabbccddeeff");
  c.Init(key.data(), 128, nullptr);
  const char* vectors[][2] = {{"0123456789abcdef", "8b1da5f56ab3d07c"},
                              {"fedcba9876543210", "04b68240b13be95d"}};
  for (const auto& v : vectors) {
    Bytes block = SwapHalves(FromHex(v[0]));
    c.EncryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(SwapHalves(block)), v[1]);
  }
}

TEST(Misty1, DefaultIvAndCbcExamples) {
  TQV_misty1 c;
  const Bytes zero(20);
  c.Init(zero.data(), 128, nullptr);
  EXPECT_EQ(ToHex(c.IV()), "55fd593b35d64338");
  Bytes out(20);
  c.EncryptCBC(zero.data(), out.data(), 16);
  EXPECT_EQ(ToHex(out.data(), 16), "2f15a88b4e65bbfabe1071b0e6680a61");
  c.Reset();
  c.EncryptCBC(zero.data(), out.data(), 20);
  EXPECT_EQ(ToHex(out), "2f15a88b4e65bbfabe1071b0e6680a61df282cf2");
  c.Reset();
  c.DecryptCBC(out.data(), out.data(), 20);
  EXPECT_EQ(out, zero);

  ExpectModesOverEcb(c, FromHex("00112233445566778899aabbccddeeff"));
}

TEST(Misty1, ShortKeysAreZeroPadded) {
  std::mt19937 rng(2994);
  const Bytes block = RandomBytes(8, rng);
  for (std::size_t n : {1u, 8u, 15u}) {
    const Bytes key = RandomBytes(n, rng);
    Bytes padded = key;
    padded.resize(16);
    TQV_misty1 a, b;
    a.Init(key.data(), static_cast<std::int32_t>(n * 8), nullptr);
    b.Init(padded.data(), 128, nullptr);
    Bytes x(8), y(8);
    a.EncryptECB(block.data(), x.data());
    b.EncryptECB(block.data(), y.data());
    EXPECT_EQ(ToHex(x), ToHex(y)) << n;
  }
}

TEST(Misty1, AgreesWithBotanInCbc) {
  auto oracle = Botan::BlockCipher::create("MISTY1");
  ASSERT_TRUE(oracle);
  std::mt19937 rng(108);
  int cases = 0;
  for (std::size_t keyLen = 1; keyLen <= 16; ++keyLen)
    for (int rep = 0; rep < 16; ++rep, ++cases) {
      const Bytes key = RandomBytes(keyLen, rng);
      const Bytes iv = RandomBytes(8, rng);
      const Bytes plain = RandomBytes(8 * (1 + rng() % 40), rng);
      Bytes padded = key;
      padded.resize(16);
      oracle->set_key(padded.data(), padded.size());
      auto encrypt = [&](const std::uint8_t* in, std::uint8_t* out) {
        const Bytes swapped = SwapHalves(Bytes(in, in + 8));
        Bytes result(8);
        oracle->encrypt(swapped.data(), result.data());
        result = SwapHalves(result);
        std::copy(result.begin(), result.end(), out);
      };
      const Bytes expected = OracleCbc(encrypt, iv, plain);

      TQV_misty1 c;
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
