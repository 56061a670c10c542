#pragma once
// Checks shared by the suites of the 128-bit first-generation ciphers: the
// worked examples on the all-zero 256-bit key, and a cross-check of ECB,
// CBC and CFB8 against an independent implementation of the same block cipher.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"

namespace testsupport {

// Standard modes of the oracle, each started from an explicit IV: CBC over
// whole blocks, and CFB with 8-bit or full-block feedback over any length.
using OracleMode = std::function<Bytes(const Bytes& Key, const Bytes& IV, const Bytes& Data)>;
struct BlockOracle {
  OracleMode cbc;
  OracleMode cfb8;
  OracleMode cfb128;
};

inline Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// A key of fewer bytes runs as the same bytes zero-extended to 16, 24 or 32.
inline Bytes ZeroExtendedKey(const Bytes& key) {
  Bytes full(key);
  full.resize(key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32, 0);
  return full;
}

// The library's CBC in terms of the standard modes: whole blocks chained,
// then a short tail XORed with E(last ciphertext block), which is the first
// segment of a full-block CFB stream started from that block.
inline Bytes LibraryCbc(const BlockOracle& o, const Bytes& key, const Bytes& iv,
                        const Bytes& plain) {
  const std::size_t whole = plain.size() / 16 * 16;
  Bytes out =
      o.cbc(key, iv, Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(whole)));
  if (whole < plain.size()) {
    const Bytes last = whole == 0 ? iv : Bytes(out.end() - 16, out.end());
    const Bytes tail =
        o.cfb128(key, last, Bytes(plain.begin() + static_cast<std::ptrdiff_t>(whole), plain.end()));
    out.insert(out.end(), tail.begin(), tail.end());
  }
  return out;
}

// Random keys of every accepted length, random IVs and messages of random
// length (whole blocks and short tails).
inline void CrossCheck(QVcrypt::TQV_blockcipher& c, const BlockOracle& o, int cases,
                       unsigned seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < cases; ++i) {
    const std::int32_t bits = 8 * (1 + i % 32);
    const Bytes key = RandomBytes(rng, static_cast<std::size_t>(bits / 8));
    const Bytes full = ZeroExtendedKey(key);
    const Bytes iv = RandomBytes(rng, 16);
    const Bytes plain = RandomBytes(rng, rng() % 150);
    const auto n = static_cast<std::int32_t>(plain.size());
    SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(bits) + "-bit key, " +
                 std::to_string(n) + " bytes");
    c.Init(key.data(), bits, iv.data());

    Bytes block(16), expected = o.cbc(full, Bytes(16, 0), Bytes(iv));
    c.EncryptECB(iv.data(), block.data());
    EXPECT_EQ(ToHex(block), ToHex(expected));
    c.DecryptECB(block.data(), block.data());
    EXPECT_EQ(ToHex(block), ToHex(iv));

    Bytes cipher(plain.size()), back(plain.size());
    c.EncryptCBC(plain.data(), cipher.data(), n);
    EXPECT_EQ(ToHex(cipher), ToHex(LibraryCbc(o, full, iv, plain)));
    c.Reset();
    c.DecryptCBC(cipher.data(), back.data(), n);
    EXPECT_EQ(ToHex(back), ToHex(plain));

    c.Reset();
    c.EncryptCFB8(plain.data(), cipher.data(), n);
    EXPECT_EQ(ToHex(cipher), ToHex(o.cfb8(full, iv, plain)));
    c.Reset();
    c.DecryptCFB8(cipher.data(), back.data(), n);
    EXPECT_EQ(ToHex(back), ToHex(plain));
  }
}

// The worked examples on the all-zero key (256 bits unless keyBits says
// otherwise) with the default IV: E(FF..FF) as IV, 20 zero bytes through CBC
// in place, 5 zero bytes through CFB8 after Reset, and both back again.
inline void ExpectZeroKeyExamples(QVcrypt::TQV_blockcipher& c, const std::string& iv,
                                  const std::string& cbc20, const std::string& cfb5,
                                  std::int32_t keyBits = 256) {
  const Bytes key(static_cast<std::size_t>(keyBits / 8), 0);
  c.Init(key.data(), keyBits, nullptr);
  EXPECT_EQ(ToHex(c.IV()), iv);
  EXPECT_EQ(ToHex(c.ChainBlock()), iv);

  Bytes data(20, 0);
  c.EncryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(ToHex(data), cbc20);
  c.Reset();
  c.DecryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(data, Bytes(20, 0));

  c.Reset();
  Bytes stream(5, 0);
  c.EncryptCFB8(stream.data(), stream.data(), 5);
  EXPECT_EQ(ToHex(stream), cfb5);
  c.Reset();
  c.DecryptCFB8(stream.data(), stream.data(), 5);
  EXPECT_EQ(stream, Bytes(5, 0));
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

// Refused key sizes carry the size in the message and leave the object
// unkeyed; every mode then refuses.
inline void ExpectRefusals(QVcrypt::TQV_blockcipher& c, std::initializer_list<std::int32_t> sizes) {
  const std::string name = c.Algorithm();
  const Bytes key(33, 0x5A);
  for (std::int32_t size : sizes) {
    c.Init(key.data(), 128, nullptr);
    try {
      c.Init(key.data(), size, nullptr);
      ADD_FAILURE() << size;
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), name + ": Invalid key size - " + std::to_string(size));
    }
    EXPECT_FALSE(c.Initialized());
    std::uint8_t buf[16] = {};
    try {
      c.EncryptCBC(buf, buf, 16);
      ADD_FAILURE() << "no exception";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), name + ": Not initialized");
    }
  }
}

}  // namespace testsupport
