// RC5-32/12: Rivest's examples, the editor's zero-key examples, the rule for
// short key words, and Crypto++'s RC5 as an independent oracle.
#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/rc5.h>
#include <gtest/gtest.h>

#include <string>

#include "crypto/RC5.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_rc5;
using namespace testsupport;

namespace {

// Builds a fresh cipher on each call, so no key schedule or chaining state carries from one key to
// the next, and encrypts a single all-zero 8-byte block under the given key.
Bytes EncryptZeroBlock(const Bytes& key) {
  TQV_rc5 c;
  return EncryptOne(c, key, Bytes(8, 0));
}

}  // namespace

TEST(RC5, IdentityAndUnkeyedState) {
  TQV_rc5 c;
  ExpectIdentity(c, "RC5", 3, 64, 2048);
}

TEST(RC5, RivestsExamplesForSixteenByteKeys) {
  // Each example's plaintext is the previous example's ciphertext.
  struct {
    const char *key, *plain, *cipher;
  } const examples[] = {
      {"00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
      {"915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
      {"783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
      {"dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
      {"5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},
  };
  TQV_rc5 c;
  // A single cipher object is passed every example, with each example's own key handed to
  // ExpectEcb.
  for (const auto& x : examples) ExpectEcb(c, x.key, x.plain, x.cipher);
}

TEST(RC5, ZeroKeysOfDifferentLengths) {
  // A 32-byte zero key fills 8 key words and a 256-byte one fills 64, so the two are different
  // keys and give different blocks.
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(32, 0))), "2057d556fef34d50");
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(256, 0))), "7b73e489f2858608");
  // One key word in both.
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(1, 0))), "ebfd9c100543c625");
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(4, 0))), "ebfd9c100543c625");
}

// With 32-bit key words, 5 bytes fill two words, the second being 05 then three zero bytes, and 8
// bytes also fill two, so the first pair matches. 4 bytes fill one word and 8 bytes fill two, so
// the second pair differs.
TEST(RC5, TrailingZeroBytesCountOnlyWhenTheyAddAKeyWord) {
  EXPECT_EQ(EncryptZeroBlock(FromHex("0102030405")), EncryptZeroBlock(FromHex("0102030405000000")));
  EXPECT_NE(EncryptZeroBlock(FromHex("01020304")), EncryptZeroBlock(FromHex("0102030400000000")));
}

TEST(RC5, ZeroKeyExamplesOfTheEditorsPass) {
  TQV_rc5 c;
  ExpectZeroKeyExamples(c, "0a4a21e222d013b2", "0702a5db3c9e8d635aa091c10828cd2da77e1a7c",
                        "07f48e217e");
  ExpectChainAfterZeroKeyCbc(c, "2493ee6350723486");
}

TEST(RC5, KeySizeRule) {
  TQV_rc5 c;
  ExpectKeySizeRule(c, {0, 12, -8, 2056});
}

TEST(RC5, MatchesCryptoPlusPlusForEveryKeyLength) {
  // Crypto++'s keying interface stops RC5 keys at 255 bytes.
  auto mode = [](int feedbackBytes) -> OracleMode {
    return [feedbackBytes](const Bytes& key, const Bytes& iv, const Bytes& data) {
      // Rounds is set to 12 to give the RC5-32/12 this file checks. The two oracle modes differ
      // only in feedbackBytes, 0 or 1.
      return CryptoPpAnyKeyLength<CryptoPP::RC5::Encryption>(
          key, iv, data, CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), 12), feedbackBytes);
    };
  };
  TQV_rc5 c;
  ExpectAgreesWithOracle(c, {mode(0), mode(1)}, 1, 0x5C5);
}
