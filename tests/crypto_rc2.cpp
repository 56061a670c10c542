// RC2 keyed at an effective length of 1024 bits.
#include <gtest/gtest.h>
#include <openssl/rc2.h>

#include <random>

#include "crypto/RC2.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using namespace testsupport;
using QVcrypt::TQV_rc2;

TEST(RC2, IdentityAndKeySizes) {
  TQV_rc2 c;
  ExpectIdentity(c, "RC2", 1, 64, 1024);
  ExpectKeySizeRule(c, {0, -8, 12, 1020, 1032});
}

TEST(RC2, KnownAnswers) {
  struct Case {
    std::string key, plain, cipher;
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
  TQV_rc2 c;
  for (const auto& k : cases) ExpectEcb(c, k.key, k.plain, k.cipher);
}

TEST(RC2, DefaultIvAndCbcExamples) {
  TQV_rc2 c;
  const Bytes zero(32);
  ExpectDefaultIvAndCbc(c, zero, "cad4062582e17c7f", "11c92228c3c0fce4fd7afa23c3207476");
  ExpectDefaultIvAndCbc(c, zero, "cad4062582e17c7f", "11c92228c3c0fce4fd7afa23c3207476ba65218b");

  // The editor's key: a 20-byte digest followed by twelve 0xFF bytes.
  Bytes editorKey = FromHex("a9993e364706816aba3e25717850c26c9cd0d89d");
  editorKey.resize(32, 0xFF);
  ExpectModesOverEcb(c, editorKey);
}

// OpenSSL's RC2 with the effective length fixed at 1024 bits is the same
// cipher for every key length.
TEST(RC2, AgreesWithOpenSslInCbc) {
  RC2_KEY schedule;
  TQV_rc2 c;
  ExpectAgreesWithOracle(c, OracleFromBlock([&](const Bytes& key) -> BlockFn {
                           RC2_set_key(&schedule, static_cast<int>(key.size()), key.data(), 1024);
                           return [&](const std::uint8_t* in, std::uint8_t* out) {
                             RC2_ecb_encrypt(in, out, &schedule, RC2_ENCRYPT);
                           };
                         }),
                         2, 2268);
}
