#pragma once
// Checks shared by the suites of the first-generation ciphers: the contract
// every cipher keeps with the base, written against ECB so that each suite
// only adds its own known answers and its oracle.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"
#include "support/v1_crosscheck.h"

namespace testsupport {

// CBC with the short-tail rule, built from the keyed cipher's ECB.
inline Bytes CbcViaEcb(QVcrypt::TQV_blockcipher& c, const Bytes& iv, const Bytes& plain) {
  const std::size_t B = iv.size();
  Bytes out(plain.size()), chain = iv, t(B);
  std::size_t i = 0;
  for (; i + B <= plain.size(); i += B) {
    for (std::size_t j = 0; j < B; ++j) t[j] = plain[i + j] ^ chain[j];
    c.EncryptECB(t.data(), chain.data());
    std::memcpy(&out[i], chain.data(), B);
  }
  c.EncryptECB(chain.data(), t.data());
  for (std::size_t j = 0; i + j < plain.size(); ++j) out[i + j] = plain[i + j] ^ t[j];
  return out;
}

inline Bytes Cfb8ViaEcb(QVcrypt::TQV_blockcipher& c, const Bytes& iv, const Bytes& plain) {
  Bytes out(plain.size()), chain = iv, t(iv.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    c.EncryptECB(chain.data(), t.data());
    out[i] = plain[i] ^ t[0];
    chain.erase(chain.begin());
    chain.push_back(out[i]);
  }
  return out;
}

// Plain CBC over whole blocks with someone else's block encryption.
using BlockFn = std::function<void(const std::uint8_t* in, std::uint8_t* out)>;
inline Bytes OracleCbc(const BlockFn& encrypt, const Bytes& iv, const Bytes& plain) {
  const std::size_t B = iv.size();
  Bytes out(plain.size()), chain = iv, t(B);
  for (std::size_t i = 0; i + B <= plain.size(); i += B) {
    for (std::size_t j = 0; j < B; ++j) t[j] = plain[i + j] ^ chain[j];
    encrypt(t.data(), chain.data());
    std::memcpy(&out[i], chain.data(), B);
  }
  return out;
}

// A freshly built cipher shows its constants and is wiped.
inline void ExpectIdentity(const QVcrypt::TQV_blockcipher& c, const std::string& name,
                           std::int32_t id, std::int32_t maxKeySize) {
  EXPECT_EQ(c.Algorithm(), name);
  EXPECT_EQ(c.Id(), id);
  EXPECT_EQ(c.BlockSize(), 64);
  EXPECT_EQ(c.MaxKeySize(), maxKeySize);
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(ToHex(c.IV()), std::string(16, 'f'));
  EXPECT_EQ(ToHex(c.ChainBlock()), std::string(16, 'f'));
}

// Every size outside 8..MaxKeySize in steps of 8 is refused with its own
// number in the message (tooLong: the text for MaxKeySize + 8) and leaves the
// object unkeyed; every size inside is accepted.
inline void ExpectKeySizeRule(QVcrypt::TQV_blockcipher& c, const std::string& tooLong) {
  const std::int32_t max = c.MaxKeySize();
  ExpectRefusals(c, {0, -8, 12, max - 4, max + 8});
  const Bytes key(static_cast<std::size_t>(max / 8), 0x5A);
  for (std::int32_t size = 8; size <= max; size += 8) {
    c.Init(key.data(), size, nullptr);
    ASSERT_TRUE(c.Initialized()) << size;
  }
  try {
    c.Init(key.data(), max + 8, nullptr);
    ADD_FAILURE() << "accepted";
  } catch (const QVcrypt::Exception& e) {
    EXPECT_EQ(std::string(e.what()), tooLong);
  }
  EXPECT_EQ(ToHex(c.IV()), std::string(16, 'f'));
}

// The modes over this cipher's block routine: the default IV is E(FF..FF), a
// 20-byte CBC message is two chained blocks and a tail under E(last block),
// 5 bytes of CFB8 follow the byte rule, and both come back on decryption.
inline void ExpectModesOverEcb(QVcrypt::TQV_blockcipher& c, const Bytes& key) {
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes ones(8, 0xFF), eones(8);
  c.EncryptECB(ones.data(), eones.data());
  EXPECT_EQ(ToHex(c.IV()), ToHex(eones));
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(eones));

  std::mt19937 rng(static_cast<unsigned>(key.size()));
  const Bytes iv(c.IV().begin(), c.IV().end());
  for (std::size_t len : {std::size_t{20}, std::size_t{5}, std::size_t{8192 + 3}}) {
    SCOPED_TRACE(len);
    const Bytes plain = RandomBytes(rng, len);
    Bytes cipher(len), back(len);
    c.Reset();
    c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(ToHex(cipher), ToHex(CbcViaEcb(c, iv, plain)));
    c.Reset();
    c.DecryptCBC(cipher.data(), back.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(back, plain);

    c.Reset();
    c.EncryptCFB8(plain.data(), cipher.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(ToHex(cipher), ToHex(Cfb8ViaEcb(c, iv, plain)));
    c.Reset();
    c.DecryptCFB8(cipher.data(), cipher.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(cipher, plain);
  }

  // ECB in place, and decryption inverts encryption for arbitrary blocks.
  for (int i = 0; i < 16; ++i) {
    const Bytes block = RandomBytes(rng, 8);
    Bytes work = block;
    c.EncryptECB(work.data(), work.data());
    EXPECT_NE(work, block);
    c.DecryptECB(work.data(), work.data());
    EXPECT_EQ(work, block);
  }

  c.Wipe();
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(ToHex(c.IV()), std::string(16, 'f'));
  EXPECT_EQ(ToHex(c.ChainBlock()), std::string(16, 'f'));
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

// One block under a key keyed at its full length.
template <class Cipher>
Bytes EcbEncrypt(const Bytes& key, const Bytes& block) {
  Cipher c;
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes out(8);
  c.EncryptECB(block.data(), out.data());
  return out;
}

// A known answer both ways, in place.
template <class Cipher>
void ExpectKnownAnswer(const std::string& keyHex, const std::string& plainHex,
                       const std::string& cipherHex) {
  SCOPED_TRACE("key " + keyHex);
  Cipher c;
  const Bytes key = FromHex(keyHex);
  c.Init(key.data(), static_cast<std::int32_t>(key.size() * 8), nullptr);
  Bytes block = FromHex(plainHex);
  c.EncryptECB(block.data(), block.data());
  EXPECT_EQ(ToHex(block), cipherHex);
  c.DecryptECB(block.data(), block.data());
  EXPECT_EQ(ToHex(block), plainHex);
}

// A short key is the same key followed by zero bytes up to MaxKeySize.
template <class Cipher>
void ExpectShortKeysZeroPadded(std::initializer_list<std::size_t> lengths, unsigned seed) {
  std::mt19937 rng(seed);
  const Bytes block = RandomBytes(rng, 8);
  const auto maxBytes = static_cast<std::size_t>(Cipher().MaxKeySize() / 8);
  for (std::size_t n : lengths) {
    const Bytes key = RandomBytes(rng, n);
    Bytes padded = key;
    padded.resize(maxBytes);
    EXPECT_EQ(ToHex(EcbEncrypt<Cipher>(key, block)), ToHex(EcbEncrypt<Cipher>(padded, block))) << n;
  }
}

// Random keys of every accepted length and random whole-block messages in CBC
// with an explicit IV, against another implementation's block encryption.
// keyOracle keys that implementation and returns its block function.
template <class Cipher>
void ExpectCbcAgreesWithOracle(unsigned seed, int repsPerLength,
                               const std::function<BlockFn(const Bytes& key)>& keyOracle) {
  std::mt19937 rng(seed);
  Cipher c;
  const auto maxBytes = static_cast<std::size_t>(c.MaxKeySize() / 8);
  for (std::size_t keyLen = 1; keyLen <= maxBytes; ++keyLen)
    for (int rep = 0; rep < repsPerLength; ++rep) {
      const Bytes key = RandomBytes(rng, keyLen);
      const Bytes iv = RandomBytes(rng, 8);
      const Bytes plain = RandomBytes(rng, 8 * (1 + rng() % 40));
      const Bytes expected = OracleCbc(keyOracle(key), iv, plain);

      c.Init(key.data(), static_cast<std::int32_t>(keyLen * 8), iv.data());
      Bytes cipher(plain.size());
      c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::int32_t>(plain.size()));
      ASSERT_EQ(ToHex(cipher), ToHex(expected)) << "key " << ToHex(key);
      c.Reset();
      c.DecryptCBC(cipher.data(), cipher.data(), static_cast<std::int32_t>(cipher.size()));
      ASSERT_EQ(cipher, plain) << "key " << ToHex(key);
    }
}

}  // namespace testsupport
