// MISTY1 with little-endian halves.
#include <botan/block_cipher.h>
#include <gtest/gtest.h>

#include <random>

#include "crypto/Misty1.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using namespace testsupport;
using QVcrypt::TQV_misty1;

namespace {

// Reverses the bytes within each 4-byte half: the published cipher reads its
// halves big-endian, this one little-endian.
Bytes SwapHalves(Bytes b) {
  // Only whole 4-byte groups are reversed; a trailing group shorter than 4 bytes is left as it is.
  // For an 8-byte block, 01234567 89abcdef becomes 67452301 efcdab89.
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

}  // namespace

TEST(Misty1, IdentityAndKeySizes) {
  TQV_misty1 c;
  ExpectIdentity(c, "Misty1", 11, 64, 128);
  // 124 is not a whole number of bytes, and 136 is one byte past the 128-bit maximum.
  ExpectKeySizeRule(c, {0, -8, 12, 124, 136});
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
  TQV_misty1 c;
  for (const auto& k : cases) ExpectEcb(c, k.key, k.plain, k.cipher);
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
    // The plaintext's halves are swapped on the way in and the ciphertext's on the way out, so the
    // comparison is made in the published big-endian order.
    Bytes block = SwapHalves(FromHex(v[0]));
    c.EncryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(SwapHalves(block)), v[1]);
  }
}

TEST(Misty1, DefaultIvAndCbcExamples) {
  TQV_misty1 c;
  const Bytes zero(16);
  // The key is 16 zero bytes, at 128 bits.
  ExpectDefaultIvAndCbc(c, zero, "55fd593b35d64338", "2f15a88b4e65bbfabe1071b0e6680a61");
  // The 20-byte case is two blocks plus a 4-byte tail; its expected output begins with the whole
  // 16-byte result of the previous case, so the tail leaves the blocks before it unchanged.
  ExpectDefaultIvAndCbc(c, zero, "55fd593b35d64338", "2f15a88b4e65bbfabe1071b0e6680a61df282cf2");

  // The key here is the same one used in the published examples.
  ExpectModesOverEcb(c, FromHex("00112233445566778899aabbccddeeff"));
}

TEST(Misty1, ShortKeysAreZeroPadded) { ExpectShortKeysZeroPadded<TQV_misty1>({1, 8, 15}, 2994); }

TEST(Misty1, AgreesWithBotanInCbc) {
  auto oracle = Botan::BlockCipher::create("MISTY1");
  ASSERT_TRUE(oracle);
  TQV_misty1 c;
  ExpectAgreesWithOracle(c, OracleFromBlock([&](const Bytes& key) -> BlockFn {
                           // Botan's MISTY1 takes a 16-byte key, so shorter keys are
                           // zero-extended, matching this cipher's own padding.
                           Bytes padded = key;
                           padded.resize(16);
                           oracle->set_key(padded.data(), padded.size());
                           return [&](const std::uint8_t* in, std::uint8_t* out) {
                             // Botan reads each half big-endian, so every block is half-swapped
                             // before Botan's encryption and swapped back after it. This makes
                             // Botan behave like this little-endian cipher.
                             Bytes block = SwapHalves(Bytes(in, in + 8));
                             oracle->encrypt(block.data(), block.data());
                             block = SwapHalves(block);
                             std::copy(block.begin(), block.end(), out);
                           };
                         }),
                         16, 108);
}
