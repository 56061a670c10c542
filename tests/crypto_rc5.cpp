// RC5-32/12: Rivest's examples, the editor's zero-key examples, the rule for
// short key words, and Crypto++'s RC5 as an independent oracle.
#include <gtest/gtest.h>
#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>

#include <string>

#include "crypto/RC5.h"
#include "support/blockcipher_checks.h"
#include "support/hex.h"

using QVcrypt::TQV_rc5;
using namespace testsupport;

namespace {

Bytes EncryptZeroBlock(const Bytes& key) {
  TQV_rc5 c;
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes block(8, 0);
  c.EncryptECB(block.data(), block.data());
  return block;
}

}  // namespace

TEST(RC5, IdentityAndUnkeyedState) { ExpectIdentity<TQV_rc5>("RC5", 3, 64, 2048); }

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
  for (const auto& x : examples) ExpectEcb<TQV_rc5>(x.key, x.plain, x.cipher);
}

TEST(RC5, ZeroKeysOfDifferentLengths) {
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(32, 0))), "2057d556fef34d50");
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(256, 0))), "7b73e489f2858608");
  // One key word in both.
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(1, 0))), "ebfd9c100543c625");
  EXPECT_EQ(ToHex(EncryptZeroBlock(Bytes(4, 0))), "ebfd9c100543c625");
}

TEST(RC5, TrailingZeroBytesCountOnlyWhenTheyAddAKeyWord) {
  EXPECT_EQ(EncryptZeroBlock(FromHex("0102030405")), EncryptZeroBlock(FromHex("0102030405000000")));
  EXPECT_NE(EncryptZeroBlock(FromHex("01020304")), EncryptZeroBlock(FromHex("0102030400000000")));
}

TEST(RC5, ZeroKeyExamplesOfTheEditorsPass) {
  ExpectZeroKeyExample<TQV_rc5>({256, "0a4a21e222d013b2",
                                 "07f2c88084725b3c2493ee6350723486a5b6deeb",
                                 "2493ee6350723486", "07f48e217e"});
}

TEST(RC5, KeySizeRule) { ExpectKeySizeRule<TQV_rc5>({0, 12, -8, 2056}, {8, 2048}); }

TEST(RC5, MatchesCryptoPlusPlusForEveryKeyLength) {
  CrossCheckCbc<TQV_rc5>(
      [](const Bytes& key, const Bytes& iv, const Bytes& plain) {
        // Crypto++ stops RC5 keys at 255 bytes; its key expansion itself
        // takes any length, so it is keyed directly.
        CryptoPP::RC5::Encryption rc5;
        rc5.UncheckedSetKey(key.data(), static_cast<unsigned>(key.size()),
                            CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), 12));
        CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(rc5, iv.data());
        Bytes out(plain.size());
        cbc.ProcessData(out.data(), plain.data(), plain.size());
        return out;
      },
      1, 0x5C5);
}
