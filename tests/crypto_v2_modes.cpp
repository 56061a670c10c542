// The five chaining modes of both block bases, their tail rules and the
// state they leave; driven through DES (64-bit), a small 128-bit cipher, and
// TEA, whose CBC encryption runs a loop of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "crypto/QVblockciphers.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "support/hex.h"

using namespace QVcrypt2;
using testsupport::Bytes;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// A keyed, invertible byte shuffle on the 128-bit base: enough for every
// byte of a mode to move.
class Toy128 final : public TQV_blockcipher128 {
 public:
  // This is the key size in bits. The fixture passes it to Init, so Toy128 is always keyed with
  // all 16 fixture key bytes.
  static constexpr std::int32_t GetMaxKeySize() noexcept { return 128; }
  std::int32_t MaxKeySize() const noexcept override { return GetMaxKeySize(); }

  // Keeps Size / 8 whole bytes and leaves the rest of the 16-byte key zero. A 64-bit key therefore
  // acts like those 8 bytes followed by 8 zero bytes, and bits short of a whole byte are dropped.
  void InitKey(const void* Key, std::uint32_t Size) override {
    std::memset(FKey, 0, sizeof FKey);
    std::memcpy(FKey, Key, Size / 8);
  }
  void Wipe() noexcept override {
    std::memset(FKey, 0, sizeof FKey);
    TQV_blockcipher128::Wipe();
  }
  // Copies the input first so the output may be the same buffer. Output byte j is input byte j+1
  // (wrapping, so byte 15 takes byte 0), xored with key byte j, plus 13*j+1 modulo 256.
  void EncryptECB(const void* InBlock, void* OutBlock) override {
    CheckInitialized();
    std::uint8_t in[16];
    std::memcpy(in, InBlock, 16);
    auto out = static_cast<std::uint8_t*>(OutBlock);
    for (int j = 0; j < 16; ++j)
      out[j] = static_cast<std::uint8_t>((in[(j + 1) % 16] ^ FKey[j]) + j * 13 + 1);
  }
  // Undoes EncryptECB step by step: subtract 13*j+1, xor key byte j, and store at position j+1.
  // The local copy again allows in-place calls.
  void DecryptECB(const void* InBlock, void* OutBlock) override {
    CheckInitialized();
    std::uint8_t in[16];
    std::memcpy(in, InBlock, 16);
    auto out = static_cast<std::uint8_t*>(OutBlock);
    for (int j = 0; j < 16; ++j)
      out[(j + 1) % 16] = static_cast<std::uint8_t>((in[j] - j * 13 - 1) ^ FKey[j]);
  }

 private:
  std::uint8_t FKey[16] = {};
};

// The same seed gives the same bytes on every run, so a failing case can be reproduced. Each byte
// is the low 8 bits of one generator output.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// This is the index into Encrypts and Decrypts. The tests also cast it to TQV_ciphermode and hand
// it to Reference::Run, so it must follow the enumerator order CBC, CFB8, CFB block, OFB, CTR.
constexpr int ModeCount = 5;
using ModeOp = void (TQV_blockcipher::*)(const void*, void*, std::uint32_t);

// The rules of each mode written out block by block, over a separate keyed
// object's E and D.
struct Reference {
  // Only its ECB calls are used, so this object's own chaining state plays no part.
  TQV_blockcipher& c;
  // Block size in bytes: 8 for DES and TEA, 16 for Toy128.
  std::size_t B;

  Bytes E(const Bytes& x) {
    Bytes y(B);
    c.EncryptECB(x.data(), y.data());
    return y;
  }
  Bytes D(const Bytes& x) {
    Bytes y(B);
    c.DecryptECB(x.data(), y.data());
    return y;
  }
  // Takes a by value and xors b over a's length, so b must be at least as long.
  static Bytes Xor(Bytes a, const Bytes& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
  }
  // Copies whole block i. Callers keep i below size / B.
  Bytes Block(const Bytes& d, std::size_t i) {
    return Bytes(d.begin() + i * B, d.begin() + (i + 1) * B);
  }
  // Tail of every mode but CTR: chain := E(chain), xor with its start.
  void Tail(const Bytes& in, Bytes& out, Bytes& chain) {
    // Whole-block input has no tail and leaves chain as the block loop left it.
    if (in.size() % B == 0) return;
    // The tail re-encrypts the chain once, in either direction, and keeps the result as the new
    // state. No ciphertext is fed back.
    chain = E(chain);
    // Starts at the first byte past the last whole block. For example, B = 8 and 13 bytes xor
    // bytes 8 to 12 with chain bytes 0 to 4.
    for (std::size_t j = in.size() / B * B; j < in.size(); ++j) out[j] = in[j] ^ chain[j % B];
  }
  void Put(Bytes& out, std::size_t i, const Bytes& b) {
    std::copy(b.begin(), b.end(), out.begin() + i * B);
  }

  // chain is in-out. It starts as the IV and ends as the state the library object must hold after
  // the same call, which the test compares through ChainBlock.
  Bytes Run(int mode, bool decrypting, const Bytes& in, Bytes& chain) {
    Bytes out(in.size());
    // Count of whole blocks. A remainder is handled by Tail, or in CFB8 and CTR by the loop
    // itself.
    const std::size_t n = in.size() / B;
    switch (mode) {
      case cmCBC:
        for (std::size_t i = 0; i < n; ++i) {
          const Bytes x = Block(in, i);
          if (decrypting) {
            // Decrypting feeds the received ciphertext block forward, so chain is replaced by x
            // only after it has been used.
            Put(out, i, Xor(D(x), chain));
            chain = x;
          } else {
            // Encrypting feeds the new ciphertext block forward.
            chain = E(Xor(x, chain));
            Put(out, i, chain);
          }
        }
        Tail(in, out, chain);
        break;
      case cmCFB8bit:
        // One block encryption per byte, so this mode never has a tail.
        for (std::size_t i = 0; i < in.size(); ++i) {
          out[i] = in[i] ^ E(chain)[0];
          chain.erase(chain.begin());
          // Shift register: drop the oldest byte and append the ciphertext byte, which is the
          // input when decrypting and the output when encrypting.
          chain.push_back(decrypting ? in[i] : out[i]);
        }
        break;
      case cmCFBblock:
        for (std::size_t i = 0; i < n; ++i) {
          const Bytes x = Block(in, i), y = Xor(x, E(chain));
          Put(out, i, y);
          // The chain is always the ciphertext block, whichever direction runs.
          chain = decrypting ? x : y;
        }
        Tail(in, out, chain);
        break;
      case cmOFB:
        for (std::size_t i = 0; i < n; ++i) {
          // The keystream depends only on the chain, so encrypting and decrypting are the same
          // operation.
          chain = E(chain);
          Put(out, i, Xor(Block(in, i), chain));
        }
        Tail(in, out, chain);
        break;
      case cmCTR:
        // Also covers a partial last block. For example, 13 bytes with B = 8 give i = 0 and 1, the
        // second using key bytes 0 to 4, so CTR needs no Tail.
        for (std::size_t i = 0; i * B < in.size(); ++i) {
          const Bytes k = E(chain);
          for (std::size_t j = i * B; j < std::min(in.size(), (i + 1) * B); ++j)
            out[j] = in[j] ^ k[j % B];
          // Adds one as a big-endian number, carrying leftward from the last byte and stopping at
          // the first byte that did not wrap to zero. All 0xFF wraps to all zero, and the counter
          // also steps after a partial block.
          for (std::size_t j = B; j-- > 0;)
            if (++chain[j] != 0) break;
        }
        break;
    }
    return out;
  }
};

// Member pointers in mode order, so one loop index calls the matching mode on the library object.
const std::array<ModeOp, ModeCount> Encrypts = {
    {&TQV_blockcipher::EncryptCBC, &TQV_blockcipher::EncryptCFB8, &TQV_blockcipher::EncryptCFBblock,
     &TQV_blockcipher::EncryptOFB, &TQV_blockcipher::EncryptCTR}};
const std::array<ModeOp, ModeCount> Decrypts = {
    {&TQV_blockcipher::DecryptCBC, &TQV_blockcipher::DecryptCFB8, &TQV_blockcipher::DecryptCFBblock,
     &TQV_blockcipher::DecryptOFB, &TQV_blockcipher::DecryptCTR}};

template <class T>
class Modes : public ::testing::Test {
 protected:
  static constexpr std::size_t BlockBytes = T::GetBlockSize() / 8;
  // Sixteen fixed bytes; each cipher reads only as many as keyBits covers.
  const Bytes key = Random(16, 99);
  const std::uint32_t keyBits = T::GetMaxKeySize();
  // c is the object under test. oracle is a second object, either the reference's block source or
  // a second run to compare against.
  T c, oracle;

  // A copy, so it can be compared after the object changes.
  Bytes Chain() { return Bytes(c.ChainBlock().begin(), c.ChainBlock().end()); }
};
using Ciphers = ::testing::Types<TQV_des, Toy128, TQV_tea>;
TYPED_TEST_SUITE(Modes, Ciphers);

}  // namespace

TYPED_TEST(Modes, EveryModeFollowsItsRulesBothWaysForEveryLength) {
  const std::size_t B = TestFixture::BlockBytes;
  // No IV is given because only the oracle's ECB calls are used.
  this->oracle.Init(this->key.data(), this->keyBits, nullptr);
  Reference ref{this->oracle, B};
  const Bytes iv = Random(B, 5);
  for (int mode = 0; mode < ModeCount; ++mode) {
    // Lengths cover empty, under one block, exactly one, one over, several whole blocks, and
    // several plus a tail.
    for (std::size_t len : {std::size_t{0}, std::size_t{1}, B - 1, B, B + 1, 3 * B, 3 * B + 5}) {
      // The seed depends on length and mode, so each case gets its own plaintext.
      const Bytes plain = Random(len, static_cast<unsigned>(len * 7 + mode));
      const auto n = static_cast<std::uint32_t>(len);
      // Re-keying with iv in every case starts the library from the same chain as the reference.
      this->c.Init(this->key.data(), this->keyBits, iv.data());
      Bytes chain = iv;
      Bytes cipher(len);
      (this->c.*Encrypts[mode])(plain.data(), cipher.data(), n);
      EXPECT_EQ(ToHex(cipher), ToHex(ref.Run(mode, false, plain, chain))) << mode << "/" << len;
      // The chaining value left behind must match too, since a later call continues from it.
      EXPECT_EQ(ToHex(this->Chain()), ToHex(chain)) << mode << "/" << len;

      // The test requires Reset to bring the chain back to the IV given to Init, as the reference
      // restarts from iv.
      this->c.Reset();
      chain = iv;
      Bytes back(len);
      (this->c.*Decrypts[mode])(cipher.data(), back.data(), n);
      // Checks the round trip independently of the reference.
      EXPECT_EQ(ToHex(back), ToHex(plain)) << mode << "/" << len;
      EXPECT_EQ(ToHex(back), ToHex(ref.Run(mode, true, cipher, chain))) << mode << "/" << len;
      EXPECT_EQ(ToHex(this->Chain()), ToHex(chain)) << mode << "/" << len;
    }
  }
}

TYPED_TEST(Modes, InPlaceEqualsSeparateBuffers) {
  // Five whole blocks plus a three-byte tail, so both the block loop and the tail run in place.
  const Bytes plain = Random(5 * TestFixture::BlockBytes + 3, 9);
  const auto n = static_cast<std::uint32_t>(plain.size());
  // The decrypt ops take the plaintext bytes as if they were ciphertext; any bytes serve for
  // comparing the two buffers.
  for (const auto* ops : {&Encrypts, &Decrypts}) {
    for (int mode = 0; mode < ModeCount; ++mode) {
      // A null IV gives the default vector, and Reset makes both runs start from it.
      this->c.Init(this->key.data(), this->keyBits, nullptr);
      Bytes separate(plain.size());
      (this->c.*(*ops)[mode])(plain.data(), separate.data(), n);
      this->c.Reset();
      Bytes inplace = plain;
      (this->c.*(*ops)[mode])(inplace.data(), inplace.data(), n);
      EXPECT_EQ(separate, inplace) << mode;
    }
  }
}

TYPED_TEST(Modes, WholeBlockPiecesChainLikeOneCall) {
  // 8192 is a multiple of both block sizes, so every piece except the last is whole blocks and no
  // tail runs until the final 11 bytes. A piece ending mid-block would run Tail and change the
  // chain.
  const Bytes plain = Random(3 * 8192 + 11, 3);
  const auto n = static_cast<std::uint32_t>(plain.size());
  for (int mode = 0; mode < ModeCount; ++mode) {
    this->c.Init(this->key.data(), this->keyBits, nullptr);
    this->oracle.Init(this->key.data(), this->keyBits, nullptr);
    Bytes whole(plain.size()), pieces(plain.size());
    (this->c.*Encrypts[mode])(plain.data(), whole.data(), n);
    // pos runs 0, 8192, 16384 and 24576; the last piece is 11 bytes.
    for (std::uint32_t pos = 0; pos < n; pos += 8192)
      (this->oracle.*Encrypts[mode])(&plain[pos], &pieces[pos],
                                     std::min<std::uint32_t>(8192, n - pos));
    EXPECT_EQ(whole, pieces) << mode;
  }
}

TYPED_TEST(Modes, CounterCarriesBigEndian) {
  const std::size_t B = TestFixture::BlockBytes;
  this->c.Init(this->key.data(), this->keyBits, nullptr);
  Bytes start(B), next(B);
  // The counter ends in 00FF, so one step must carry: next ends in 0100.
  start[B - 1] = 0xFF;
  next[B - 2] = 0x01;
  this->c.SetIV(start.data());
  const Bytes zeros(2 * B);
  Bytes out(2 * B), e0(B), e1(B);
  // Zero plaintext makes the output the keystream, E(start) followed by E(next).
  this->c.EncryptCTR(zeros.data(), out.data(), static_cast<std::uint32_t>(2 * B));
  this->c.EncryptECB(start.data(), e0.data());
  this->c.EncryptECB(next.data(), e1.data());
  EXPECT_EQ(ToHex(out), ToHex(e0) + ToHex(e1));
  // The counter steps again after the second block: ...0100 becomes ...0101.
  EXPECT_EQ(this->Chain()[B - 2], 0x01);
  EXPECT_EQ(this->Chain()[B - 1], 0x01);

  const Bytes ones(B, 0xFF);
  this->c.SetIV(ones.data());
  // All 0xFF bytes wrap to all zero.
  this->c.StepCounter();
  EXPECT_EQ(ToHex(this->Chain()), ToHex(Bytes(B)));
}

TYPED_TEST(Modes, OfbCfbblockAndCtrOnATwelveByteZeroMessage) {
  const std::size_t B = TestFixture::BlockBytes;
  // 12 bytes for the 8-byte ciphers and 20 for Toy128. The last 4 bytes are a tail, which is 8 hex
  // characters.
  const std::size_t len = B + 4;
  this->c.Init(this->key.data(), this->keyBits, nullptr);
  const Bytes iv(this->c.IV().begin(), this->c.IV().end());
  Bytes eiv(B), eeiv(B), ivPlus1 = iv, eivPlus1(B);
  this->c.EncryptECB(iv.data(), eiv.data());
  this->c.EncryptECB(eiv.data(), eeiv.data());
  // The same counter step as Reference uses.
  for (std::size_t j = B; j-- > 0;)
    if (++ivPlus1[j] != 0) break;
  this->c.EncryptECB(ivPlus1.data(), eivPlus1.data());
  const Bytes zeros(len);
  Bytes ofb(len), cfb(len), ctr(len);
  this->c.EncryptOFB(zeros.data(), ofb.data(), static_cast<std::uint32_t>(len));
  this->c.Reset();
  this->c.EncryptCFBblock(zeros.data(), cfb.data(), static_cast<std::uint32_t>(len));
  this->c.Reset();
  this->c.EncryptCTR(zeros.data(), ctr.data(), static_cast<std::uint32_t>(len));
  // OFB: the tail re-encrypts the chain E(iv), giving E(E(iv)).
  EXPECT_EQ(ToHex(ofb), ToHex(eiv) + ToHex(eeiv).substr(0, 8));
  // CFB block on zeros: the first block is E(iv) and becomes the chain, so its tail also uses
  // E(E(iv)).
  EXPECT_EQ(ToHex(cfb), ToHex(ofb));
  // CTR's tail uses the stepped counter instead.
  EXPECT_EQ(ToHex(ctr), ToHex(eiv) + ToHex(eivPlus1).substr(0, 8));
}

TYPED_TEST(Modes, IvHandlingAndTheUninitialisedState) {
  const std::size_t B = TestFixture::BlockBytes;
  TypeParam fresh;
  // A default-constructed object is unkeyed and in CBC mode, with IV and chain all 0xFF bytes.
  EXPECT_FALSE(fresh.Initialized());
  EXPECT_EQ(fresh.CipherMode(), cmCBC);
  EXPECT_EQ(ToHex(fresh.IV()), std::string(2 * B, 'f'));
  EXPECT_EQ(ToHex(fresh.ChainBlock()), std::string(2 * B, 'f'));
  std::uint8_t buf[32] = {};
  for (const auto* ops : {&Encrypts, &Decrypts})
    for (int mode = 0; mode < ModeCount; ++mode)
      EXPECT_THROW((fresh.*(*ops)[mode])(buf, buf, 0), EQV_blockcipher) << mode;
  EXPECT_THROW(fresh.Reset(), EQV_blockcipher);
  EXPECT_THROW(fresh.SetIV(buf), EQV_blockcipher);
  EXPECT_THROW(fresh.GetIV(buf), EQV_blockcipher);
  // The failed calls left the IV unchanged.
  EXPECT_EQ(ToHex(fresh.IV()), std::string(2 * B, 'f'));

  // A given vector is copied; GetIV gives the chaining value, not the vector.
  const Bytes v = Random(B, 17);
  this->c.Init(this->key.data(), this->keyBits, v.data());
  EXPECT_EQ(ToHex(this->c.IV()), ToHex(v));
  const Bytes plain = Random(2 * B, 18);
  Bytes cipher(2 * B), got(B);
  // SetIV sets the chain, which GetIV reads back.
  this->c.SetIV(v.data());
  this->c.GetIV(got.data());
  EXPECT_EQ(got, v);
  this->c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::uint32_t>(2 * B));
  this->c.GetIV(got.data());
  // After CBC, GetIV returns the last ciphertext block: the hex from character 2*B on is bytes B
  // to 2B-1.
  EXPECT_EQ(ToHex(got), ToHex(cipher).substr(2 * B));
  // IV() stays the vector given to Init even though the chain moved.
  EXPECT_EQ(ToHex(this->c.IV()), ToHex(v));
  // Size 0 changes nothing on a keyed object.
  this->c.EncryptCBC(plain.data(), cipher.data(), 0);
  EXPECT_EQ(ToHex(this->Chain()), ToHex(cipher).substr(2 * B));

  // Wipe puts the object back in the unkeyed state, so Reset throws again.
  this->c.Wipe();
  EXPECT_EQ(ToHex(this->c.IV()), std::string(2 * B, 'f'));
  EXPECT_EQ(ToHex(this->c.ChainBlock()), std::string(2 * B, 'f'));
  EXPECT_THROW(this->c.Reset(), EQV_blockcipher);
}

TYPED_TEST(Modes, EncryptAndDecryptFollowCipherMode) {
  const Bytes plain = Random(3 * TestFixture::BlockBytes + 2, 21);
  const auto n = static_cast<std::uint32_t>(plain.size());
  for (int mode = 0; mode < ModeCount; ++mode) {
    this->c.Init(this->key.data(), this->keyBits, nullptr);
    this->oracle.Init(this->key.data(), this->keyBits, nullptr);
    // The cast relies on the mode index being the enumerator value.
    this->c.SetCipherMode(static_cast<TQV_ciphermode>(mode));
    Bytes a(plain.size()), b(plain.size());
    // Encrypt dispatches on CipherMode, while the oracle calls the mode directly.
    this->c.Encrypt(plain.data(), a.data(), n);
    (this->oracle.*Encrypts[mode])(plain.data(), b.data(), n);
    EXPECT_EQ(a, b) << mode;
    // Both objects go back to their IV, then both decrypt in place.
    this->c.Reset();
    this->oracle.Reset();
    this->c.Decrypt(a.data(), a.data(), n);
    (this->oracle.*Decrypts[mode])(b.data(), b.data(), n);
    EXPECT_EQ(a, b) << mode;
    EXPECT_EQ(a, plain) << mode;
  }
  // Any other mode value does nothing, not even the initialisation check.
  TypeParam fresh;
  fresh.SetCipherMode(static_cast<TQV_ciphermode>(5));
  // The 0xEE fill shows nothing was written.
  Bytes out(plain.size(), 0xEE);
  EXPECT_NO_THROW(fresh.Encrypt(plain.data(), out.data(), n));
  EXPECT_NO_THROW(fresh.Decrypt(plain.data(), out.data(), n));
  EXPECT_EQ(out, Bytes(plain.size(), 0xEE));
}

// The examples on a zero-keyed DES, whose default vector is 8ca64de9c1b123a7.
TEST(DesModes, ShortTailStateCarriesIntoTheNextCall) {
  TQV_des des;
  const Bytes zero(10);
  // Only 8 of the 10 zero bytes are read for a 64-bit key.
  des.Init(zero.data(), 64, nullptr);
  Bytes eiv(8);
  // A five-byte CBC message is only a tail, so E(IV) is its keystream.
  des.EncryptECB(des.IV().data(), eiv.data());

  const Bytes plain = FromHex("1122334455");
  Bytes out(5);
  des.EncryptCBC(plain.data(), out.data(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], plain[i] ^ eiv[i]);
  EXPECT_EQ(ToHex(des.ChainBlock()), ToHex(eiv));
  des.Reset();
  des.DecryptCBC(out.data(), out.data(), 5);
  EXPECT_EQ(out, plain);

  Bytes one(10), two(10);
  des.Reset();
  // One call consumes a full CBC block, E(0 xor IV) = E(IV), which the expected string shows is
  // zero here. A 2-byte tail from E of that block follows.
  des.EncryptCBC(zero.data(), one.data(), 10);
  des.Reset();
  // Here each 5-byte call is a tail only: the first uses E(IV) and the second E(E(IV)). No
  // ciphertext block is chained, so the result differs from the single call.
  des.EncryptCBC(zero.data(), two.data(), 5);
  des.EncryptCBC(zero.data(), two.data() + 5, 5);
  EXPECT_EQ(ToHex(one), "00000000000000008ca6");
  EXPECT_EQ(ToHex(two), "00000000008ca64de9c1");
}
