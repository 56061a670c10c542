// CBC decryption deciphers several blocks per step; these tests hold it to
// the one-block rule built here from ECB (P[i] = D(C[i]) xor C[i-1], a short
// tail xored with E(last full ciphertext block)) for every cipher of both
// generations, at lengths around the step sizes and with tails, in place and
// apart, and across calls. They also hold Rijndael on the AES instructions
// to the portable tables for every key size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/Blowfish.h"
#include "crypto/Cast128.h"
#include "crypto/Cast256.h"
#include "crypto/Gost.h"
#include "crypto/IDEA.h"
#include "crypto/Misty1.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "crypto/RC2.h"
#include "crypto/RC5.h"
#include "crypto/RC6.h"
#include "crypto/Rijndael.h"
#include "crypto/Twofish.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// What a test needs of a keyed cipher of either generation.
struct Subject {
  std::size_t B;          // block bytes
  bool keepsTailInChain;  // the second generation keeps E(chain) after a tail
  std::function<void(const std::uint8_t*, std::uint8_t*, std::size_t)> decryptCBC;
  std::function<void(const std::uint8_t*, std::uint8_t*)> encryptECB, decryptECB;
  std::function<Bytes()> chain;
  std::function<void()> reset;
};

template <class C>
Subject V1(std::int32_t keyBits, std::function<void(C&)> setUp = nullptr, bool zeroKey = false) {
  auto c = std::make_shared<C>();
  if (setUp) setUp(*c);
  const Bytes key = zeroKey ? Bytes(256) : Random(256, 11);
  c->Init(key.data(), keyBits, nullptr);
  const auto B = static_cast<std::size_t>(c->BlockSize() / 8);
  return {B,
          false,
          [c](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
            c->DecryptCBC(in, out, static_cast<std::int32_t>(n));
          },
          [c](const std::uint8_t* in, std::uint8_t* out) { c->EncryptECB(in, out); },
          [c](const std::uint8_t* in, std::uint8_t* out) { c->DecryptECB(in, out); },
          [c] { return Bytes(c->ChainBlock().begin(), c->ChainBlock().end()); },
          [c] { c->Reset(); }};
}

template <class C>
Subject V2(std::uint32_t keyBits) {
  auto c = std::make_shared<C>();
  const Bytes key = Random(32, 12);
  c->Init(key.data(), keyBits, nullptr);
  return {8,
          true,
          [c](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
            c->DecryptCBC(in, out, static_cast<std::uint32_t>(n));
          },
          [c](const std::uint8_t* in, std::uint8_t* out) { c->EncryptECB(in, out); },
          [c](const std::uint8_t* in, std::uint8_t* out) { c->DecryptECB(in, out); },
          [c] { return Bytes(c->ChainBlock().begin(), c->ChainBlock().end()); },
          [c] { c->Reset(); }};
}

struct Case {
  std::string name;
  std::function<Subject()> make;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  using namespace QVcrypt;
  auto portable = [](TQV_rijndael& c) { c.UseAesInstructions(false); };
  return {
      {"Blowfish", [] { return V1<TQV_blowfish>(256); }},
      {"Cast128", [] { return V1<TQV_cast128>(128); }},
      {"Cast128_12rounds", [] { return V1<TQV_cast128>(80); }},
      {"Cast256", [] { return V1<TQV_cast256>(256); }},
      {"Gost", [] { return V1<TQV_gost>(256); }},
      {"IDEA", [] { return V1<TQV_idea>(128); }},
      // Every subkey 0, which stands for 65536 in IDEA's multiplication.
      {"IDEA_zero_key", [] { return V1<TQV_idea>(128, nullptr, true); }},
      {"Misty1", [] { return V1<TQV_misty1>(128); }},
      {"RC2", [] { return V1<TQV_rc2>(256); }},
      {"RC5", [] { return V1<TQV_rc5>(256); }},
      {"RC6", [] { return V1<TQV_rc6>(256); }},
      {"Twofish", [] { return V1<TQV_twofish>(256); }},
      {"Rijndael128", [] { return V1<TQV_rijndael>(128); }},
      {"Rijndael192", [] { return V1<TQV_rijndael>(192); }},
      {"Rijndael256", [] { return V1<TQV_rijndael>(256); }},
      {"Rijndael256Portable", [=] { return V1<TQV_rijndael>(256, portable); }},
      {"Rijndael128Portable", [=] { return V1<TQV_rijndael>(128, portable); }},
      {"DES", [] { return V2<QVcrypt2::TQV_des>(64); }},
      {"TripleDES", [] { return V2<QVcrypt2::TQV_3des>(192); }},
      {"TripleDES128", [] { return V2<QVcrypt2::TQV_3des>(128); }},
      {"TEA", [] { return V2<QVcrypt2::TQV_tea>(128); }},
  };
}

// The one-block rule over ECB, continuing from chain; returns the plaintext
// and leaves the chain where the cipher must leave it.
Bytes Reference(const Subject& s, const Bytes& in, Bytes& chain) {
  const std::size_t B = s.B, n = in.size() / B, r = in.size() % B;
  Bytes out(in.size()), t(B);
  for (std::size_t i = 0; i < n; ++i) {
    s.decryptECB(in.data() + i * B, t.data());
    for (std::size_t j = 0; j < B; ++j) out[i * B + j] = t[j] ^ chain[j];
    std::memcpy(chain.data(), in.data() + i * B, B);
  }
  if (r > 0) {
    s.encryptECB(chain.data(), t.data());
    for (std::size_t j = 0; j < r; ++j) out[n * B + j] = in[n * B + j] ^ t[j];
    if (s.keepsTailInChain) chain = t;
  }
  return out;
}

// Lengths in blocks and bytes around the steps of 4 and 8 blocks.
std::vector<std::size_t> Lengths(std::size_t B) {
  std::vector<std::size_t> v;
  for (std::size_t blocks : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 11u, 12u, 15u, 16u, 17u, 31u, 33u})
    for (std::size_t extra : {std::size_t{0}, std::size_t{1}, B - 1})
      v.push_back(blocks * B + extra);
  v.push_back(8192);
  v.push_back(8192 + 5);
  return v;
}

class CbcBlocks : public ::testing::TestWithParam<Case> {};

TEST_P(CbcBlocks, DecryptionEqualsTheOneBlockRuleInPlaceAndApart) {
  const Subject s = GetParam().make();
  // Zero bytes as well as random ones: zero words take their own road in
  // some ciphers (IDEA's multiplication).
  for (const bool zeros : {false, true})
    for (const std::size_t len : Lengths(s.B)) {
      SCOPED_TRACE("length " + std::to_string(len) + (zeros ? ", zero bytes" : ""));
      const Bytes cipher = zeros ? Bytes(len) : Random(len, static_cast<unsigned>(len) + 1);
      s.reset();
      Bytes chain = s.chain();
      const Bytes expected = Reference(s, cipher, chain);

      Bytes apart(len, 0xAA);
      s.reset();
      s.decryptCBC(cipher.data(), apart.data(), len);
      EXPECT_EQ(apart, expected);
      EXPECT_EQ(s.chain(), chain);

      Bytes inPlace = cipher;
      s.reset();
      s.decryptCBC(inPlace.data(), inPlace.data(), len);
      EXPECT_EQ(inPlace, expected);
      EXPECT_EQ(s.chain(), chain);
    }
}

TEST_P(CbcBlocks, CallsOfAnyWholeBlockCountContinueOneChain) {
  const Subject s = GetParam().make();
  const std::size_t B = s.B;
  const Bytes cipher = Random(40 * B + 3, 7);
  s.reset();
  Bytes chain = s.chain();
  const Bytes expected = Reference(s, cipher, chain);

  Bytes data = cipher;
  s.reset();
  std::size_t pos = 0;
  for (const std::size_t blocks : {3u, 1u, 9u, 4u, 8u, 0u, 7u, 5u}) {
    s.decryptCBC(data.data() + pos, data.data() + pos, blocks * B);
    pos += blocks * B;
  }
  s.decryptCBC(data.data() + pos, data.data() + pos, data.size() - pos);
  EXPECT_EQ(data, expected);
  EXPECT_EQ(s.chain(), chain);
}

INSTANTIATE_TEST_SUITE_P(EveryCipher, CbcBlocks, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return test.param.name; });

// The AES instructions and the portable tables give the same bytes for
// every key size the cipher takes, in every mode.
TEST(RijndaelAesInstructions, SameBytesAsThePortableTablesForEveryKeySize) {
  using QVcrypt::TQV_rijndael;
  if (!TQV_rijndael::ProcessorHasAesInstructions())
    GTEST_SKIP() << "this processor has no AES instructions";
  const Bytes key = Random(32, 21), iv = Random(16, 22), plain = Random(16 * 37 + 9, 23);
  for (std::int32_t bits = 8; bits <= 256; bits += 8) {
    SCOPED_TRACE("key bits " + std::to_string(bits));
    TQV_rijndael fast, portable;
    portable.UseAesInstructions(false);
    ASSERT_TRUE(fast.AesInstructions());
    ASSERT_FALSE(portable.AesInstructions());
    for (const bool withIV : {false, true}) {
      fast.Init(key.data(), bits, withIV ? iv.data() : nullptr);
      portable.Init(key.data(), bits, withIV ? iv.data() : nullptr);
      ASSERT_TRUE(std::equal(fast.IV().begin(), fast.IV().end(), portable.IV().begin()));

      Bytes a(16), b(16);
      fast.EncryptECB(plain.data(), a.data());
      portable.EncryptECB(plain.data(), b.data());
      EXPECT_EQ(a, b);
      fast.DecryptECB(plain.data(), a.data());
      portable.DecryptECB(plain.data(), b.data());
      EXPECT_EQ(a, b);

      Bytes x = plain, y = plain;
      fast.EncryptCBC(x.data(), x.data(), static_cast<std::int32_t>(x.size()));
      portable.EncryptCBC(y.data(), y.data(), static_cast<std::int32_t>(y.size()));
      EXPECT_EQ(x, y);
      EXPECT_TRUE(std::equal(fast.ChainBlock().begin(), fast.ChainBlock().end(),
                             portable.ChainBlock().begin()));
      fast.Reset();
      portable.Reset();
      fast.DecryptCBC(x.data(), x.data(), static_cast<std::int32_t>(x.size()));
      portable.DecryptCBC(y.data(), y.data(), static_cast<std::int32_t>(y.size()));
      EXPECT_EQ(x, y);
      EXPECT_EQ(x, plain);

      fast.Reset();
      portable.Reset();
      fast.EncryptCFB8(plain.data(), x.data(), 40);
      portable.EncryptCFB8(plain.data(), y.data(), 40);
      EXPECT_EQ(x, y);
    }
  }
}

// Forcing the portable tables and allowing the instructions again works on
// any processor: the instructions come back only where the processor has them.
TEST(RijndaelAesInstructions, TheChoiceFollowsTheProcessor) {
  QVcrypt::TQV_rijndael c;
  EXPECT_EQ(c.AesInstructions(), QVcrypt::TQV_rijndael::ProcessorHasAesInstructions());
  c.UseAesInstructions(false);
  EXPECT_FALSE(c.AesInstructions());
  c.UseAesInstructions(true);
  EXPECT_EQ(c.AesInstructions(), QVcrypt::TQV_rijndael::ProcessorHasAesInstructions());
}

}  // namespace
