#pragma once
// Checks for the first-generation ciphers of any block size and key range,
// beside those of v1_crosscheck.h.
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"
#include "support/v1_crosscheck.h"

namespace testsupport {

inline bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  for (auto b : bytes)
    if (b != value) return false;
  return true;
}

inline void ExpectIdentity(const QVcrypt::TQV_blockcipher& c, const std::string& algorithm,
                           std::int32_t id, std::int32_t blockBits, std::int32_t maxKeyBits) {
  EXPECT_EQ(c.Algorithm(), algorithm);
  EXPECT_EQ(c.Id(), id);
  EXPECT_EQ(c.BlockSize(), blockBits);
  EXPECT_EQ(c.MaxKeySize(), maxKeyBits);
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(c.IV().size(), static_cast<std::size_t>(blockBits / 8));
  EXPECT_TRUE(AllBytesAre(c.IV(), 0xFF));
  EXPECT_TRUE(AllBytesAre(c.ChainBlock(), 0xFF));
}

// E(block) under key, with Size given in bits (all of key by default).
inline Bytes EncryptOne(QVcrypt::TQV_blockcipher& c, const Bytes& key, const Bytes& block,
                        std::int32_t bits = -1) {
  c.Init(key.data(), bits < 0 ? static_cast<std::int32_t>(key.size() * 8) : bits, nullptr);
  Bytes out(block.size());
  c.EncryptECB(block.data(), out.data());
  return out;
}

// Keys with keyHex (Size = its length in bits), then checks E and D of one block.
inline void ExpectEcb(QVcrypt::TQV_blockcipher& c, const std::string& keyHex,
                      const std::string& plainHex, const std::string& cipherHex) {
  const Bytes key = FromHex(keyHex), plain = FromHex(plainHex);
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes block = plain;
  c.EncryptECB(block.data(), block.data());
  EXPECT_EQ(ToHex(block), cipherHex) << "key " << keyHex;
  c.DecryptECB(block.data(), block.data());
  EXPECT_EQ(ToHex(block), ToHex(plain)) << "key " << keyHex;
}

// The refusals of v1_crosscheck.h, then the two ends of the accepted range.
inline void ExpectKeySizeRule(QVcrypt::TQV_blockcipher& c,
                              std::initializer_list<std::int32_t> refused) {
  ExpectRefusals(c, refused);
  const Bytes key(static_cast<std::size_t>(c.MaxKeySize() / 8), 0x3C);
  for (std::int32_t size : {8, c.MaxKeySize()}) {
    EXPECT_NO_THROW(c.Init(key.data(), size, nullptr)) << size;
    EXPECT_TRUE(c.Initialized());
  }
}

// After 20 zero bytes of CBC under the all-zero key (256 bits unless keyBits
// says otherwise) the chain holds the second ciphertext block (the tail
// leaves it alone); an IV given to Init is taken as it is.
inline void ExpectChainAfterZeroKeyCbc(QVcrypt::TQV_blockcipher& c, const std::string& chain,
                                       std::int32_t keyBits = 256) {
  const Bytes key(static_cast<std::size_t>(keyBits / 8), 0);
  c.Init(key.data(), keyBits, nullptr);
  Bytes data(20, 0);
  c.EncryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(ToHex(c.ChainBlock()), chain);
  EXPECT_EQ(ToHex(data.data() + 8, 8), chain.substr(0, 16));

  const Bytes iv = FromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  c.Init(key.data(), keyBits, iv.data());
  const Bytes given(iv.begin(), iv.begin() + c.BlockSize() / 8);
  EXPECT_EQ(ToHex(c.IV()), ToHex(given));
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(given));
}

// Oracle for CBC over whole blocks: (key, iv, plaintext) -> ciphertext.
using OracleCbc = std::function<Bytes(const Bytes&, const Bytes&, const Bytes&)>;

// For every key length from 1 byte to MaxKeySize/8, casesPerLength random
// keys and messages of whole blocks plus a tail, CBC under an explicit IV.
// The tail is checked against the oracle's CBC of one more, all-zero block,
// which comes out as E(last ciphertext block).
inline void CrossCheckCbc(QVcrypt::TQV_blockcipher& c, const OracleCbc& oracle,
                          int casesPerLength, unsigned seed) {
  std::mt19937 rng(seed);
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  for (int bytes = 1; bytes <= c.MaxKeySize() / 8; ++bytes) {
    for (int n = 0; n < casesPerLength; ++n) {
      const Bytes key = RandomBytes(rng, static_cast<std::size_t>(bytes));
      const Bytes iv = RandomBytes(rng, B);
      const std::size_t blocks = rng() % 6, tail = rng() % B;
      const Bytes plain = RandomBytes(rng, blocks * B + tail);

      Bytes padded(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(blocks * B));
      padded.resize((blocks + 1) * B, 0);
      Bytes expected = oracle(key, iv, padded);
      // The oracle's last block is E(C_last xor 0); our tail is P_tail xor E(C_last).
      for (std::size_t j = 0; j < tail; ++j) expected[blocks * B + j] ^= plain[blocks * B + j];
      expected.resize(plain.size());

      c.Init(key.data(), bytes * 8, iv.data());
      Bytes out(plain.size());
      c.EncryptCBC(plain.data(), out.data(), static_cast<std::int32_t>(out.size()));
      ASSERT_EQ(ToHex(out), ToHex(expected)) << "key " << ToHex(key) << " iv " << ToHex(iv);
      c.Reset();
      c.DecryptCBC(out.data(), out.data(), static_cast<std::int32_t>(out.size()));
      ASSERT_EQ(ToHex(out), ToHex(plain)) << "key " << ToHex(key);
    }
  }
}

// Crypto++'s CBC with its cipher Enc keyed through the key expansion itself,
// which takes key lengths that Crypto++'s keying interface refuses.
template <class Enc>
Bytes CryptoPpCbcAnyKeyLength(const Bytes& key, const Bytes& iv, const Bytes& plain,
                              const CryptoPP::NameValuePairs& params) {
  Enc cipher;
  cipher.UncheckedSetKey(key.data(), static_cast<unsigned>(key.size()), params);
  typename CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(cipher, iv.data());
  Bytes out(plain.size());
  cbc.ProcessData(out.data(), plain.data(), plain.size());
  return out;
}

}  // namespace testsupport
