#pragma once
// A first-generation cipher of any block size against another implementation
// of the same block cipher: ECB, CBC and CFB8 from an explicit IV.
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"

namespace testsupport {

// One block through a keyed block encryption; in and out are block-sized.
using BlockFn = std::function<void(const std::uint8_t* in, std::uint8_t* out)>;

// The library's CBC over a block encryption: whole blocks chained from iv,
// then a short tail XORed with E(last ciphertext block).
inline Bytes ModelCbc(const BlockFn& encrypt, const Bytes& iv, const Bytes& plain) {
  const std::size_t b = iv.size();
  Bytes out(plain.size()), chain = iv, t(b);
  std::size_t i = 0;
  for (; i + b <= plain.size(); i += b) {
    for (std::size_t j = 0; j < b; ++j) t[j] = plain[i + j] ^ chain[j];
    encrypt(t.data(), chain.data());
    std::memcpy(&out[i], chain.data(), b);
  }
  if (i < plain.size()) {
    encrypt(chain.data(), t.data());
    for (std::size_t j = 0; i + j < plain.size(); ++j) out[i + j] = plain[i + j] ^ t[j];
  }
  return out;
}

// CFB with 8-bit feedback: each byte takes the first byte of E(register),
// and the register shifts the ciphertext byte in.
inline Bytes ModelCfb8(const BlockFn& encrypt, const Bytes& iv, const Bytes& plain) {
  Bytes out(plain.size()), chain = iv, t(iv.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    encrypt(chain.data(), t.data());
    out[i] = plain[i] ^ t[0];
    chain.erase(chain.begin());
    chain.push_back(out[i]);
  }
  return out;
}

// The other implementation in standard modes, each run keyed with the key as
// the library was given it and started from an explicit IV: CBC over whole
// blocks, CFB with 8-bit feedback over any length.
using OracleMode = std::function<Bytes(const Bytes& key, const Bytes& iv, const Bytes& data)>;
struct CipherOracle {
  OracleMode cbc;
  OracleMode cfb8;
};

// Both modes written out over the other implementation's block encryption;
// keyOracle keys it and returns its block function.
inline CipherOracle OracleFromBlock(std::function<BlockFn(const Bytes& key)> keyOracle) {
  return {[keyOracle](const Bytes& key, const Bytes& iv, const Bytes& data) {
            return ModelCbc(keyOracle(key), iv, data);
          },
          [keyOracle](const Bytes& key, const Bytes& iv, const Bytes& data) {
            return ModelCfb8(keyOracle(key), iv, data);
          }};
}

// A key of fewer bytes runs as the same bytes zero-extended to 16, 24 or 32.
inline Bytes ZeroExtendedKey(const Bytes& key) {
  Bytes full(key);
  full.resize(key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32, 0);
  return full;
}

// Crypto++'s CBC (feedbackBytes 0) or CFB with its cipher Enc keyed through
// the key expansion itself, which takes key lengths that Crypto++'s keying
// interface refuses.
template <class Enc>
Bytes CryptoPpAnyKeyLength(const Bytes& key, const Bytes& iv, const Bytes& data,
                           const CryptoPP::NameValuePairs& params, int feedbackBytes) {
  Enc cipher;
  cipher.UncheckedSetKey(key.data(), static_cast<unsigned>(key.size()), params);
  Bytes out(data.size());
  if (feedbackBytes == 0) {
    typename CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(cipher, iv.data());
    cbc.ProcessData(out.data(), data.data(), data.size());
  } else {
    typename CryptoPP::CFB_Mode_ExternalCipher::Encryption cfb(cipher, iv.data(), feedbackBytes);
    cfb.ProcessData(out.data(), data.data(), data.size());
  }
  return out;
}

// For every key length from 1 byte to MaxKeySize/8, casesPerLength random
// keys, IVs and messages of up to 24 whole blocks, every other one with a
// short tail. ECB of one block, CBC and CFB8 agree with the oracle and come
// back on decryption. The CBC tail is checked against the oracle's CBC of one
// more, all-zero block, which comes out as E(last ciphertext block).
inline void ExpectAgreesWithOracle(QVcrypt::TQV_blockcipher& c, const CipherOracle& oracle,
                                   int casesPerLength, unsigned seed) {
  std::mt19937 rng(seed);
  const auto b = static_cast<std::size_t>(c.BlockSize() / 8);
  for (int bytes = 1; bytes <= c.MaxKeySize() / 8; ++bytes) {
    for (int n = 0; n < casesPerLength; ++n) {
      const Bytes key = RandomBytes(rng, static_cast<std::size_t>(bytes));
      const Bytes iv = RandomBytes(rng, b);
      const std::size_t blocks = rng() % 25;
      const std::size_t tail = (bytes + n) % 2 == 0 ? 0 : 1 + rng() % (b - 1);
      const Bytes plain = RandomBytes(rng, blocks * b + tail);
      const auto size = static_cast<std::int32_t>(plain.size());
      SCOPED_TRACE("key " + ToHex(key) + ", iv " + ToHex(iv) + ", " + std::to_string(plain.size()) +
                   " bytes");
      c.Init(key.data(), bytes * 8, iv.data());

      // E(iv) is the oracle's CBC of iv from a zero IV.
      Bytes block(b);
      c.EncryptECB(iv.data(), block.data());
      ASSERT_EQ(ToHex(block), ToHex(oracle.cbc(key, Bytes(b, 0), iv)));
      c.DecryptECB(block.data(), block.data());
      ASSERT_EQ(ToHex(block), ToHex(iv));

      Bytes padded(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(blocks * b));
      if (tail > 0) padded.resize((blocks + 1) * b, 0);
      Bytes expected = padded.empty() ? Bytes() : oracle.cbc(key, iv, padded);
      // The oracle's last block is E(C_last xor 0); our tail is P_tail xor E(C_last).
      for (std::size_t j = 0; j < tail; ++j) expected[blocks * b + j] ^= plain[blocks * b + j];
      expected.resize(plain.size());
      Bytes out(plain.size());
      c.EncryptCBC(plain.data(), out.data(), size);
      ASSERT_EQ(ToHex(out), ToHex(expected));
      c.Reset();
      c.DecryptCBC(out.data(), out.data(), size);
      ASSERT_EQ(ToHex(out), ToHex(plain));

      c.Reset();
      c.EncryptCFB8(plain.data(), out.data(), size);
      ASSERT_EQ(ToHex(out), ToHex(plain.empty() ? Bytes() : oracle.cfb8(key, iv, plain)));
      c.Reset();
      c.DecryptCFB8(out.data(), out.data(), size);
      ASSERT_EQ(ToHex(out), ToHex(plain));
    }
  }
}

}  // namespace testsupport
