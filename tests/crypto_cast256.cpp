// CAST-256 against RFC 2612 and Crypto++.
#include <cryptopp/cast.h>

#include "crypto/Cast256.h"
#include "support/cipher_checks.h"
#include "support/cryptopp_oracle.h"
#include "support/hex.h"

using namespace testsupport;
using QVcrypt::TQV_cast256;

TEST(Cast256, Identity) {
  TQV_cast256 c;
  EXPECT_EQ(c.Algorithm(), "Cast256");
  EXPECT_EQ(c.Id(), 15);
  EXPECT_EQ(c.BlockSize(), 128);
  EXPECT_EQ(c.MaxKeySize(), 256);
  EXPECT_FALSE(c.Initialized());
  for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto b : c.IV()) EXPECT_EQ(b, 0xFF);
}

TEST(Cast256, KnownAnswers) {
  struct Case {
    std::string Key;
    std::string Cipher;
  };
  const Case cases[] = {
      // RFC 2612 Appendix B, all with the zero block.
      {"2342bb9efa38542c0af75647f29f615d", "c842a08972b43d20836c91d1b7530f6b"},
      {"2342bb9efa38542cbed0ac83940ac298bac77a7717942863", "1b386c0210dcadcbdd0e41aa08a7a7e8"},
      {"2342bb9efa38542cbed0ac83940ac2988d7c47ce264908461cc1b5137ae6b604",
       "4f6a2038286897b9c9870136553317fa"},
      {std::string(64, '0'), "31c255aa874202eba0d714e9b53307f6"},
  };
  TQV_cast256 c;
  for (const auto& k : cases)
    CheckKnownAnswer(c, k.Key, static_cast<std::int32_t>(k.Key.size() * 4), std::string(32, '0'),
                     k.Cipher);
}

TEST(Cast256, ModeExamples) {
  TQV_cast256 c;
  CheckModeExamples(c, {std::string(64, '0'), 256, "cbe0d9650b41634ee1634baf349998a0",
                        "a01d98f6387dbee26a5815b35d8f4e82a05db62a",
                        "a01d98f6387dbee26a5815b35d8f4e82", "a042374350"});
}

TEST(Cast256, ShortKeysAreZeroPadded) {
  CheckShortKeysArePadded<TQV_cast256>(
      FromHex("2342bb9efa38542cbed0ac83940ac2988d7c47ce264908461cc1b5137ae6b604"),
      [](const TQV_cast256& c) {
        std::vector<std::uint32_t> words(c.Km().begin(), c.Km().end());
        words.insert(words.end(), c.Kr().begin(), c.Kr().end());
        return words;
      });
}

TEST(Cast256, WipeFillsBothScheduleArrays) {
  TQV_cast256 c;
  const Bytes key(32, 0x33);
  c.Init(key.data(), 256, nullptr);
  for (auto r : c.Kr()) EXPECT_LT(r, 32u);
  c.Wipe();
  EXPECT_FALSE(c.Initialized());
  for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto b : c.ChainBlock()) EXPECT_EQ(b, 0xFF);
  ExpectNotInitialized(c);
}

TEST(Cast256, RefusedKeySizes) {
  TQV_cast256 c;
  CheckRefusals(c, {0, 4, 12, -8, 264});
}

TEST(Cast256, AgreesWithCryptoPP) {
  TQV_cast256 c;
  // Crypto++ takes 128 to 256 bits; every shorter key goes in padded to 256.
  CrossCheck(
      c, [](const Bytes& key) { return CryptoPPOracle<CryptoPP::CAST256>(key, 32); }, 320);
}
