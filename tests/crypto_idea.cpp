// IDEA against its published vectors and Crypto++.
#include <cryptopp/idea.h>

#include "crypto/IDEA.h"
#include "support/cipher_checks.h"
#include "support/cryptopp_oracle.h"
#include "support/hex.h"

using namespace testsupport;
using QVcrypt::TQV_idea;

namespace {

// Multiplication modulo 65537 written out with 0 standing for 65536.
std::uint16_t ReferenceMul(std::uint32_t x, std::uint32_t y) {
  const std::uint64_t a = x == 0 ? 65536 : x, b = y == 0 ? 65536 : y;
  return static_cast<std::uint16_t>(a * b % 65537);  // 65536 becomes 0
}

std::uint16_t Mul(std::uint16_t x, std::uint16_t y) {
  QVcrypt::IDEA::Mul(x, y);
  return x;
}

}  // namespace

TEST(Idea, Identity) {
  TQV_idea c;
  EXPECT_EQ(c.Algorithm(), "IDEA");
  EXPECT_EQ(c.Id(), 12);
  EXPECT_EQ(c.BlockSize(), 64);
  EXPECT_EQ(c.MaxKeySize(), 128);
  EXPECT_FALSE(c.Initialized());
  for (auto w : c.EK()) EXPECT_EQ(w, 0xFFFF);
  for (auto w : c.DK()) EXPECT_EQ(w, 0xFFFF);
}

TEST(Idea, MulOnTheEdgesAndAgainstTheDefinition) {
  EXPECT_EQ(Mul(0, 0), 1);
  EXPECT_EQ(Mul(0, 2), 65535);
  EXPECT_EQ(Mul(65535, 65535), 4);
  EXPECT_EQ(Mul(2, 32769), 1);
  EXPECT_EQ(Mul(0, 1), 0);
  EXPECT_EQ(Mul(1, 0), 0);
  EXPECT_EQ(Mul(32768, 2), 0);  // 65536
  const std::uint16_t edges[] = {0, 1, 2, 255, 256, 32767, 32768, 32769, 65534, 65535};
  for (auto x : edges)
    for (auto y : edges) EXPECT_EQ(Mul(x, y), ReferenceMul(x, y)) << x << " " << y;
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const auto x = static_cast<std::uint16_t>(rng()), y = static_cast<std::uint16_t>(rng());
    ASSERT_EQ(Mul(x, y), ReferenceMul(x, y)) << x << " " << y;
  }
}

TEST(Idea, MulInvIsTheInverseForEveryWord) {
  using QVcrypt::IDEA::MulInv;
  EXPECT_EQ(MulInv(0), 0);
  EXPECT_EQ(MulInv(1), 1);
  EXPECT_EQ(MulInv(2), 32769);
  EXPECT_EQ(MulInv(3), 21846);
  EXPECT_EQ(MulInv(65535), 32768);
  for (std::uint32_t x = 0; x <= 0xFFFF; ++x)
    ASSERT_EQ(Mul(static_cast<std::uint16_t>(x), MulInv(static_cast<std::uint16_t>(x))), 1) << x;
}

TEST(Idea, KnownAnswers) {
  struct Case {
    std::string Key, Plain, Cipher;
  };
  const Case cases[] = {
      // The designers' example.
      {"00010002000300040005000600070008", "0000000100020003", "11fbed2b01986de5"},
      // NESSIE sets 1, 2 and 3, vector 0.
      {"80000000000000000000000000000000", "0000000000000000", "b1f5f7f87901370f"},
      {"00000000000000000000000000000000", "8000000000000000", "8001000180008000"},
      {"00000000000000000000000000000000", "0000000000000000", "0001000100000000"},
      {"00000000000000000000000000000000", "00020002fffbfffb", "ffffffffffffffff"},
  };
  TQV_idea c;
  for (const auto& k : cases) CheckKnownAnswer(c, k.Key, 128, k.Plain, k.Cipher);
}

TEST(Idea, ModeExamples) {
  TQV_idea c;
  CheckModeExamples(
      c, {std::string(32, '0'), 128, "00020002fffbfffb", "ffffffffffffffff00020002fffbfffbffffffff",
          "00020002fffbfffb", "fffe01a33b"});
}

TEST(Idea, ShortKeysAreZeroPadded) {
  CheckShortKeysArePadded<TQV_idea>(
      FromHex("f1e2d3c4b5a69788796a5b4c3d2e1f00"), [](const TQV_idea& c) {
        std::vector<std::uint16_t> words(c.EK().begin(), c.EK().end());
        words.insert(words.end(), c.DK().begin(), c.DK().end());
        return words;
      });
}

TEST(Idea, ScheduleRotatesTheKeyBy25Bits) {
  TQV_idea c;
  const Bytes key = FromHex("00010002000300040005000600070008");
  c.Init(key.data(), 128, nullptr);
  const auto ek = c.EK();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ek[i], i + 1);
  // Words 8 to 15: the key rotated left by 25 bits.
  const std::uint16_t second[] = {0x0400, 0x0600, 0x0800, 0x0a00, 0x0c00, 0x0e00, 0x1000, 0x0200};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ek[8 + i], second[i]) << i;
}

TEST(Idea, WipeFillsBothSchedules) {
  TQV_idea c;
  const Bytes key(16, 0x77);
  c.Init(key.data(), 128, nullptr);
  c.Wipe();
  EXPECT_FALSE(c.Initialized());
  for (auto w : c.EK()) EXPECT_EQ(w, 0xFFFF);
  for (auto w : c.DK()) EXPECT_EQ(w, 0xFFFF);
  for (auto b : c.ChainBlock()) EXPECT_EQ(b, 0xFF);
  ExpectNotInitialized(c);
}

TEST(Idea, RefusedKeySizes) {
  TQV_idea c;
  CheckRefusals(c, {0, 12, -8, 136});
}

TEST(Idea, AgreesWithCryptoPP) {
  TQV_idea c;
  // IDEA's key is 128 bits; a shorter key goes in padded with zeros.
  CrossCheck(
      c, [](const Bytes& key) { return CryptoPPOracle<CryptoPP::IDEA>(key, 16); }, 320);
}
