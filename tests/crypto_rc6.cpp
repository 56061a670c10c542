// RC6-32/20: the paper's vectors, the editor's zero-key examples, and
// Crypto++'s RC6 as an independent oracle for every key length.
#include <cryptopp/algparam.h>
#include <cryptopp/rc6.h>
#include <gtest/gtest.h>

#include "crypto/RC6.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_rc6;
using namespace testsupport;

TEST(RC6, IdentityAndUnkeyedState) {
  TQV_rc6 c;
  ExpectIdentity(c, "RC6", 4, 128, 2048);
}

TEST(RC6, PaperVectors) {
  const char* zero = "00000000000000000000000000000000";
  const char* plain = "02132435465768798a9bacbdcedfe0f1";
  struct {
    const char *key, *plain, *cipher;
  } const vectors[] = {
      {"00000000000000000000000000000000", zero, "8fc3a53656b1f778c129df4e9848a41e"},
      {"0123456789abcdef0112233445566778", plain, "524e192f4715c6231f51f6367ea43f18"},
      {"000000000000000000000000000000000000000000000000", zero,
       "6cd61bcb190b30384e8a3f168690ae82"},
      {"0123456789abcdef0112233445566778899aabbccddeeff0", plain,
       "688329d019e505041e52e92af95291d4"},
      {"0000000000000000000000000000000000000000000000000000000000000000", zero,
       "8f5fbd0510d15fa893fa3fda6e857ec2"},
      {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe", plain,
       "c8241816f0d7e48920ad16a1674e5d48"},
  };
  TQV_rc6 c;
  for (const auto& v : vectors) ExpectEcb(c, v.key, v.plain, v.cipher);
}

TEST(RC6, ZeroKeyExamplesOfTheEditorsPass) {
  TQV_rc6 c;
  ExpectZeroKeyExamples(c, "0a80d6729bdb8e1b407d043051f710be",
                        "1872c1941bf60a0a9221dac70aa97396753a6952", "18b67c821b");
}

TEST(RC6, KeySizeRule) {
  TQV_rc6 c;
  ExpectKeySizeRule(c, {2056, 0, 4, -8});
}

TEST(RC6, MatchesCryptoPlusPlusForEveryKeyLength) {
  // Odd lengths complete the last key word with zeros; above 176 bytes the
  // mixing runs three times per key word instead of per table word. Crypto++
  // admits only 16, 24 and 32-byte RC6 keys through its keying interface.
  auto mode = [](int feedbackBytes) -> OracleMode {
    return [feedbackBytes](const Bytes& key, const Bytes& iv, const Bytes& data) {
      return CryptoPpAnyKeyLength<CryptoPP::RC6::Encryption>(
          key, iv, data, CryptoPP::g_nullNameValuePairs, feedbackBytes);
    };
  };
  TQV_rc6 c;
  ExpectAgreesWithOracle(c, {mode(0), mode(1)}, 1, 0x5C6);
}
