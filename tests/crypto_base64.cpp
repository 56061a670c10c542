// Both Base64 codecs: canonical encoding, the lenient decoders' rules, and
// the short-string limits.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "crypto/Base64Codec.h"
#include "crypto/Base64Short.h"
#include "crypto/QVcrypt.h"

using QVcrypt::Base64DecodeShort;
using QVcrypt::Base64EncodeShort;
using QVcrypt2::Base64Decode;
using QVcrypt2::Base64DecodeText;
using QVcrypt2::Base64Encode;
using QVcrypt2::Base64EncodeText;

namespace {

// Each byte is the low 8 bits of a 32-bit draw, so every byte value, zero included, can appear.
std::string RandomText(std::size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace

TEST(Base64, EncodesCanonicallyWithPadding) {
  struct Case {
    std::string plain, text;
  };
  // The cases cover inputs of 0 to 3 bytes and high bytes whose groups encode to '+' and '/'.
  const Case cases[] = {{"abc", "YWJj"},  {"ab", "YWI="},       {"a", "YQ=="},           {"", ""},
                        {"\x82", "gg=="}, {"\xff\xff", "//8="}, {"\xfb\xff\xbf", "+/+/"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64EncodeText(c.plain), c.text);
    EXPECT_EQ(Base64EncodeShort(c.plain), c.text);
    // The '#' fill is a sentinel: the longest text here is 4 characters, and the remaining '#'
    // must survive.
    std::string out(8, '#');
    EXPECT_EQ(Base64Encode(c.plain.data(), out.data(), static_cast<std::int32_t>(c.plain.size())),
              static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(out.substr(0, c.text.size()), c.text);
    EXPECT_EQ(out.substr(c.text.size()), std::string(8 - c.text.size(), '#'))
        << "wrote past the end";
  }
}

TEST(Base64, TextDecoderIsLenient) {
  struct Case {
    std::string text, plain;
  };
  // "YWJ" and the tail of "YWJjZA" are incomplete groups and are dropped. "YW=j" stops at the pad.
  const Case cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YW==", "a"},
      {"YQ==YWJj", "aabc"},
      {"YWJjZA", "abc"},
      {"YW=j", "a"},
      {"YWJ", ""},
      {"", ""},
      // A pad in the first two places is combined like the value 255.
      {"=AAA", std::string("\xfc\x00\x00", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64DecodeText(c.text), c.plain) << c.text;

  // Characters outside the alphabet never raise; they decode as 0.
  EXPECT_EQ(Base64DecodeText("Y*Jj"), Base64DecodeText("YAJj"));

  std::string out(6, '#');
  // The whole 8-character text is read and 4 bytes come out, leaving the last two sentinels.
  EXPECT_EQ(Base64Decode("YQ==YWJj", out.data(), 8), 4);
  EXPECT_EQ(out, "aabc##");
  // A count of 0 decodes nothing.
  EXPECT_EQ(Base64Decode("YWJj", out.data(), 0), 0);
}

TEST(Base64, ShortDecoderRules) {
  EXPECT_EQ(Base64DecodeShort("YWJj"), "abc");
  EXPECT_EQ(Base64DecodeShort("YWI="), "ab");
  EXPECT_EQ(Base64DecodeShort("YQ=="), "a");
  EXPECT_EQ(Base64DecodeShort("YW=j"), "a");
  EXPECT_EQ(Base64DecodeShort(""), "");
  // A "=" in an earlier group reads as "/".
  EXPECT_EQ(Base64DecodeShort("YQ==YWJj"), std::string("a\x0f\xff"
                                                       "abc"));
  EXPECT_EQ(Base64DecodeShort("Y*Jj"), Base64DecodeShort("Y/Jj"));
  // Lengths that are not a multiple of 4 throw here, where the text decoder only drops the excess.
  for (const char* bad : {"YWJjZA", "YWJ", "Y"}) {
    try {
      Base64DecodeShort(bad);
      ADD_FAILURE() << bad;
    } catch (const QVcrypt::Exception& e) {
      EXPECT_STREQ(e.what(), "Base64: Incorrect string format");
    }
  }
}

TEST(Base64, ShortEncoderRefusesWhatCannotFitAShortString) {
  // 189 bytes make 63 groups, that is 252 characters. 190 bytes would need 64 groups, that is 256
  // characters.
  const std::string longest(189, 'x');
  EXPECT_EQ(Base64EncodeShort(longest).size(), 252u);
  EXPECT_THROW(Base64EncodeShort(std::string(190, 'x')), QVcrypt::Exception);
  EXPECT_THROW(Base64EncodeShort(std::string(300, 'x')), QVcrypt::Exception);
}

TEST(Base64, RoundTripsAndMatchesOpenSsl) {
  std::mt19937 rng(64);
  for (std::size_t n = 0; n <= 300; ++n) {
    const std::string s = RandomText(n, rng);
    const std::string text = Base64EncodeText(s);
    // EVP_EncodeBlock writes 4 characters per started 3-byte group plus a terminating NUL, hence
    // the +1. The resize to its returned length drops the NUL.
    std::string oracle((n + 2) / 3 * 4 + 1, '\0');
    oracle.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(oracle.data()),
                        reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(n))));
    EXPECT_EQ(text, oracle);
    EXPECT_EQ(Base64DecodeText(text), s) << n;
    // The short codec is checked only up to the 189-byte limit.
    if (n <= 189) {
      EXPECT_EQ(Base64EncodeShort(s), text);
      EXPECT_EQ(Base64DecodeShort(text), s) << n;
    }
  }
}
