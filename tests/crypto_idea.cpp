// IDEA: the multiplication and its inverse, the designers' and NESSIE
// vectors, the key schedule, the editor's zero-key examples, the wiped state,
// and Crypto++'s IDEA as an independent oracle.
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "crypto/IDEA.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_idea;
using namespace testsupport;

namespace {

// Multiplication modulo 65537 written out with 0 standing for 65536.
std::uint16_t ReferenceMul(std::uint32_t x, std::uint32_t y) {
  // Widening to 64 bits keeps the largest product, 65536 * 65536 = 2^32, from overflowing, which a
  // 32-bit product would do.
  const std::uint64_t a = x == 0 ? 65536 : x, b = y == 0 ? 65536 : y;
  // For example, 32768 * 2 = 65536, which is below 65537 and so stays 65536, then casts to 0.
  return static_cast<std::uint16_t>(a * b % 65537);  // 65536 becomes 0
}

// IDEA::Mul writes the product into its first argument, so the wrapper works on a copy and returns
// it.
std::uint16_t Mul(std::uint16_t x, std::uint16_t y) {
  QVcrypt::IDEA::Mul(x, y);
  return x;
}

}  // namespace

TEST(Idea, IdentityAndUnkeyedState) {
  TQV_idea c;
  ExpectIdentity(c, "IDEA", 12, 64, 128);
  for (auto w : c.EK()) EXPECT_EQ(w, 0xFFFF);
  for (auto w : c.DK()) EXPECT_EQ(w, 0xFFFF);
}

TEST(Idea, MulOnTheEdgesAndAgainstTheDefinition) {
  // 0 stands for 65536, which is -1 modulo 65537, so 0 * 0 is (-1)(-1) = 1.
  EXPECT_EQ(Mul(0, 0), 1);
  // (-1) * 2 = -2, which is 65535 modulo 65537.
  EXPECT_EQ(Mul(0, 2), 65535);
  // 65535 is -2, and (-2)(-2) = 4.
  EXPECT_EQ(Mul(65535, 65535), 4);
  // 2 * 32769 = 65538, which is 1 modulo 65537.
  EXPECT_EQ(Mul(2, 32769), 1);
  // 65536 * 1 = 65536, which is written back as 0.
  EXPECT_EQ(Mul(0, 1), 0);
  EXPECT_EQ(Mul(32768, 2), 0);  // 65536
  // The edge words sit around the byte boundary, the half-word boundary and both ends of the
  // 16-bit range.
  const std::uint16_t edges[] = {0, 1, 2, 255, 256, 32767, 32768, 32769, 65534, 65535};
  for (auto x : edges)
    for (auto y : edges) EXPECT_EQ(Mul(x, y), ReferenceMul(x, y)) << x << " " << y;
  // A fixed seed makes the 20000 random pairs the same on every run; ASSERT stops at the first
  // mismatch instead of reporting thousands.
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const auto x = static_cast<std::uint16_t>(rng()), y = static_cast<std::uint16_t>(rng());
    ASSERT_EQ(Mul(x, y), ReferenceMul(x, y)) << x << " " << y;
  }
}

TEST(Idea, MulInvIsTheInverseForEveryWord) {
  using QVcrypt::IDEA::MulInv;
  // 65536 is -1 modulo 65537 and is its own inverse, so 0 maps to 0.
  EXPECT_EQ(MulInv(0), 0);
  EXPECT_EQ(MulInv(1), 1);
  // 2 * 32769 = 65538, which is 1 modulo 65537.
  EXPECT_EQ(MulInv(2), 32769);
  // 3 * 21846 = 65538, which is 1 modulo 65537.
  EXPECT_EQ(MulInv(3), 21846);
  // 65535 is -2, and (-2) * 32768 = -65536, which is 1 modulo 65537.
  EXPECT_EQ(MulInv(65535), 32768);
  // The counter is 32 bits wide so the loop can pass 0xFFFF and end; a 16-bit counter would wrap
  // to 0 and never stop.
  for (std::uint32_t x = 0; x <= 0xFFFF; ++x)
    ASSERT_EQ(Mul(static_cast<std::uint16_t>(x), MulInv(static_cast<std::uint16_t>(x))), 1) << x;
}

TEST(Idea, KnownAnswers) {
  struct {
    const char *key, *plain, *cipher;
  } const cases[] = {
      // The designers' example.
      {"00010002000300040005000600070008", "0000000100020003", "11fbed2b01986de5"},
      // NESSIE sets 1, 2 and 3, vector 0.
      {"80000000000000000000000000000000", "0000000000000000", "b1f5f7f87901370f"},
      {"00000000000000000000000000000000", "8000000000000000", "8001000180008000"},
      {"00000000000000000000000000000000", "0000000000000000", "0001000100000000"},
      {"00000000000000000000000000000000", "00020002fffbfffb", "ffffffffffffffff"},
  };
  TQV_idea c;
  for (const auto& x : cases) ExpectEcb(c, x.key, x.plain, x.cipher);
}

TEST(Idea, ZeroKeyExamplesOfTheEditorsPass) {
  TQV_idea c;
  ExpectZeroKeyExamples(c, "00020002fffbfffb", "ffffffffffffffff00020002fffbfffbffffffff",
                        "fffe01a33b", 128);
  ExpectChainAfterZeroKeyCbc(c, "00020002fffbfffb", 128);
}

TEST(Idea, ShortKeysAreZeroPadded) {
  const Bytes key = FromHex("f1e2d3c4b5a69788796a5b4c3d2e1f00");
  TQV_idea shorter, padded;
  // For n from 1 to 15, Init is given the full 16-byte buffer but told to use only n bytes, and
  // must match those n bytes zero-extended to 128 bits.
  for (int n = 1; n < 16; ++n) {
    Bytes extended(key.begin(), key.begin() + n);
    extended.resize(16, 0);
    shorter.Init(key.data(), 8 * n, nullptr);
    padded.Init(extended.data(), 128, nullptr);
    EXPECT_TRUE(std::ranges::equal(shorter.EK(), padded.EK())) << n;
    EXPECT_TRUE(std::ranges::equal(shorter.DK(), padded.DK())) << n;
    // The default IV comes from the key as well, so it must match too.
    EXPECT_EQ(ToHex(shorter.IV()), ToHex(padded.IV())) << n;
  }
}

TEST(Idea, ScheduleRotatesTheKeyBy25Bits) {
  TQV_idea c;
  const Bytes key = FromHex("00010002000300040005000600070008");
  c.Init(key.data(), 128, nullptr);
  const auto ek = c.EK();
  // With the designers' key 0001 0002 ... 0008, the first eight EK entries are the key's eight
  // 16-bit words, 1 to 8.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ek[i], i + 1);
  // The next eight are the key rotated left by 25 bits: entry 8 takes 0002 shifted left 9 bits
  // (0x0400) with the top 7 bits of 0003 (0), and entry 15 wraps around to 0001 and 0002, giving
  // 0x0200.
  const std::uint16_t second[] = {0x0400, 0x0600, 0x0800, 0x0a00, 0x0c00, 0x0e00, 0x1000, 0x0200};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ek[8 + i], second[i]) << i;
}

TEST(Idea, WipeFillsBothSchedules) {
  TQV_idea c;
  const Bytes key(16, 0x77);
  c.Init(key.data(), 128, nullptr);
  c.Wipe();
  EXPECT_FALSE(c.Initialized());
  // Wipe restores the same 0xFFFF fill in EK and DK that an unkeyed object shows, and a 0xFF chain
  // block.
  for (auto w : c.EK()) EXPECT_EQ(w, 0xFFFF);
  for (auto w : c.DK()) EXPECT_EQ(w, 0xFFFF);
  EXPECT_TRUE(AllBytesAre(c.ChainBlock(), 0xFF));
}

TEST(Idea, KeySizeRule) {
  TQV_idea c;
  // 136 is one byte past IDEA's 128-bit key; 12 is not a whole number of bytes.
  ExpectKeySizeRule(c, {0, 12, -8, 136});
}

TEST(Idea, MatchesCryptoPlusPlusForEveryKeyLength) {
  // IDEA's key is 128 bits; a shorter key goes in padded with zeros.
  const CipherOracle o{[](const Bytes& key, const Bytes& iv, const Bytes& plain) {
                         Bytes padded = key;
                         // Crypto++ takes only 16-byte IDEA keys, so shorter keys are
                         // zero-extended here, as this cipher does internally.
                         padded.resize(16, 0);
                         CryptoPP::CBC_Mode<CryptoPP::IDEA>::Encryption e(padded.data(),
                                                                          padded.size(), iv.data());
                         Bytes out(plain.size());
                         e.ProcessData(out.data(), plain.data(), plain.size());
                         return out;
                       },
                       [](const Bytes& key, const Bytes& iv, const Bytes& plain) {
                         Bytes padded = key;
                         padded.resize(16, 0);
                         CryptoPP::CFB_Mode<CryptoPP::IDEA>::Encryption e(
                             padded.data(), padded.size(), iv.data(), 1);
                         Bytes out(plain.size());
                         e.ProcessData(out.data(), plain.data(), plain.size());
                         return out;
                       }};
  TQV_idea c;
  ExpectAgreesWithOracle(c, o, 20, 0x1DEA);
}
