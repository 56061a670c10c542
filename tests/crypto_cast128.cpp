// CAST-128 against RFC 2144 and OpenSSL's CAST5.
#include <openssl/cast.h>

#include "crypto/Cast128.h"
#include "support/cipher_checks.h"
#include "support/hex.h"

using namespace testsupport;
using QVcrypt::TQV_cast128;

namespace {

const char kRfcKey[] = "0123456712345678234567893456789a";

struct KnownAnswer {
  std::string Key;
  std::int32_t Size;
  std::string Plain, Cipher;
  std::int32_t Rounds;
};

}  // namespace

TEST(Cast128, Identity) {
  TQV_cast128 c;
  EXPECT_EQ(c.Algorithm(), "Cast128");
  EXPECT_EQ(c.Id(), 7);
  EXPECT_EQ(c.BlockSize(), 64);
  EXPECT_EQ(c.MaxKeySize(), 128);
  EXPECT_FALSE(c.Initialized());
  for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto b : c.IV()) EXPECT_EQ(b, 0xFF);
}

TEST(Cast128, KnownAnswers) {
  const KnownAnswer cases[] = {
      // RFC 2144 B.1: 128-, 80- and 40-bit keys.
      {kRfcKey, 128, "0123456789abcdef", "238b4fe5847e44b2", 16},
      {"01234567123456782345", 80, "0123456789abcdef", "eb6a711a2c02271b", 12},
      {"0123456712", 40, "0123456789abcdef", "7ac816d16e9b302e", 12},
      // The round count follows the size given, not the significant bytes.
      {"01234567120000000000000000000000", 88, "0123456789abcdef", "f00b0530833d7444", 16},
      {"01234567120000000000000000000000", 128, "0123456789abcdef", "f00b0530833d7444", 16},
      {"00000000000000000000000000000000", 128, "0000000000000000", "13c502b354d53871", 16},
  };
  TQV_cast128 c;
  for (const auto& k : cases) {
    CheckKnownAnswer(c, k.Key, k.Size, k.Plain, k.Cipher);
    EXPECT_EQ(c.Rounds(), k.Rounds) << k.Size;
  }
}

TEST(Cast128, TwelveRoundsUpToEightyBitsSixteenAbove) {
  TQV_cast128 c;
  const Bytes key = FromHex(kRfcKey);
  for (std::int32_t size = 8; size <= 128; size += 8) {
    c.Init(key.data(), size, nullptr);
    EXPECT_EQ(c.Rounds(), size <= 80 ? 12 : 16) << size;
  }
}

// RFC 2144 B.2: a million rounds of re-keying with 128-bit keys.
TEST(Cast128, FullMaintenanceTest) {
  Bytes a = FromHex(kRfcKey), b = a;
  const std::uint8_t iv[8] = {};  // saves the default IV's extra encryption
  TQV_cast128 c;
  for (int i = 0; i < 1000000; ++i) {
    c.Init(b.data(), 128, iv);
    c.EncryptECB(&a[0], &a[0]);
    c.EncryptECB(&a[8], &a[8]);
    c.Init(a.data(), 128, iv);
    c.EncryptECB(&b[0], &b[0]);
    c.EncryptECB(&b[8], &b[8]);
  }
  EXPECT_EQ(ToHex(a), "eea9d0a249fd3ba6b3436fb89d6dca92");
  EXPECT_EQ(ToHex(b), "b2c95eb00c31ad7180ac05b8e83d696e");
}

TEST(Cast128, ModeExamples) {
  TQV_cast128 c;
  CheckModeExamples(
      c, {std::string(32, '0'), 128, "bb141bd151a30266", "78d23290707199e5b3eaf401afcd9de98b75cf8a",
          "b3eaf401afcd9de9", "78cf5756f4"});
}

TEST(Cast128, WipeFillsTheSubkeysAndKeepsTheRoundCount) {
  TQV_cast128 c;
  const Bytes key = FromHex(kRfcKey);
  for (std::int32_t size : {40, 128}) {
    c.Init(key.data(), size, nullptr);
    const std::int32_t rounds = c.Rounds();
    c.Wipe();
    EXPECT_EQ(c.Rounds(), rounds);
    EXPECT_FALSE(c.Initialized());
    for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
    for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
    for (auto b : c.IV()) EXPECT_EQ(b, 0xFF);
    for (auto b : c.ChainBlock()) EXPECT_EQ(b, 0xFF);
    ExpectNotInitialized(c);
  }
}

TEST(Cast128, RotationSubkeysKeepFiveBits) {
  TQV_cast128 c;
  const Bytes key = FromHex(kRfcKey);
  c.Init(key.data(), 128, nullptr);
  for (auto r : c.Kr()) EXPECT_LT(r, 32u);
}

TEST(Cast128, RefusedKeySizes) {
  TQV_cast128 c;
  CheckRefusals(c, {0, 12, -8, 136});
}

TEST(Cast128, AgreesWithOpenSsl) {
  TQV_cast128 c;
  CrossCheck(
      c,
      [](const Bytes& key) {
        auto ks = std::make_shared<CAST_KEY>();
        // OpenSSL also pads short keys with zeros and runs 12 rounds up to 80 bits.
        CAST_set_key(ks.get(), static_cast<int>(key.size()), key.data());
        Oracle o;
        o.Encrypt = [ks](const std::uint8_t* in, std::uint8_t* out) {
          CAST_ecb_encrypt(in, out, ks.get(), CAST_ENCRYPT);
        };
        o.Decrypt = [ks](const std::uint8_t* in, std::uint8_t* out) {
          CAST_ecb_encrypt(in, out, ks.get(), CAST_DECRYPT);
        };
        o.Cbc = [ks](const Bytes& iv, const Bytes& whole) {
          Bytes out(whole.size()), v = iv;
          CAST_cbc_encrypt(whole.data(), out.data(), static_cast<long>(whole.size()), ks.get(),
                           v.data(), CAST_ENCRYPT);
          return out;
        };
        return o;
      },
      320);
}
