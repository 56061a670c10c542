#pragma once
// Known answers and worked examples of the first-generation ciphers, and the
// modes checked against the cipher's own block routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

namespace testsupport {

// E(block) under key, with Size given in bits (all of key by default).
inline Bytes EncryptOne(QVcrypt::TQV_blockcipher& c, const Bytes& key, const Bytes& block,
                        std::int32_t bits = -1) {
  c.Init(key.data(), bits < 0 ? static_cast<std::int32_t>(key.size() * 8) : bits, nullptr);
  Bytes out(block.size());
  c.EncryptECB(block.data(), out.data());
  return out;
}

// Keys with keyHex (Size = its length in bits), then checks E and D of one
// block, in place.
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

// Keyed with key and no IV, the cipher shows ivHex as IV and chaining block
// and turns zero bytes into cbcHex (as many bytes); Reset and decryption bring
// the zeros back.
inline void ExpectDefaultIvAndCbc(QVcrypt::TQV_blockcipher& c, const Bytes& key,
                                  const std::string& ivHex, const std::string& cbcHex) {
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  EXPECT_EQ(ToHex(c.IV()), ivHex);
  EXPECT_EQ(ToHex(c.ChainBlock()), ivHex);
  const Bytes zero(cbcHex.size() / 2);
  const auto n = static_cast<std::int32_t>(zero.size());
  Bytes out(zero.size());
  c.EncryptCBC(zero.data(), out.data(), n);
  EXPECT_EQ(ToHex(out), cbcHex);
  c.Reset();
  c.DecryptCBC(out.data(), out.data(), n);
  EXPECT_EQ(out, zero);
}

// The worked examples on the all-zero key (256 bits unless keyBits says
// otherwise) with the default IV: E(FF..FF) as IV, 20 zero bytes through CBC,
// 5 zero bytes through CFB8 after Reset, and both back again.
inline void ExpectZeroKeyExamples(QVcrypt::TQV_blockcipher& c, const std::string& iv,
                                  const std::string& cbc20, const std::string& cfb5,
                                  std::int32_t keyBits = 256) {
  ExpectDefaultIvAndCbc(c, Bytes(static_cast<std::size_t>(keyBits / 8), 0), iv, cbc20);
  c.Reset();
  Bytes stream(5, 0);
  c.EncryptCFB8(stream.data(), stream.data(), 5);
  EXPECT_EQ(ToHex(stream), cfb5);
  c.Reset();
  c.DecryptCFB8(stream.data(), stream.data(), 5);
  EXPECT_EQ(stream, Bytes(5, 0));
}

// After 20 zero bytes of CBC under the all-zero key (256 bits unless keyBits
// says otherwise) the chain holds the last whole ciphertext block (the tail
// leaves it alone); an IV given to Init is taken as it is.
inline void ExpectChainAfterZeroKeyCbc(QVcrypt::TQV_blockcipher& c, const std::string& chain,
                                       std::int32_t keyBits = 256) {
  const auto b = static_cast<std::size_t>(c.BlockSize() / 8);
  const Bytes key(static_cast<std::size_t>(keyBits / 8), 0);
  c.Init(key.data(), keyBits, nullptr);
  Bytes data(20, 0);
  c.EncryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(ToHex(c.ChainBlock()), chain);
  EXPECT_EQ(ToHex(data.data() + (20 / b - 1) * b, b), chain);

  const Bytes iv = FromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  c.Init(key.data(), keyBits, iv.data());
  const Bytes given(iv.begin(), iv.begin() + static_cast<std::ptrdiff_t>(b));
  EXPECT_EQ(ToHex(c.IV()), ToHex(given));
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(given));
}

// The modes over this cipher's block routine: the default IV is E(FF..FF),
// CBC messages are chained blocks and a tail under E(last block), CFB8
// follows the byte rule, and both come back on decryption; ECB decryption
// inverts encryption in place; Wipe leaves IV and chain filled with 0xFF.
inline void ExpectModesOverEcb(QVcrypt::TQV_blockcipher& c, const Bytes& key) {
  const auto b = static_cast<std::size_t>(c.BlockSize() / 8);
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes ones(b, 0xFF), eones(b);
  c.EncryptECB(ones.data(), eones.data());
  EXPECT_EQ(ToHex(c.IV()), ToHex(eones));
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(eones));

  const BlockFn own = [&c](const std::uint8_t* in, std::uint8_t* out) { c.EncryptECB(in, out); };
  std::mt19937 rng(static_cast<unsigned>(key.size()));
  const Bytes iv(c.IV().begin(), c.IV().end());
  for (std::size_t len : {2 * b + 4, std::size_t{5}, std::size_t{8192 + 3}}) {
    SCOPED_TRACE(len);
    const Bytes plain = RandomBytes(rng, len);
    Bytes cipher(len), back(len);
    c.Reset();
    c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(ToHex(cipher), ToHex(ModelCbc(own, iv, plain)));
    c.Reset();
    c.DecryptCBC(cipher.data(), back.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(back, plain);

    c.Reset();
    c.EncryptCFB8(plain.data(), cipher.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(ToHex(cipher), ToHex(ModelCfb8(own, iv, plain)));
    c.Reset();
    c.DecryptCFB8(cipher.data(), cipher.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(cipher, plain);
  }

  for (int i = 0; i < 16; ++i) {
    const Bytes block = RandomBytes(rng, b);
    Bytes work = block;
    c.EncryptECB(work.data(), work.data());
    EXPECT_NE(work, block);
    c.DecryptECB(work.data(), work.data());
    EXPECT_EQ(work, block);
  }

  c.Wipe();
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(ToHex(c.IV()), std::string(2 * b, 'f'));
  EXPECT_EQ(ToHex(c.ChainBlock()), std::string(2 * b, 'f'));
}

// A short key is the same key followed by zero bytes up to MaxKeySize.
template <class Cipher>
void ExpectShortKeysZeroPadded(std::initializer_list<std::size_t> lengths, unsigned seed) {
  std::mt19937 rng(seed);
  Cipher c;
  const Bytes block = RandomBytes(rng, static_cast<std::size_t>(c.BlockSize() / 8));
  const auto maxBytes = static_cast<std::size_t>(c.MaxKeySize() / 8);
  for (std::size_t n : lengths) {
    const Bytes key = RandomBytes(rng, n);
    Bytes padded = key;
    padded.resize(maxBytes);
    EXPECT_EQ(ToHex(EncryptOne(c, key, block)), ToHex(EncryptOne(c, padded, block))) << n;
  }
}

// Every key of 1 to 32 bytes enciphers exactly like its zero extension;
// Reported reads what the cipher shows for the schedule it ran (rounds or key
// length), expected as Short, Medium and Long for extensions to 16, 24, 32.
template <class Cipher, class Reported>
void ExpectKeysRunAsZeroExtension(Reported reported, std::int32_t Short, std::int32_t Medium,
                                  std::int32_t Long) {
  Cipher c, full;
  const Bytes key = FromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b0123456789abcdef");
  const Bytes plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
  for (std::int32_t bytes = 1; bytes <= 32; ++bytes) {
    SCOPED_TRACE(bytes);
    const Bytes part(key.begin(), key.begin() + bytes);
    const Bytes extended = ZeroExtendedKey(part);
    c.Init(part.data(), bytes * 8, nullptr);
    full.Init(extended.data(), static_cast<std::int32_t>(extended.size() * 8), nullptr);
    EXPECT_EQ(reported(c), bytes <= 16 ? Short : bytes <= 24 ? Medium : Long);
    EXPECT_EQ(ToHex(c.IV()), ToHex(full.IV()));
    Bytes a(16), b(16);
    c.EncryptECB(plain.data(), a.data());
    full.EncryptECB(plain.data(), b.data());
    EXPECT_EQ(ToHex(a), ToHex(b));
  }
}

}  // namespace testsupport
