#pragma once
// Checks every first-generation cipher goes through: the mode examples right
// after keying, the key-size refusals, and the comparison with an independent
// implementation of the same standard algorithm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"

namespace testsupport {

// What a cipher shows right after Init(Key, Size, no IV).
struct ModeExamples {
  std::string Key;    // hex
  std::int32_t Size;  // bits
  std::string IV;     // E(FF..FF), also the chaining block
  std::string Cbc20;  // EncryptCBC of 20 zero bytes in place
  std::string Chain;  // the chaining block after that
  std::string Cfb5;   // EncryptCFB8 of 5 zero bytes
};

inline void CheckModeExamples(QVcrypt::TQV_blockcipher& c, const ModeExamples& ex) {
  const Bytes key = FromHex(ex.Key);
  c.Init(key.data(), ex.Size, nullptr);
  EXPECT_EQ(ToHex(c.IV()), ex.IV);
  EXPECT_EQ(ToHex(c.ChainBlock()), ex.IV);

  Bytes data(20, 0);
  c.EncryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(ToHex(data), ex.Cbc20);
  EXPECT_EQ(ToHex(c.ChainBlock()), ex.Chain);
  c.Reset();
  c.DecryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(data, Bytes(20, 0));

  c.Reset();
  Bytes five(5, 0);
  c.EncryptCFB8(five.data(), five.data(), 5);
  EXPECT_EQ(ToHex(five), ex.Cfb5);
  c.Reset();
  c.DecryptCFB8(five.data(), five.data(), 5);
  EXPECT_EQ(five, Bytes(5, 0));
}

// One ECB known answer both ways (in place on the way back).
inline void CheckKnownAnswer(QVcrypt::TQV_blockcipher& c, const std::string& key, std::int32_t size,
                             const std::string& plain, const std::string& cipher) {
  SCOPED_TRACE(key + "/" + std::to_string(size) + " " + plain);
  const Bytes k = FromHex(key), p = FromHex(plain);
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  c.Init(k.data(), size, nullptr);
  Bytes block(B);
  c.EncryptECB(p.data(), block.data());
  EXPECT_EQ(ToHex(block), cipher);
  c.DecryptECB(block.data(), block.data());
  EXPECT_EQ(ToHex(block), plain);
}

// A key of n bytes keys the cipher exactly as the same bytes followed by
// zeros at the largest size: the same schedule (as Schedule(cipher) returns
// it) and the same default IV.
template <class Cipher, class Schedule>
void CheckShortKeysArePadded(const Bytes& key, Schedule schedule) {
  Cipher shorter, padded;
  const int max = shorter.MaxKeySize() / 8;
  for (int n = 1; n < max; ++n) {
    SCOPED_TRACE(n);
    Bytes zeros(static_cast<std::size_t>(max), 0);
    std::copy(key.begin(), key.begin() + n, zeros.begin());
    shorter.Init(key.data(), 8 * n, nullptr);
    padded.Init(zeros.data(), 8 * max, nullptr);
    EXPECT_TRUE(schedule(shorter) == schedule(padded));
    EXPECT_EQ(ToHex(shorter.IV()), ToHex(padded.IV()));
  }
}

// Every operation that needs a key refuses with "<name>: Not initialized"
// and leaves the output alone.
inline void ExpectNotInitialized(QVcrypt::TQV_blockcipher& c) {
  const std::string expected = c.Algorithm() + ": Not initialized";
  std::uint8_t in[32] = {}, out[32];
  const std::function<void()> ops[] = {
      [&] { c.EncryptECB(in, out); },      [&] { c.DecryptECB(in, out); },
      [&] { c.EncryptCBC(in, out, 32); },  [&] { c.DecryptCBC(in, out, 32); },
      [&] { c.EncryptCFB8(in, out, 32); }, [&] { c.DecryptCFB8(in, out, 32); }};
  for (const auto& op : ops) {
    std::memset(out, 0xAB, sizeof out);
    try {
      op();
      ADD_FAILURE() << "no exception";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    for (auto b : out) ASSERT_EQ(b, 0xAB);
  }
}

// Each refused size gives "<name>: Invalid key size - <size>" and leaves a
// previously keyed object unkeyed.
inline void CheckRefusals(QVcrypt::TQV_blockcipher& c, std::initializer_list<std::int32_t> sizes) {
  const Bytes key(c.MaxKeySize() / 8 + 8, 0x5A);
  for (std::int32_t size : sizes) {
    SCOPED_TRACE(size);
    c.Init(key.data(), c.MaxKeySize(), nullptr);
    ASSERT_TRUE(c.Initialized());
    try {
      c.Init(key.data(), size, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                c.Algorithm() + ": Invalid key size - " + std::to_string(size));
    }
    EXPECT_FALSE(c.Initialized());
    ExpectNotInitialized(c);
  }
  EXPECT_NO_THROW(c.Init(key.data(), 8, nullptr));
  EXPECT_NO_THROW(c.Init(key.data(), c.MaxKeySize(), nullptr));
}

// An independent implementation keyed with one case's key bytes.
struct Oracle {
  std::function<void(const std::uint8_t*in, std::uint8_t*out)> Encrypt, Decrypt;
  // CBC over whole blocks from the given IV, by the oracle's own CBC.
  std::function<Bytes(const Bytes& iv, const Bytes& whole)> Cbc;
};
using OracleFactory = std::function<Oracle(const Bytes& key)>;

// The library's CBC rule over the oracle: whole blocks by the oracle's CBC,
// a short tail XORed with E(last ciphertext block, or the IV).
inline Bytes OracleCbc(const Oracle& o, std::size_t B, const Bytes& iv, const Bytes& plain) {
  const std::size_t whole = plain.size() / B * B;
  Bytes out = o.Cbc(iv, Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(whole)));
  Bytes chain = whole == 0 ? iv : Bytes(out.end() - static_cast<std::ptrdiff_t>(B), out.end());
  Bytes t(B);
  o.Encrypt(chain.data(), t.data());
  for (std::size_t j = whole; j < plain.size(); ++j) out.push_back(plain[j] ^ t[j - whole]);
  return out;
}

// Random keys of every accepted length, random messages, CBC with an explicit
// IV and the default IV, both directions.
inline void CrossCheck(QVcrypt::TQV_blockcipher& c, const OracleFactory& make, int cases) {
  std::mt19937 rng(20261212);
  auto random = [&](std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  const int lengths = c.MaxKeySize() / 8;
  for (int i = 0; i < cases; ++i) {
    const int n = 1 + i % lengths;
    const Bytes key = random(static_cast<std::size_t>(n));
    SCOPED_TRACE("case " + std::to_string(i) + " key " + ToHex(key));
    const Oracle o = make(key);

    Bytes iv = random(B);
    if (i % 8 == 7) {
      c.Init(key.data(), 8 * n, nullptr);
      Bytes ones(B, 0xFF);
      o.Encrypt(ones.data(), iv.data());
      ASSERT_EQ(ToHex(c.IV()), ToHex(iv));
    } else {
      c.Init(key.data(), 8 * n, iv.data());
    }

    const Bytes block = random(B);
    Bytes ours(B), theirs(B);
    c.EncryptECB(block.data(), ours.data());
    o.Encrypt(block.data(), theirs.data());
    ASSERT_EQ(ToHex(ours), ToHex(theirs));
    c.DecryptECB(block.data(), ours.data());
    o.Decrypt(block.data(), theirs.data());
    ASSERT_EQ(ToHex(ours), ToHex(theirs));

    const Bytes plain = random(rng() % (10 * B));
    Bytes cipher(plain.size()), back(plain.size());
    c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::int32_t>(plain.size()));
    ASSERT_EQ(ToHex(cipher), ToHex(OracleCbc(o, B, iv, plain)));
    c.Reset();
    c.DecryptCBC(cipher.data(), back.data(), static_cast<std::int32_t>(cipher.size()));
    ASSERT_EQ(back, plain);
  }
}

}  // namespace testsupport
