// The CHR and BIT passes: the worked examples, an asymmetric bit key, and
// round trips against a plain reference over the extreme key lengths.
#include <gtest/gtest.h>

#include <numeric>

#include "editor/core/velbit.h"
#include "editor/core/velchr.h"
#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "support/document_oracle.h"
#include "support/hex.h"
#include "support/passchain.h"

using testsupport::FromHex;
using testsupport::RecorderHost;
using testsupport::ToHex;
using testsupport::TranspositionReference;
using velkeys::TKeyKind;
namespace g = velglobals;

namespace {

// The passes read their key and text from shared globals, so each test starts and ends with them
// reset.
class Transpose : public ::testing::Test {
 protected:
  void SetUp() override { g::ResetGlobals(); }
  void TearDown() override { g::ResetGlobals(); }

  // Run installs the key, puts the text into g::CryptText and runs one pass in place on it. It
  // then returns the global. A failed pass is reported, but the text is still returned, so the
  // comparison shows what was left.
  std::string Run(TKeyKind kind, const std::vector<std::uint16_t>& key, std::string text,
                  bool encrypt) {
    velkeys::SetKey(kind, key.data(), key.size());
    g::CryptText = std::move(text);
    TVelCryptJob job(host);
    if (kind == TKeyKind::CHR)
      EXPECT_TRUE(encrypt ? job.EncryptCHR() : job.DecryptCHR());
    else
      EXPECT_TRUE(encrypt ? job.EncryptBIT() : job.DecryptBIT());
    return g::CryptText;
  }
  std::string Bytes(const char* hex) {
    auto b = FromHex(hex);
    return std::string(b.begin(), b.end());
  }
  std::string Hex(const std::string& s) { return ToHex(s.data(), s.size()); }

  RecorderHost host;
};

// iota then shuffle yields each index from 0 to n-1 exactly once, so the key is always a valid
// permutation.
std::vector<std::uint16_t> RandomKey(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint16_t> k(n);
  std::iota(k.begin(), k.end(), 0);
  std::shuffle(k.begin(), k.end(), rng);
  return k;
}

TEST_F(Transpose, WorkedExamplesOfTheByteKey) {
  const std::vector<std::uint16_t> reverse{3, 2, 1, 0}, rotate{2, 3, 0, 1};
  // A 4-entry key on 6 bytes: one full block, ABCD to DCBA, and a 2-byte tail that this key leaves
  // as EF.
  EXPECT_EQ(Run(TKeyKind::CHR, reverse, "ABCDEF", true), "DCBAEF");
  EXPECT_EQ(Run(TKeyKind::CHR, reverse, "DCBAEF", false), "ABCDEF");
  // Last in, first out: first-in-first-out pairing would leave EF.
  EXPECT_EQ(Run(TKeyKind::CHR, rotate, "ABCDEF", true), "CDABFE");
  EXPECT_EQ(Run(TKeyKind::CHR, rotate, "CDABFE", false), "ABCDEF");
  EXPECT_EQ(host.Status.back(), "CHR");
}

TEST_F(Transpose, WorkedExamplesOfTheBitKey) {
  std::vector<std::uint16_t> reverse8(8), swap16(16);
  for (int k = 0; k < 8; ++k) reverse8[k] = static_cast<std::uint16_t>(7 - k);
  for (int k = 0; k < 16; ++k) swap16[k] = static_cast<std::uint16_t>(k < 8 ? k + 8 : k - 8);
  // Reversing the eight bit positions maps 01 to 80, 80 to 01 and 0f to f0, one byte at a time.
  EXPECT_EQ(Hex(Run(TKeyKind::BIT, reverse8, Bytes("01800f"), true)), "8001f0");
  // A 16-entry key spans two bytes, so 1234 becomes 3412. The odd last byte, 56, still changes (to
  // 6a), so a short tail is transformed rather than copied through.
  EXPECT_EQ(Hex(Run(TKeyKind::BIT, swap16, Bytes("123456"), true)), "34126a");
  EXPECT_EQ(Hex(Run(TKeyKind::BIT, swap16, Bytes("34126a"), false)), "123456");
  EXPECT_EQ(host.Status.back(), "BIT");
}

TEST_F(Transpose, AsymmetricBitKeyNumbersBitsFromTheLeastSignificant) {
  // Bit k moves to bit k+1: a left rotation of each byte by one.
  const std::vector<std::uint16_t> key{1, 2, 3, 4, 5, 6, 7, 0};
  // Traced: 01 becomes 02, 80 (bit 7) wraps to 01, and 4c (01001100) becomes 98 (10011000).
  EXPECT_EQ(Hex(Run(TKeyKind::BIT, key, Bytes("0180 4c"), true)), "020198");
  EXPECT_EQ(Hex(Run(TKeyKind::BIT, key, Bytes("020198"), false)), "01804c");
}

TEST_F(Transpose, EmptyDocumentStaysEmpty) {
  // {0} is the shortest CHR key. Neither kind of pass may add bytes to an empty text.
  EXPECT_EQ(Run(TKeyKind::CHR, {0}, "", true), "");
  EXPECT_EQ(Run(TKeyKind::BIT, {1, 2, 3, 4, 5, 6, 7, 0}, "", false), "");
}

TEST_F(Transpose, MatchesTheReferenceAndInvertsForExtremeKeyLengths) {
  std::mt19937 rng(7);
  struct Case {
    bool bits;
    std::size_t n;
  };
  // Byte keys near 255/256/257 and at 32767; bit keys from 8 entries (one byte per block) up to
  // 32760.
  const Case cases[] = {{false, 1},     {false, 2}, {false, 255}, {false, 256}, {false, 257},
                        {false, 32767}, {true, 8},  {true, 16},   {true, 264},  {true, 32760}};
  for (const auto& c : cases) {
    const auto key = RandomKey(c.n, rng);
    // B is the block length in bytes. A bit key of 264 entries, for example, covers 33 bytes.
    const std::size_t B = c.bits ? c.n / 8 : c.n;
    // Every length up to three blocks past the end of a few full runs for
    // short keys; the borders of the first blocks and random lengths for long ones.
    std::vector<std::size_t> lengths;
    if (B <= 300) {
      for (std::size_t L = 0; L <= 3 * B + 70; ++L) lengths.push_back(L);
      // For B = 255: 32768 / 255 * 255 * 3 + 3 * 255 = 128 * 255 * 3 + 765 = 98685.
      for (std::size_t L : {32768 / B * B * 3 + 3 * B, std::size_t{100000}}) lengths.push_back(L);
    } else {
      // For long keys, lengths within three bytes of each multiple of B up to 3B.
      for (std::size_t base : {std::size_t{0}, B, 2 * B, 3 * B})
        for (std::size_t d : {0, 1, 2, 3}) {
          lengths.push_back(base + d);
          if (base >= d) lengths.push_back(base - d);
        }
      for (int r = 0; r < 6; ++r) lengths.push_back(rng() % (3 * B + 1));
      lengths.push_back(8 * B);  // blocks go eight at a time through bit planes
      lengths.push_back(17 * B + 5);
    }
    const TKeyKind kind = c.bits ? TKeyKind::BIT : TKeyKind::CHR;
    for (std::size_t L : lengths) {
      const std::string plain = testsupport::RandomText(L, static_cast<unsigned>(L + c.n));
      const std::string enc = Run(kind, key, plain, true);
      // The expected output comes from the independent reference, not from the pass itself. The
      // second check then requires decryption to undo it exactly.
      ASSERT_EQ(enc, TranspositionReference(c.bits, key, plain, true)) << "n=" << c.n << " L=" << L;
      ASSERT_EQ(Run(kind, key, enc, false), plain) << "n=" << c.n << " L=" << L;
    }
  }
}

TEST_F(Transpose, ProgressRunsBeforeEveryRunWithinTheDocument) {
  // A 2-entry key on 70000 bytes makes many blocks, so progress is reported many times.
  const std::vector<std::uint16_t> key{1, 0};
  Run(TKeyKind::CHR, key, std::string(70000, 'x'), true);
  ASSERT_FALSE(host.Positions.empty());
  EXPECT_EQ(host.Positions.front(), 0);
  // The host records a position with each event, so the two counts must agree. Every position must
  // fall inside the document, starting at 0.
  EXPECT_EQ(host.Events, static_cast<int>(host.Positions.size()));
  for (auto p : host.Positions) EXPECT_LT(p, 70000);
}

// The block routines are called directly with a 4-entry key and only 2 bytes, which is the same
// tail as in the worked byte-key example.
TEST_F(Transpose, BlockRoutinesFoldAShortBlock) {
  const std::vector<std::uint16_t> key{2, 3, 0, 1};
  velkeys::SetKey(TKeyKind::CHR, key.data(), key.size());
  const std::uint8_t src[2] = {'E', 'F'};
  std::uint8_t dst[2] = {0, 0};
  velchr::PermuteBytes(src, dst, 2);
  EXPECT_EQ(std::string(dst, dst + 2), "FE");
  // The inverse writes into the global output buffer, and the original EF must come back.
  velchr::UnpermuteBytes(dst, reinterpret_cast<std::uint8_t*>(g::CryptOut.data()), 2);
  EXPECT_EQ(std::string(g::CryptOut.data(), g::CryptOut.data() + 2), "EF");
}

TEST_F(Transpose, KeysOutsideTheLimitsNeverReachAPass) {
  // These globals are written directly, without SetKey or LoadKey, so only the pass's own check
  // can catch the bad lengths.
  g::KeyBITLen = 12;  // written past the key logic: not a multiple of 8
  g::KeyBITBytes = 1;
  g::CryptText = "abc";
  TVelCryptJob job(host);
  EXPECT_THROW(job.EncryptBIT(), std::logic_error);
  g::KeyCHRLen = 3;
  // A CHR permutation with 0 twice is not a permutation. The pass must throw instead of running.
  g::KeyCHRPerm[0] = 0, g::KeyCHRPerm[1] = 0, g::KeyCHRPerm[2] = 1;
  EXPECT_THROW(job.EncryptCHR(), std::logic_error);
  // Neither refused pass touched the text.
  EXPECT_EQ(g::CryptText, "abc");
}

}  // namespace
