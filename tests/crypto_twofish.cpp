// Twofish: the paper's test values and the worked examples, the key-length
// rules, the wiped state, and a cross-check against Crypto++.
#include <cryptopp/modes.h>
#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/Twofish.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_twofish;
using testsupport::Bytes;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Crypto++ reference for CBC encryption with the given key and IV, used as the oracle's CBC side.
Bytes CryptoPpCbc(const Bytes& key, const Bytes& iv, const Bytes& data) {
  CryptoPP::CBC_Mode<CryptoPP::Twofish>::Encryption e(key.data(), key.size(), iv.data());
  Bytes out(data.size());
  e.ProcessData(out.data(), data.data(), data.size());
  return out;
}

// feedbackBytes sets the CFB segment size; the oracle below passes 1, which gives 8-bit CFB to
// compare with this cipher's CFB8.
Bytes CryptoPpCfb(const Bytes& key, const Bytes& iv, const Bytes& data, int feedbackBytes) {
  CryptoPP::CFB_Mode<CryptoPP::Twofish>::Encryption e(key.data(), key.size(), iv.data(),
                                                      feedbackBytes);
  Bytes out(data.size());
  e.ProcessData(out.data(), data.data(), data.size());
  return out;
}

// True only when every 32-bit word is 0xFFFFFFFF, the fill expected in unkeyed and wiped schedule
// tables.
template <std::size_t N>
bool AllBytesFF(const std::array<std::uint32_t, N>& a) {
  return std::all_of(a.begin(), a.end(), [](std::uint32_t w) { return w == 0xFFFFFFFFu; });
}

}  // namespace

// Before any Init the key length is 0 and all three schedule tables hold only 0xFFFFFFFF words.
TEST(Twofish, IdentityAndUnkeyedState) {
  TQV_twofish c;
  testsupport::ExpectIdentity(c, "Twofish", 6, 128, 256);
  EXPECT_EQ(c.KeyLen(), 0);
  EXPECT_TRUE(AllBytesFF(c.SubKeys()));
  EXPECT_TRUE(AllBytesFF(c.SKey()));
  EXPECT_TRUE(AllBytesFF(c.SBox()));
}

TEST(Twofish, PaperTestValues) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const std::string zero(32, '0');
  const Case cases[] = {
      {"00000000000000000000000000000000", zero.c_str(), "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {"000000000000000000000000000000000000000000000000", zero.c_str(),
       "efa71f788965bd4453f860178fc19101"},
      {"0000000000000000000000000000000000000000000000000000000000000000", zero.c_str(),
       "57ff739d4dc92c1bd7fc01700cc8216f"},
      {"0123456789abcdeffedcba98765432100011223344556677", zero.c_str(),
       "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", zero.c_str(),
       "37527be0052334b89f0cfccae87cfa20"},
      // The iterated 128-bit test: each step keys with the plaintext before.
      {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a",
       "d491db16e7b1c39e86cb086b789f5419"},
      {"9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419",
       "019f9809de1711858faac3a3ba20fbc3"},
      {"d491db16e7b1c39e86cb086b789f5419", "019f9809de1711858faac3a3ba20fbc3",
       "6363977de839486297e661c6c9d668eb"},
  };
  // One object is rekeyed for every case, so each Init must fully replace the previous schedule.
  // KeyLen must then report exactly the bit count passed.
  TQV_twofish c;
  for (const auto& t : cases) {
    SCOPED_TRACE(std::string(t.key) + " " + t.plain);
    const Bytes key = FromHex(t.key);
    c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
    EXPECT_EQ(c.KeyLen(), static_cast<std::int32_t>(key.size() * 8));
    Bytes block = FromHex(t.plain);
    // Encryption and decryption run in place on one buffer, so ECB must accept the same pointer
    // for input and output.
    c.EncryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), t.cipher);
    c.DecryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), t.plain);
  }
}

// Fixed expected outputs for an all-zero key with the default IV, as the helper checks them for
// CBC and 8-bit CFB.
TEST(Twofish, ZeroKeyDefaultIvCbcAndCfb8) {
  TQV_twofish c;
  testsupport::ExpectZeroKeyExamples(c, "3094143b2c9ddbce5c3feec738c0f1db",
                                     "9f4b7a2cf3f1841a883ef97afbe08901b17d1410", "9f56bf80b9");
}

// For 128, 192 and 256 bits, keys are expected to behave as their zero-extended forms, as the test
// name says.
TEST(Twofish, EveryKeyLengthRunsAsItsZeroExtension) {
  testsupport::ExpectKeysRunAsZeroExtension<TQV_twofish>(
      [](const TQV_twofish& c) { return c.KeyLen(); }, 128, 192, 256);
}

TEST(Twofish, WipeFillsTheScheduleButKeepsTheKeyLength) {
  TQV_twofish c;
  const Bytes key(24, 7);
  c.Init(key.data(), 192, nullptr);
  // Wipe overwrites the subkeys, key-dependent S-box words, S-boxes, IV and chain block with 0xFF
  // and clears Initialized, but KeyLen still reports the 192 bits of the last Init.
  c.Wipe();
  EXPECT_EQ(c.KeyLen(), 192);
  EXPECT_TRUE(AllBytesFF(c.SubKeys()));
  EXPECT_TRUE(AllBytesFF(c.SKey()));
  EXPECT_TRUE(AllBytesFF(c.SBox()));
  EXPECT_EQ(ToHex(c.IV()), std::string(32, 'f'));
  EXPECT_EQ(ToHex(c.ChainBlock()), std::string(32, 'f'));
  EXPECT_FALSE(c.Initialized());
}

TEST(Twofish, RefusedKeySizes) {
  TQV_twofish c;
  // Sizes 0, 4, 12, 264 and -8 must each be refused.
  testsupport::ExpectRefusals(c, {0, 4, 12, 264, -8});
  EXPECT_EQ(c.KeyLen(), 128);  // from the accepted Init before each refusal
}

// Crypto++ is given the key after ZeroExtendedKey, which matches the test above where each key
// length runs as its zero extension.
TEST(Twofish, AgreesWithCryptoPp) {
  using testsupport::ZeroExtendedKey;
  const testsupport::CipherOracle o{[](const Bytes& k, const Bytes& iv, const Bytes& d) {
                                      return CryptoPpCbc(ZeroExtendedKey(k), iv, d);
                                    },
                                    [](const Bytes& k, const Bytes& iv, const Bytes& d) {
                                      return CryptoPpCfb(ZeroExtendedKey(k), iv, d, 1);
                                    }};
  TQV_twofish c;
  testsupport::ExpectAgreesWithOracle(c, o, 10, 2002);
}
