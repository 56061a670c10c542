#pragma once
// Checks that every first-generation cipher suite runs against its own
// constants and vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"

namespace testsupport {

inline Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

inline bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  for (auto b : bytes)
    if (b != value) return false;
  return true;
}

template <class Cipher>
void ExpectIdentity(const std::string& algorithm, std::int32_t id, std::int32_t blockBits,
                    std::int32_t maxKeyBits) {
  Cipher c;
  EXPECT_EQ(c.Algorithm(), algorithm);
  EXPECT_EQ(c.Id(), id);
  EXPECT_EQ(c.BlockSize(), blockBits);
  EXPECT_EQ(c.MaxKeySize(), maxKeyBits);
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(c.IV().size(), static_cast<std::size_t>(blockBits / 8));
  EXPECT_TRUE(AllBytesAre(c.IV(), 0xFF));
  EXPECT_TRUE(AllBytesAre(c.ChainBlock(), 0xFF));
}

// Keys with keyHex (Size = its length in bits), then checks E and D of one block.
template <class Cipher>
void ExpectEcb(const std::string& keyHex, const std::string& plainHex,
               const std::string& cipherHex) {
  Cipher c;
  const Bytes key = FromHex(keyHex), plain = FromHex(plainHex);
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes block = plain;
  c.EncryptECB(block.data(), block.data());
  EXPECT_EQ(ToHex(block), cipherHex) << "key " << keyHex;
  c.DecryptECB(block.data(), block.data());
  EXPECT_EQ(ToHex(block), ToHex(plain)) << "key " << keyHex;
}

// What the editor's pass does with an all-zero key and no initial vector:
// the default IV, 20 bytes of CBC in place, 5 bytes of CFB8, and the way back.
struct ZeroKeyExample {
  std::int32_t keyBits;
  std::string iv;
  std::string cbc20;
  std::string chainAfterCbc;  // empty: not checked
  std::string cfb5;
};

template <class Cipher>
void ExpectZeroKeyExample(const ZeroKeyExample& x) {
  Cipher c;
  const Bytes key(static_cast<std::size_t>(x.keyBits / 8), 0);
  c.Init(key.data(), x.keyBits, nullptr);
  EXPECT_EQ(ToHex(c.IV()), x.iv);
  EXPECT_EQ(ToHex(c.ChainBlock()), x.iv);

  Bytes data(20, 0);
  c.EncryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(ToHex(data), x.cbc20);
  if (!x.chainAfterCbc.empty()) {
    EXPECT_EQ(ToHex(c.ChainBlock()), x.chainAfterCbc);
  }
  c.Reset();
  c.DecryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(data, Bytes(20, 0));

  c.Reset();
  Bytes stream(5, 0);
  c.EncryptCFB8(stream.data(), stream.data(), 5);
  EXPECT_EQ(ToHex(stream), x.cfb5);
  c.Reset();
  c.DecryptCFB8(stream.data(), stream.data(), 5);
  EXPECT_EQ(stream, Bytes(5, 0));

  const Bytes iv = FromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  c.Init(key.data(), x.keyBits, iv.data());
  const Bytes given(iv.begin(), iv.begin() + c.BlockSize() / 8);
  EXPECT_EQ(ToHex(c.IV()), ToHex(given));
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(given));
}

// Each refused size raises the cipher's message with that size, also when it
// re-keys a keyed object, which is then left unkeyed.
template <class Cipher>
void ExpectKeySizeRule(std::initializer_list<std::int32_t> refused,
                       std::initializer_list<std::int32_t> accepted) {
  Cipher c;
  const Bytes key(256, 0x5A);
  const std::string name = c.Algorithm();
  for (std::int32_t size : refused) {
    c.Init(key.data(), 64, nullptr);
    try {
      c.Init(key.data(), size, nullptr);
      ADD_FAILURE() << "size " << size << " accepted";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), name + ": Invalid key size - " + std::to_string(size));
    }
    EXPECT_FALSE(c.Initialized());
    EXPECT_TRUE(AllBytesAre(c.ChainBlock(), 0xFF));
    std::uint8_t block[16] = {};
    try {
      c.EncryptCBC(block, block, 16);
      ADD_FAILURE() << "unkeyed object encrypted";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), name + ": Not initialized");
    }
  }
  for (std::int32_t size : accepted) {
    EXPECT_NO_THROW(c.Init(key.data(), size, nullptr)) << size;
    EXPECT_TRUE(c.Initialized());
  }
}

// Oracle for CBC over whole blocks: (key, iv, plaintext) -> ciphertext.
using OracleCbc = std::function<Bytes(const Bytes&, const Bytes&, const Bytes&)>;

// For every key length from 1 byte to MaxKeySize/8, casesPerLength random
// keys and messages of whole blocks plus a tail, CBC under an explicit IV.
// The tail is checked against the oracle's CBC of one more, all-zero block,
// which comes out as E(last ciphertext block).
template <class Cipher>
void CrossCheckCbc(const OracleCbc& oracle, int casesPerLength, unsigned seed) {
  std::mt19937 rng(seed);
  Cipher c;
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

}  // namespace testsupport
