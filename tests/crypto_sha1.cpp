/*
 * Checks TQV_sha1 against published SHA-1 digests and against OpenSSL's one-shot SHA1. It covers
 * whole messages, lengths at the 64-byte block and padding edges, and messages fed in many small
 * updates. The tests also fix the object's lifecycle. Init must come before UpdateBuffer,
 * UpdateText or Final, or each throws QVcrypt::Exception with "SHA1: Not initialized". Final
 * writes exactly 20 bytes and leaves the object uninitialized, so every new message needs a fresh
 * Init.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>
#include <string>

#include "crypto/SHA1.h"
#include "support/hex.h"

using QVcrypt::TQV_sha1;
using testsupport::ToHex;

namespace {

// Hashes msg in a single UpdateBuffer call on a fresh object and returns the 20-byte digest as
// lowercase hex, so results compare directly with the published strings.
std::string Digest(const std::string& msg) {
  TQV_sha1 h;
  h.Init();
  h.UpdateBuffer(msg.data(), static_cast<std::int32_t>(msg.size()));
  std::uint8_t d[20];
  h.Final(d);
  return ToHex(d, 20);
}

// Reference digest from OpenSSL, hex-encoded the same way as Digest so the two strings can be
// compared as they are.
std::string OpenSslDigest(const std::string& msg) {
  std::uint8_t d[20];
  SHA1(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), d);
  return ToHex(d, 20);
}

}  // namespace

TEST(Sha1, Identity) {
  TQV_sha1 h;
  EXPECT_EQ(h.Algorithm(), "SHA1");
  EXPECT_EQ(h.Id(), 2);
  EXPECT_EQ(h.HashSize(), 160);
  EXPECT_FALSE(h.Initialized());
  // Both setters are expected to change nothing: the name and the 160-bit size stay fixed for this
  // class.
  h.SetAlgorithm("other");
  h.SetHashSize(1);
  EXPECT_EQ(h.Algorithm(), "SHA1");
  EXPECT_EQ(h.HashSize(), 160);
}

TEST(Sha1, PublishedDigests) {
  struct Case {
    std::string msg, digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest(c.msg), c.digest) << c.msg.size() << " bytes";
}

// Lengths around the padding and block boundaries, against OpenSSL.
TEST(Sha1, BoundaryLengthsMatchOpenSsl) {
  // A fixed seed makes every run hash the same bytes, so a failing length reproduces.
  std::mt19937 rng(1);
  // 55 is the longest message whose padding byte and 8-byte length still fit one block (55 + 1 + 8
  // = 64), and 56 needs a second block. 63, 64 and 65 straddle the first block end; 119 and 120
  // are the same edge one block later (55 + 64, 56 + 64); 127 to 129 straddle the second block
  // end.
  for (int len : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
    std::string msg(static_cast<std::size_t>(len), '\0');
    for (auto& ch : msg) ch = static_cast<char>(rng());
    EXPECT_EQ(Digest(msg), OpenSslDigest(msg)) << len;
  }
}

TEST(Sha1, SmallUpdatesAcrossBlocksGiveOneCallsDigest) {
  std::string msg(300, '\0');
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<char>(i * 7);
  TQV_sha1 h;
  h.Init();
  std::size_t pos = 0;
  // Piece sizes cycle 0, 1, 2, …, 69, so there are zero-length updates and pieces that start and
  // end mid-block. Steps 0 to 23 cover 276 bytes, and step 24 is clipped to the last 24 bytes,
  // ending the loop at 300.
  for (int step = 0; pos < msg.size(); ++step) {
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(step % 70), msg.size() - pos);
    h.UpdateBuffer(msg.data() + pos, static_cast<std::int32_t>(n));
    pos += n;
  }
  std::uint8_t d[20];
  h.Final(d);
  EXPECT_EQ(ToHex(d, 20), OpenSslDigest(msg));
}

TEST(Sha1, UpdateTextHashesAtMost255BytesAndNoLengthByte) {
  TQV_sha1 h;
  h.Init();
  h.UpdateText("abc");
  std::uint8_t d[20];
  h.Final(d);
  EXPECT_EQ(ToHex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");

  const std::string longText(300, 'x');
  h.Init();
  h.UpdateText(longText);
  h.Final(d);
  // Only the first 255 of the 300 bytes are expected to be hashed, and the "abc" result above
  // shows that no length byte is hashed before the text.
  EXPECT_EQ(ToHex(d, 20), OpenSslDigest(longText.substr(0, 255)));

  h.Init();
  h.UpdateText("");
  h.Final(d);
  EXPECT_EQ(ToHex(d, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, FinalWritesTwentyBytesAndWipes) {
  TQV_sha1 h;
  h.Init();
  h.UpdateBuffer("abc", 3);
  std::uint8_t buf[32];
  // Filling the tail with 0xFF lets the test detect any write past the 20 digest bytes.
  std::memset(buf, 0xFF, sizeof buf);
  h.Final(buf);
  EXPECT_EQ(ToHex(buf, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  for (int i = 20; i < 32; ++i) EXPECT_EQ(buf[i], 0xFF) << i;
  EXPECT_FALSE(h.Initialized());
}

TEST(Sha1, MisuseRaisesNotInitialized) {
  TQV_sha1 h;
  std::uint8_t d[20];
  auto expectRaise = [](auto&& f) {
    try {
      f();
      FAIL() << "no exception";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_STREQ(e.what(), "SHA1: Not initialized");
    }
  };
  // Even a zero-length update must check initialization first.
  expectRaise([&] { h.UpdateBuffer("a", 0); });
  expectRaise([&] { h.UpdateText("a"); });
  expectRaise([&] { h.Final(d); });
  h.Init();
  h.Final(d);
  expectRaise([&] { h.Final(d); });  // Final leaves the object wiped
}
