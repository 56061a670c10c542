// Blowfish: the published vectors, the editor's zero-key examples, key
// cycling, and OpenSSL's Blowfish as an independent oracle.
#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <cstring>
#include <string>

#include "crypto/Blowfish.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_blowfish;
using namespace testsupport;

namespace {

// Key, plaintext and ciphertext as hexadecimal strings of one 8-byte block.
struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Eric Young's test set published with Blowfish: 8-byte keys.
constexpr Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
    {"07a1133e4a0b2686", "0248d43806f67172", "1730e5778bea1da4"},
    {"3849674c2602319e", "51454b582ddf440a", "a25e7856cf2651eb"},
    {"04b915ba43feb5b6", "42fd443059577fa2", "353882b109ce8f1a"},
    {"0113b970fd34f2ce", "059b5e0851cf143a", "48f4d0884c379918"},
    {"0170f175468fb5e6", "0756d8e0774761d2", "432193b78951fc98"},
    {"43297fad38e373fe", "762514b829bf486a", "13f04154d69d1ae5"},
    {"07a7137045da2a16", "3bdd119049372802", "2eedda93ffd39c79"},
    {"04689104c2fd3b2f", "26955f6835af609a", "d887e0393c2da6e3"},
    {"37d06bb516cb7546", "164d5e404f275232", "5f99d04f5b163969"},
    {"1f08260d1ac2465e", "6b056e18759f5cca", "4a057a3b24d3977b"},
    {"584023641aba6176", "004bd6ef09176062", "452031c1e4fada8e"},
    {"025816164629b007", "480d39006ee762f2", "7555ae39f59b87bd"},
    {"49793ebc79b3258f", "437540c8698f3cfa", "53c55f9cb49fc019"},
    {"4fb05e1515ab73a7", "072d43a077075292", "7a8e7bfa937e89a3"},
    {"49e95d6d4ca229bf", "02fe55778117f12a", "cf9c5d7a4986adb5"},
    {"018310dc409b26d6", "1d9d5c5018f728c2", "d1abb290658bc778"},
    {"1c587f1c13924fef", "305532286d6f295a", "55cb3774d13ef201"},
    {"0101010101010101", "0123456789abcdef", "fa34ec4847b268b2"},
    {"1f1f1f1f0e0e0e0e", "0123456789abcdef", "a790795108ea3cae"},
    {"e0fee0fef1fef1fe", "0123456789abcdef", "c39e072d9fac631d"},
    {"0000000000000000", "ffffffffffffffff", "014933e0cdaff6e4"},
    {"ffffffffffffffff", "0000000000000000", "f21e9a77b71c49bc"},
    {"0123456789abcdef", "0000000000000000", "245946885754369a"},
    {"fedcba9876543210", "ffffffffffffffff", "6b5c5a9c5d9e0a5a"},
};

// The same set's variable-key-length vectors: the first 1 to 24 bytes of one
// key, one plaintext.
constexpr const char* kLongKey = "f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677";
// Entry n - 1 is the ciphertext under the first n bytes of kLongKey.
constexpr const char* kVariableKeyCipher[24] = {
    "f9ad597c49db005e", "e91d21c1d961a6d6", "e9c2b70a1bc65cf3", "be1e639408640f05",
    "b39e44481bdb1e6e", "9457aa83b1928c0d", "8bb77032f960629d", "e87a244e2cc85e82",
    "15750e7a4f4ec577", "122ba70b3ab64ae0", "3a833c9affc537f6", "9409da87a90f6bf2",
    "884f80625060b8b4", "1f85031c19e11968", "79d9373a714ca34f", "93142887ee3be15c",
    "03429e838ce2d14b", "a4299e27469ff67b", "afd5aed1c1bc96a8", "10851c0e3858da9f",
    "e6f51ed79b9db21f", "64a6e14afd36b46f", "80c7d7d45a5479ad", "05044b62fa52d080",
};

}  // namespace

TEST(Blowfish, IdentityAndUnkeyedState) {
  TQV_blowfish c;
  // 64 and 448 agree with Blowfish's block size and longest key, in bits.
  ExpectIdentity(c, "Blowfish", 5, 64, 448);
}

TEST(Blowfish, PublishedEcbVectors) {
  TQV_blowfish c;
  // One cipher object is re-keyed for each vector, so every Init must replace the previous key's
  // state.
  for (const auto& v : kEcbVectors) ExpectEcb(c, v.key, v.plain, v.cipher);
}

TEST(Blowfish, PublishedVariableKeyLengthVectors) {
  TQV_blowfish c;
  const std::string key = kLongKey;
  // Two hexadecimal digits per byte: n = 3 takes "f0e1d2".
  for (std::size_t n = 1; n <= 24; ++n)
    ExpectEcb(c, key.substr(0, 2 * n), "fedcba9876543210", kVariableKeyCipher[n - 1]);
}

TEST(Blowfish, PublishedCbcExampleOfWholeBlocks) {
  // "7654321 Now is the time for " and its terminating zero, padded with zeros.
  const Bytes key = FromHex("0123456789abcdeff0e1d2c3b4a59687");
  const Bytes iv = FromHex("fedcba9876543210");
  // 28 characters, then the terminating zero and three zero pad bytes, make 4 whole blocks.
  Bytes data(32, 0);
  std::memcpy(data.data(), "7654321 Now is the time for ", 28);
  TQV_blowfish c;
  // The size is given in bits: 16 bytes of key are 128.
  c.Init(key.data(), 128, iv.data());
  // Encrypts in place, with the same pointer as source and target.
  c.EncryptCBC(data.data(), data.data(), 32);
  EXPECT_EQ(ToHex(data), "6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc");
}

TEST(Blowfish, ZeroKeyExamplesOfTheEditorsPass) {
  TQV_blowfish c;
  ExpectZeroKeyExamples(c, "014933e0cdaff6e4", "20321ef45b8b2bfebc953d981272cf628a3a5799",
                        "2059b44c8a");
  ExpectChainAfterZeroKeyCbc(c, "2423b395a30038b1");
}

TEST(Blowfish, ShortKeysAreCycledAndBytesBehindSizeAreNeverRead) {
  TQV_blowfish c;
  const Bytes zero(8, 0);
  // Exactly sized buffers: AddressSanitizer sees any read behind the key.
  EXPECT_EQ(ToHex(EncryptOne(c, Bytes(8, 0), zero)), "4ef997456198dd78");
  EXPECT_EQ(ToHex(EncryptOne(c, Bytes(32, 0), zero)), "4ef997456198dd78");
  EXPECT_EQ(ToHex(EncryptOne(c, Bytes(1, 0), zero)), "4ef997456198dd78");

  const Bytes block = FromHex("0123456789abcdef");
  const Bytes once = EncryptOne(c, Bytes{0xA7}, block);
  // One byte 0xA7 cycled equals 8 and 56 bytes of it; 56 bytes is the 448-bit maximum.
  EXPECT_EQ(once, EncryptOne(c, Bytes(8, 0xA7), block));
  EXPECT_EQ(once, EncryptOne(c, Bytes(56, 0xA7), block));
  const Bytes three = {0x01, 0x02, 0x03};
  // Three bytes act as if repeated four times, to 12 bytes.
  EXPECT_EQ(EncryptOne(c, three, block), EncryptOne(c, FromHex("010203010203010203010203"), block));
  // The same 3 bytes followed by others, with Size still 24.
  EXPECT_EQ(EncryptOne(c, three, block), EncryptOne(c, FromHex("010203ffffff"), block, 24));
}

TEST(Blowfish, KeySizeRule) {
  TQV_blowfish c;
  // Sizes of zero, below zero, not a multiple of 8, and 8 bits over 448.
  ExpectKeySizeRule(c, {0, 4, -8, 12, 456});
}

TEST(Blowfish, MatchesOpenSslForEveryKeyLength) {
  // OpenSSL offers no 8-bit CFB for Blowfish: that mode runs over its ECB.
  BF_KEY ecb;
  const CipherOracle o{[](const Bytes& key, const Bytes& iv, const Bytes& plain) {
                         BF_KEY schedule;
                         BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
                         // BF_cbc_encrypt updates the IV it is handed, so a copy keeps the
                         // caller's iv untouched.
                         Bytes ivec = iv, out(plain.size());
                         BF_cbc_encrypt(plain.data(), out.data(), static_cast<long>(plain.size()),
                                        &schedule, ivec.data(), BF_ENCRYPT);
                         return out;
                       },
                       OracleFromBlock([&](const Bytes& key) -> BlockFn {
                         BF_set_key(&ecb, static_cast<int>(key.size()), key.data());
                         return [&](const std::uint8_t* in, std::uint8_t* out) {
                           BF_ecb_encrypt(in, out, &ecb, BF_ENCRYPT);
                         };
                       }).cfb8};
  TQV_blowfish c;
  ExpectAgreesWithOracle(c, o, 5, 0xB10F);
}
