// DES and triple DES: published answers, key handling, and OpenSSL as oracle.
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstring>
#include <memory>
#include <random>

#include "crypto/QVdes.h"
#include "support/des_oracle.h"
#include "support/hex.h"

using namespace QVcrypt2;
using testsupport::Bytes;
using testsupport::FromHex;
using testsupport::OpenSslDesSchedule;
using testsupport::ToHex;

namespace {

Bytes Random(std::size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Keys c with the given bit count and the default IV, then enciphers one 8-byte block given in
// hex. The object is reused, so each call rekeys it.
template <class C>
std::string Ecb(C& c, const Bytes& key, std::uint32_t bits, const std::string& plainHex) {
  c.Init(key.data(), bits, nullptr);
  const Bytes p = FromHex(plainHex);
  Bytes out(8);
  c.EncryptECB(p.data(), out.data());
  return ToHex(out);
}

// OpenSSL's EDE with the three 8-byte keys given.
Bytes OpenSslEde(const std::uint8_t* k1, const std::uint8_t* k2, const std::uint8_t* k3,
                 const Bytes& iv, const Bytes& in, int enc) {
  // Every caller passes whole 8-byte blocks. With a single block and a zero IV, CBC equals ECB,
  // which lets the KeyOptions test compare against Ecb.
  DES_key_schedule s1 = OpenSslDesSchedule(k1), s2 = OpenSslDesSchedule(k2),
                   s3 = OpenSslDesSchedule(k3);
  DES_cblock ivec;
  std::memcpy(ivec, iv.data(), 8);
  Bytes out(in.size());
  DES_ede3_cbc_encrypt(in.data(), out.data(), static_cast<long>(in.size()), &s1, &s2, &s3, &ivec,
                       enc);
  return out;
}

}  // namespace

TEST(Des, PublishedKnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
      // The ECB example of FIPS 81: "Now is the time for all ".
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
      {"0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},
      {"0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},
      // NBS SP 500-20 variable-plaintext and variable-key entries.
      {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
      {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
      {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
  };
  TQV_des des;
  // Each case rekeys the same object, and the decryption that follows uses the key set by Ecb.
  for (const auto& c : cases) {
    EXPECT_EQ(Ecb(des, FromHex(c.key), 64, c.plain), c.cipher) << c.key << " " << c.plain;
    Bytes back(8);
    des.DecryptECB(FromHex(c.cipher).data(), back.data());
    EXPECT_EQ(ToHex(back), c.plain);
  }
}

TEST(Des, Fips81CbcExampleWithExplicitIv) {
  TQV_des des;
  const Bytes key = FromHex("0123456789abcdef"), iv = FromHex("1234567890abcdef");
  const std::string text = "Now is the time for all ";
  des.Init(key.data(), 64, iv.data());
  Bytes out(text.size());
  des.EncryptCBC(text.data(), out.data(), 24);
  EXPECT_EQ(ToHex(out), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
  // Reset rewinds the chain to the explicit IV, and decryption then runs in place.
  des.Reset();
  des.DecryptCBC(out.data(), out.data(), 24);
  EXPECT_EQ(std::string(out.begin(), out.end()), text);
}

TEST(Des, DefaultIvIsTheEncryptedZeroBlock) {
  TQV_des des;
  const Bytes zero(8);
  des.Init(zero.data(), 64, nullptr);
  // With an all-zero key, the IV and the chain block both equal that key's encryption of the zero
  // block, the first known answer above.
  EXPECT_EQ(ToHex(des.IV()), "8ca64de9c1b123a7");
  EXPECT_EQ(ToHex(des.ChainBlock()), "8ca64de9c1b123a7");
}

TEST(Des, MatchesOpenSslInCbcOverRandomKeysAndMessages) {
  std::mt19937 rng(46);
  TQV_des des;
  for (int round = 0; round < 200; ++round) {
    const Bytes key = Random(8, rng), iv = Random(8, rng);
    // Message lengths run from 8 to 320 bytes in whole blocks, as 8 × (1 + 0..39).
    const Bytes plain = Random(8 * (1 + rng() % 40), rng);
    des.Init(key.data(), 64, iv.data());
    Bytes ours(plain.size());
    des.EncryptCBC(plain.data(), ours.data(), static_cast<std::uint32_t>(plain.size()));

    DES_key_schedule ks = OpenSslDesSchedule(key.data());
    DES_cblock ivec;
    std::memcpy(ivec, iv.data(), 8);
    Bytes theirs(plain.size());
    DES_ncbc_encrypt(plain.data(), theirs.data(), static_cast<long>(plain.size()), &ks, &ivec,
                     DES_ENCRYPT);
    ASSERT_EQ(ToHex(ours), ToHex(theirs)) << "key " << ToHex(key);

    des.Reset();
    des.DecryptCBC(ours.data(), ours.data(), static_cast<std::uint32_t>(ours.size()));
    ASSERT_EQ(ours, plain);
  }
}

TEST(Des, ParityBitsAreIgnored) {
  std::mt19937 rng(7);
  TQV_des a, b;
  for (int round = 0; round < 20; ++round) {
    Bytes key = Random(8, rng);
    const std::string plain = ToHex(Random(8, rng));
    const std::string expected = Ecb(a, key, 64, plain);
    // XOR with 1 flips only the low bit of each byte, the DES parity bit, so the ciphertext and
    // the derived IV must not change.
    for (auto& k : key) k ^= 1;
    EXPECT_EQ(Ecb(b, key, 64, plain), expected);
    EXPECT_EQ(ToHex(a.IV()), ToHex(b.IV()));
  }
}

TEST(Des, ShortKeysUseTheirWholeBytesPaddedWithZeros) {
  TQV_des des;
  const Bytes key = FromHex("3b1f8a72c4d9e6a5");
  const std::string plain = "0011223344556677";
  // Only whole bytes of the key are used, padded with zeros. 40 bits uses 5 bytes, 60 bits uses 7
  // (the half byte is dropped), and 4 bits uses none, giving an all-zero key.
  EXPECT_EQ(Ecb(des, key, 40, plain), Ecb(des, FromHex("3b1f8a72c4000000"), 64, plain));
  EXPECT_EQ(Ecb(des, key, 60, plain), Ecb(des, FromHex("3b1f8a72c4d9e600"), 64, plain));
  EXPECT_EQ(Ecb(des, key, 4, plain), Ecb(des, Bytes(8), 64, plain));

  // Four bits take no key byte, so no key buffer need be given.
  TQV_des none;
  none.Init(nullptr, 4, nullptr);
  // No key byte is used, so the IV is the zero-key value.
  EXPECT_EQ(ToHex(none.IV()), "8ca64de9c1b123a7");
  TQV_3des none3;
  none3.Init(nullptr, 4, nullptr);
  EXPECT_EQ(ToHex(none3.IV()), "8ca64de9c1b123a7");
}

TEST(Des, KeySizesInStepsOfFourBits) {
  TQV_des des;
  const Bytes key(8, 0x5A);
  for (std::uint32_t size : {4u, 8u, 60u, 64u}) {
    EXPECT_NO_THROW(des.Init(key.data(), size, nullptr)) << size;
    EXPECT_TRUE(des.Initialized());
  }
  // 0, 62 and 63 are off the four-bit steps, 68, 72 and 0xFFFFFFFC are above 64, and each refusal
  // must leave the object uninitialized.
  for (std::uint32_t size : {0u, 62u, 63u, 68u, 72u, 0xFFFFFFFCu}) {
    try {
      des.Init(key.data(), size, nullptr);
      ADD_FAILURE() << size << " accepted";
    } catch (const EQV_cipher& e) {
      EXPECT_STREQ(e.what(), "Invalid key size");
    }
    EXPECT_FALSE(des.Initialized());
  }
}

TEST(Des, WipeClearsTheScheduleAndRefusesFurtherUse) {
  TQV_des des;
  const Bytes key(8, 0x33);
  des.Init(key.data(), 64, nullptr);
  des.Wipe();
  // Wipe zeros the key schedule, sets the IV and chain block to 0xFF, and makes both ECB
  // directions raise.
  for (auto w : des.KeyData()) EXPECT_EQ(w, 0u);
  EXPECT_EQ(ToHex(des.IV()), "ffffffffffffffff");
  EXPECT_EQ(ToHex(des.ChainBlock()), "ffffffffffffffff");
  std::uint8_t block[8] = {};
  EXPECT_THROW(des.EncryptECB(block, block), EQV_blockcipher);
  EXPECT_THROW(des.DecryptECB(block, block), EQV_blockcipher);
}

TEST(Des, ClassLevelAnswersReachABasePointer) {
  const std::unique_ptr<TQV_blockcipher> des = std::make_unique<TQV_des>();
  const std::unique_ptr<TQV_blockcipher> tdes = std::make_unique<TQV_3des>();
  EXPECT_EQ(des->Algorithm(), "DES");
  EXPECT_EQ(des->Id(), 23);
  EXPECT_EQ(des->MaxKeySize(), 64);
  EXPECT_EQ(des->BlockSize(), 64);
  EXPECT_EQ(tdes->Algorithm(), "3DES");
  EXPECT_EQ(tdes->Id(), 24);
  EXPECT_EQ(tdes->MaxKeySize(), 192);
  EXPECT_EQ(tdes->BlockSize(), 64);
  // The maximum key size is a class answer, so the setter has no effect through the base pointer.
  des->SetMaxKeySize(100);
  EXPECT_EQ(des->MaxKeySize(), 64);
  EXPECT_TRUE(des->SelfTest());
  EXPECT_TRUE(tdes->SelfTest());
  EXPECT_TRUE(TQV_des::KnownAnswerTest());
  EXPECT_TRUE(TQV_3des::KnownAnswerTest());
  // TQV_customdes gives no class answers of its own, so it reports the base's -1 and empty name.
  EXPECT_EQ(TQV_customdes::GetMaxKeySize(), -1);
  EXPECT_EQ(TQV_customdes::GetAlgorithm(), "");
}

TEST(TripleDes, Sp80067ThreeKeyExample) {
  TQV_3des c;
  const Bytes key = FromHex("0123456789abcdef 23456789abcdef01 456789abcdef0123");
  const std::string plain = "The qufck brown fox jump";
  c.Init(key.data(), 192, nullptr);
  Bytes out(24);
  // The three 8-byte blocks are enciphered one at a time in ECB.
  for (int i = 0; i < 3; ++i) c.EncryptECB(plain.data() + 8 * i, out.data() + 8 * i);
  EXPECT_EQ(ToHex(out), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
}

TEST(TripleDes, KeyOptions) {
  std::mt19937 rng(3);
  const Bytes k = Random(24, rng);
  const Bytes p = Random(8, rng);
  const Bytes iv(8);
  auto ours = [&](const Bytes& key, std::uint32_t bits) {
    TQV_3des c;
    return Ecb(c, key, bits, ToHex(p));
  };
  // 128 bits: K3 = K1.
  EXPECT_EQ(ours(k, 128), ToHex(OpenSslEde(&k[0], &k[8], &k[0], iv, p, DES_ENCRYPT)));
  // 136 bits: K3 is the 17th byte followed by seven zero bytes.
  Bytes k3(8);
  k3[0] = k[16];
  EXPECT_EQ(ours(k, 136), ToHex(OpenSslEde(&k[0], &k[8], k3.data(), iv, p, DES_ENCRYPT)));
  // 64 bits or less: K2 is zero and K3 = K1.
  const Bytes zero(8);
  EXPECT_EQ(ours(k, 64), ToHex(OpenSslEde(&k[0], zero.data(), &k[0], iv, p, DES_ENCRYPT)));
  // Three equal keys are single DES.
  Bytes same(24);
  for (int i = 0; i < 24; ++i) same[i] = k[i % 8];
  TQV_des des;
  EXPECT_EQ(ours(same, 192), Ecb(des, k, 64, ToHex(p)));

  TQV_3des c;
  // 188 and 192 bits are accepted. 196 is above the 192-bit maximum, and its refusal leaves the
  // object uninitialized.
  EXPECT_NO_THROW(c.Init(k.data(), 188, nullptr));
  EXPECT_NO_THROW(c.Init(k.data(), 192, nullptr));
  EXPECT_THROW(c.Init(k.data(), 196, nullptr), EQV_cipher);
  EXPECT_FALSE(c.Initialized());
}

TEST(TripleDes, MatchesOpenSslEde3CbcOverRandomKeys) {
  std::mt19937 rng(81);
  TQV_3des c;
  for (int round = 0; round < 150; ++round) {
    // Rounds alternate between 192-bit and 128-bit keys. For 128 bits the oracle reuses the first
    // 8 key bytes as K3.
    const std::uint32_t bits = round % 2 ? 192 : 128;
    const Bytes key = Random(24, rng), iv = Random(8, rng);
    const Bytes plain = Random(8 * (1 + rng() % 20), rng);
    const std::uint8_t* k3 = bits == 192 ? &key[16] : &key[0];
    c.Init(key.data(), bits, iv.data());
    Bytes ours(plain.size());
    c.EncryptCBC(plain.data(), ours.data(), static_cast<std::uint32_t>(plain.size()));
    ASSERT_EQ(ToHex(ours), ToHex(OpenSslEde(&key[0], &key[8], k3, iv, plain, DES_ENCRYPT)));
    c.Reset();
    c.DecryptCBC(ours.data(), ours.data(), static_cast<std::uint32_t>(ours.size()));
    ASSERT_EQ(ours, plain);
  }
}

TEST(TripleDes, WipeClearsAllThreeSchedules) {
  TQV_3des c;
  const Bytes key(24, 0x77);
  c.Init(key.data(), 192, nullptr);
  c.Wipe();
  // All three schedules must be zeroed, and ECB must then raise.
  for (const auto& s : c.KeyData())
    for (auto w : s) EXPECT_EQ(w, 0u);
  std::uint8_t block[8] = {};
  EXPECT_THROW(c.EncryptECB(block, block), EQV_blockcipher);
}
