// Rijndael (AES): FIPS-197 and the worked examples, the key-length rules, the
// wiped state, and a cross-check against OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "crypto/Rijndael.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_rijndael;
using testsupport::Bytes;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

std::string RoundKeyHex(const TQV_rijndael& c, int row, bool inverse = false) {
  const auto& keys = inverse ? c.InvRoundKeys() : c.RoundKeys();
  std::uint8_t bytes[16];
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k)
      bytes[4 * j + k] = static_cast<std::uint8_t>(keys[row][j] >> (8 * k));
  return ToHex(bytes, 16);
}

bool AllBytesFF(const TQV_rijndael::Schedule& s) {
  for (const auto& row : s)
    for (auto w : row)
      if (w != 0xFFFFFFFFu) return false;
  return true;
}

Bytes OpenSsl(const char* mode, const Bytes& key, const Bytes& iv, const Bytes& data) {
  const std::string name = "aes-" + std::to_string(key.size() * 8) + "-" + mode;
  const EVP_CIPHER* cipher = EVP_get_cipherbyname(name.c_str());
  if (cipher == nullptr) throw std::runtime_error("no " + name);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  Bytes out(data.size() + 16);
  int len = 0, tail = 0;
  if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data()) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())) !=
          1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail) != 1)
    throw std::runtime_error(name + " failed");
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

}  // namespace

TEST(Rijndael, IdentityAndUnkeyedState) {
  TQV_rijndael c;
  testsupport::ExpectIdentity(c, "Rijndael", 9, 128, 256);
  EXPECT_EQ(c.NumRounds(), 0);
  EXPECT_TRUE(AllBytesFF(c.RoundKeys()));
  EXPECT_TRUE(AllBytesFF(c.InvRoundKeys()));
}

TEST(Rijndael, KnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
    int rounds;
  };
  const Case cases[] = {
      // FIPS-197 Appendix B and C.1 to C.3.
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32", 10},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 14},
      // All-zero keys and block.
      {"00000000000000000000000000000000", "00000000000000000000000000000000",
       "66e94bd4ef8a2c3b884cfa59ca342b2e", 10},
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "00000000000000000000000000000000", "dc95c078a2408989ad48a21492842087", 14},
  };
  TQV_rijndael c;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.key);
    const Bytes key = FromHex(t.key), plain = FromHex(t.plain);
    c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
    EXPECT_EQ(c.NumRounds(), t.rounds);
    Bytes block = plain;
    c.EncryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), t.cipher);
    c.DecryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), t.plain);
  }
}

TEST(Rijndael, ScheduleMatchesFips197KeyExpansion) {
  TQV_rijndael c;
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  c.Init(key.data(), 128, nullptr);
  EXPECT_EQ(RoundKeyHex(c, 0), "2b7e151628aed2a6abf7158809cf4f3c");
  EXPECT_EQ(RoundKeyHex(c, 1), "a0fafe1788542cb123a339392a6c7605");
  EXPECT_EQ(RoundKeyHex(c, 10), "d014f9a8c9ee2589e13f0cc8b6630ca6");
  // The decryption schedule differs only inside: its ends are the cipher's.
  EXPECT_EQ(RoundKeyHex(c, 0, true), RoundKeyHex(c, 0));
  EXPECT_EQ(RoundKeyHex(c, 10, true), RoundKeyHex(c, 10));
  EXPECT_NE(RoundKeyHex(c, 1, true), RoundKeyHex(c, 1));
}

TEST(Rijndael, ZeroKeyDefaultIvCbcAndCfb8) {
  TQV_rijndael c;
  testsupport::ExpectZeroKeyExamples(c, "acdace8078a32b1a182bfa4987ca1347",
                                     "92d2cbfe7bf8f175ebc0d77cc66bab486e8d3aae", "92bfc27082");
}

TEST(Rijndael, EveryKeyLengthRunsAsItsZeroExtension) {
  testsupport::ExpectKeysRunAsZeroExtension<TQV_rijndael>(
      [](const TQV_rijndael& c) { return c.NumRounds(); }, 10, 12, 14);
}

TEST(Rijndael, WipeFillsBothSchedulesAndClearsTheRounds) {
  TQV_rijndael c;
  const Bytes key(24, 7);
  c.Init(key.data(), 192, nullptr);
  ASSERT_EQ(c.NumRounds(), 12);
  c.Wipe();
  EXPECT_EQ(c.NumRounds(), 0);
  EXPECT_TRUE(AllBytesFF(c.RoundKeys()));
  EXPECT_TRUE(AllBytesFF(c.InvRoundKeys()));
  EXPECT_FALSE(c.Initialized());
  std::uint8_t block[16] = {};
  EXPECT_THROW(c.EncryptECB(block, block), QVcrypt::Exception);
}

TEST(Rijndael, RefusedKeySizes) {
  TQV_rijndael c;
  testsupport::ExpectRefusals(c, {0, 4, 12, 264, -8});
  EXPECT_EQ(c.NumRounds(), 0);
}

TEST(Rijndael, AgreesWithOpenSsl) {
  using testsupport::ZeroExtendedKey;
  const testsupport::CipherOracle o{[](const Bytes& k, const Bytes& iv, const Bytes& d) {
                                      return OpenSsl("cbc", ZeroExtendedKey(k), iv, d);
                                    },
                                    [](const Bytes& k, const Bytes& iv, const Bytes& d) {
                                      return OpenSsl("cfb8", ZeroExtendedKey(k), iv, d);
                                    }};
  TQV_rijndael c;
  testsupport::ExpectAgreesWithOracle(c, o, 10, 2001);
}
