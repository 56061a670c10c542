// Rijndael (AES): FIPS-197 and the worked examples, the key-length rules, the
// wiped state, a cross-check against OpenSSL, and every engine the processor
// offers (portable tables, AES-NI, VAES) held to OpenSSL at every tail of its
// CBC loops.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "crypto/Processor.h"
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

Bytes OpenSsl(const char* mode, const Bytes& key, const Bytes& iv, const Bytes& data,
              bool encrypt = true) {
  const std::string name = "aes-" + std::to_string(key.size() * 8) + "-" + mode;
  const EVP_CIPHER* cipher = EVP_get_cipherbyname(name.c_str());
  if (cipher == nullptr) throw std::runtime_error("no " + name);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  Bytes out(data.size() + 16);
  int len = 0, tail = 0;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())) !=
          1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + len, &tail) != 1)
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

namespace {

using Engine = TQV_rijndael::Engine;

const char* EngineName(Engine e) {
  switch (e) {
    case Engine::Portable:
      return "Portable";
    case Engine::AesNi:
      return "AesNi";
    case Engine::Vaes256:
      return "Vaes256";
    case Engine::Vaes512:
      return "Vaes512";
  }
  return "?";
}

// The processor's flags as the kernel reports them; it leaves out what the
// system does not save the registers for. Empty where there is no such file.
std::set<std::string> CpuFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string w; words >> w;) flags.insert(w);
      return flags;
    }
  return {};
}

class RijndaelEngine : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (!TQV_rijndael::ProcessorHas(GetParam()))
      GTEST_SKIP() << "this processor has no " << EngineName(GetParam());
  }
  // A cipher held to the engine under test.
  std::unique_ptr<TQV_rijndael> Make(const Bytes& key, const Bytes& iv) const {
    auto c = std::make_unique<TQV_rijndael>();
    EXPECT_TRUE(c->UseEngine(GetParam()));
    c->Init(key.data(), static_cast<std::int32_t>(key.size() * 8), iv.data());
    EXPECT_EQ(c->CurrentEngine(), GetParam());
    return c;
  }
};

// FIPS-197 Appendix C and the CBC-AES256 example of NIST SP 800-38A (F.2.5,
// F.2.6), whose four blocks are less than one wide step.
TEST_P(RijndaelEngine, KnownAnswers) {
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  const std::pair<const char*, const char*> blocks[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& [key, cipher] : blocks) {
    SCOPED_TRACE(key);
    const auto c = Make(FromHex(key), Bytes(16));
    Bytes b = plain;
    c->EncryptECB(b.data(), b.data());
    EXPECT_EQ(ToHex(b), cipher);
    c->DecryptECB(b.data(), b.data());
    EXPECT_EQ(ToHex(b), ToHex(plain));
  }

  const Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::string p =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  const std::string x =
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";
  const auto c = Make(key, iv);
  Bytes d = FromHex(p);
  c->EncryptCBC(d.data(), d.data(), 64);
  EXPECT_EQ(ToHex(d), x);
  c->Reset();
  c->DecryptCBC(d.data(), d.data(), 64);
  EXPECT_EQ(ToHex(d), p);
}

// Every count of whole blocks from 0 to 40 and a few past the wide steps,
// each with and without a short tail, for every key size: in place and
// apart, both directions, and the chaining block left behind. The tail is
// the library's own rule, XOR with E(last ciphertext block), computed here
// with OpenSSL's ECB.
TEST_P(RijndaelEngine, CbcAgreesWithOpenSslAtEveryTail) {
  std::mt19937 rng(2024);
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 40; ++n) counts.push_back(n);
  for (std::size_t n : {47u, 48u, 63u, 64u, 65u, 512u, 515u}) counts.push_back(n);
  for (const std::size_t keyBytes : {16u, 24u, 32u}) {
    const Bytes key = testsupport::RandomBytes(rng, keyBytes);
    const Bytes iv = testsupport::RandomBytes(rng, 16);
    const auto c = Make(key, iv);
    for (const std::size_t n : counts)
      for (const std::size_t tail : {0u, 5u}) {
        SCOPED_TRACE("key bytes " + std::to_string(keyBytes) + ", blocks " + std::to_string(n) +
                     ", tail " + std::to_string(tail));
        const Bytes text = testsupport::RandomBytes(rng, 16 * n + tail);
        const Bytes whole(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(16 * n));
        const auto size = static_cast<std::int32_t>(text.size());

        // Deciphering: text is the ciphertext.
        Bytes expected = OpenSsl("cbc", key, iv, whole, false);
        const Bytes last = n == 0 ? iv : Bytes(whole.end() - 16, whole.end());
        const Bytes pad = OpenSsl("ecb", key, {}, last);
        for (std::size_t j = 0; j < tail; ++j) expected.push_back(text[16 * n + j] ^ pad[j]);
        Bytes apart(text.size(), 0xAA), inPlace = text;
        c->Reset();
        c->DecryptCBC(text.data(), apart.data(), size);
        EXPECT_EQ(ToHex(c->ChainBlock()), ToHex(last));
        c->Reset();
        c->DecryptCBC(inPlace.data(), inPlace.data(), size);
        EXPECT_EQ(ToHex(c->ChainBlock()), ToHex(last));
        EXPECT_EQ(ToHex(apart), ToHex(expected));
        EXPECT_EQ(ToHex(inPlace), ToHex(expected));

        // Enciphering: text is the plaintext.
        Bytes enciphered = OpenSsl("cbc", key, iv, whole);
        const Bytes chain = n == 0 ? iv : Bytes(enciphered.end() - 16, enciphered.end());
        const Bytes pad2 = OpenSsl("ecb", key, {}, chain);
        for (std::size_t j = 0; j < tail; ++j) enciphered.push_back(text[16 * n + j] ^ pad2[j]);
        Bytes e = text;
        c->Reset();
        c->EncryptCBC(e.data(), e.data(), size);
        EXPECT_EQ(ToHex(e), ToHex(enciphered));
        EXPECT_EQ(ToHex(c->ChainBlock()), ToHex(chain));
      }
  }
}

// Calls of uneven whole-block counts, each ending inside a wide step,
// continue one chain.
TEST_P(RijndaelEngine, CallsContinueOneChain) {
  std::mt19937 rng(77);
  const Bytes key = testsupport::RandomBytes(rng, 32), iv = testsupport::RandomBytes(rng, 16);
  const Bytes cipher = testsupport::RandomBytes(rng, 16 * 100);
  const Bytes expected = OpenSsl("cbc", key, iv, cipher, false);
  const auto c = Make(key, iv);
  Bytes data = cipher;
  std::size_t pos = 0;
  for (const std::size_t blocks : {17u, 1u, 3u, 31u, 2u, 0u, 16u, 5u, 25u}) {
    c->DecryptCBC(data.data() + pos, data.data() + pos, static_cast<std::int32_t>(16 * blocks));
    pos += 16 * blocks;
  }
  ASSERT_EQ(pos, cipher.size());
  EXPECT_EQ(ToHex(data), ToHex(expected));
}

INSTANTIATE_TEST_SUITE_P(Every, RijndaelEngine,
                         ::testing::Values(Engine::Portable, Engine::AesNi, Engine::Vaes256,
                                           Engine::Vaes512),
                         [](const auto& test) { return std::string(EngineName(test.param)); });

// What the processor is found to offer matches the kernel's flags, so that a
// machine with VAES runs the wide engines here rather than skipping them.
TEST(RijndaelEngines, FollowTheProcessorsFlags) {
  const auto flags = CpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no processor flags to compare with";
  const auto has = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (flags.count(n) == 0) return false;
    return true;
  };
  EXPECT_TRUE(TQV_rijndael::ProcessorHas(Engine::Portable));
  EXPECT_EQ(TQV_rijndael::ProcessorHas(Engine::AesNi), has({"aes", "sse2"}));
  EXPECT_EQ(TQV_rijndael::ProcessorHas(Engine::Vaes256), has({"aes", "avx2", "vaes"}));
  EXPECT_EQ(TQV_rijndael::ProcessorHas(Engine::Vaes512), has({"aes", "avx2", "vaes", "avx512f"}));
}

// Runs of blocks clear the upper halves of the vector registers only where
// AVX is found: found missing, they would silently never clear them.
TEST(RijndaelEngines, AvxFollowsTheProcessorsFlags) {
  const auto flags = CpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no processor flags to compare with";
  EXPECT_EQ(QVcrypt::Processor::Supported().avx, flags.count("avx") != 0);
}

// A new cipher starts on the widest engine offered; one the processor lacks
// is refused and changes nothing; the old switch maps onto the engines.
TEST(RijndaelEngines, ChoosingAnEngine) {
  const Engine all[] = {Engine::Vaes512, Engine::Vaes256, Engine::AesNi, Engine::Portable};
  Engine best = Engine::Portable;
  for (const Engine e : all)
    if (TQV_rijndael::ProcessorHas(e)) {
      best = e;
      break;
    }
  TQV_rijndael c;
  EXPECT_EQ(c.CurrentEngine(), best);
  EXPECT_EQ(TQV_rijndael::BestEngine(), best);
  for (const Engine e : all) {
    SCOPED_TRACE(EngineName(e));
    ASSERT_TRUE(c.UseEngine(Engine::Portable));
    EXPECT_EQ(c.UseEngine(e), TQV_rijndael::ProcessorHas(e));
    EXPECT_EQ(c.CurrentEngine(), TQV_rijndael::ProcessorHas(e) ? e : Engine::Portable);
  }
  c.UseAesInstructions(false);
  EXPECT_EQ(c.CurrentEngine(), Engine::Portable);
  EXPECT_FALSE(c.AesInstructions());
  c.UseAesInstructions(true);
  EXPECT_EQ(c.CurrentEngine(), best);
}

}  // namespace
