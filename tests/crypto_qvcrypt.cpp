// The first-generation base, driven through a small cipher of each block size.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "crypto/Blowfish.h"
#include "crypto/Cast128.h"
#include "crypto/Cast256.h"
#include "crypto/Gost.h"
#include "crypto/IDEA.h"
#include "crypto/Misty1.h"
#include "crypto/QVcrypt.h"
#include "crypto/RC2.h"
#include "crypto/RC5.h"
#include "crypto/RC6.h"
#include "crypto/Rijndael.h"
#include "crypto/SHA1.h"
#include "crypto/Twofish.h"
#include "support/hex.h"

using testsupport::Bytes;
using testsupport::ToHex;

namespace {

// An invertible, key-dependent toy permutation; good enough to see every
// byte of the modes move.
template <int B>
class Toy final : public QVcrypt::TQV_blockcipherT<Toy<B>, B> {
  using Base = QVcrypt::TQV_blockcipherT<Toy<B>, B>;
  // The base template gets Toy itself as its first argument, and the friend declaration lets it
  // reach the private InitKey, WipeKey, EncryptBlock and DecryptBlock below.
  friend Base;

 public:
  // The arguments give the name, the id 99, the block size in bits and the 128-bit key limit, as
  // BaseIdentity confirms. Wipe starts KeyData at the 0xFF fill instead of leaving it unset.
  Toy() : Base(B == 8 ? "Toy64" : "Toy128", 99, B * 8, 128) { this->Wipe(); }
  ~Toy() override { this->Destroy(); }

  // The raw block function, for building expected values.
  void E(const std::uint8_t* in, std::uint8_t* out) const { EncryptBlock(in, out); }
  // KeyByte exposes the key bytes so the refused-Init test can check that WipeKey ran.
  std::uint8_t KeyByte(int i) const { return KeyData[i]; }

 private:
  // KeyData is cleared first, so a key shorter than 128 bits is zero-extended: at 64 bits, for
  // example, bytes 8 to 15 stay 0.
  void InitKey(const std::uint8_t* Key, std::int32_t Size) {
    std::memset(KeyData, 0, sizeof KeyData);
    std::memcpy(KeyData, Key, static_cast<std::size_t>(Size / 8));
  }
  // The 0xFF fill is the state the unkeyed and wiped tests expect to see.
  void WipeKey() noexcept { QVsecure::Fill(KeyData, 0xFF, sizeof KeyData); }
  // Output byte j = (in[(j+1) % B] xor KeyData[j]) + 13j + 1, modulo 256; with B = 8, out[7] draws
  // on in[0]. The input is copied first so that in-place calls read all of it before writing.
  void EncryptBlock(const void* InBlock, void* OutBlock) const noexcept {
    std::uint8_t in[B];
    std::memcpy(in, InBlock, B);
    auto out = static_cast<std::uint8_t*>(OutBlock);
    for (int j = 0; j < B; ++j)
      out[j] = static_cast<std::uint8_t>((in[(j + 1) % B] ^ KeyData[j]) + j * 13 + 1);
  }
  // This undoes EncryptBlock step by step: it subtracts 13j + 1, xors KeyData[j] back, and puts
  // the byte at position (j+1) % B.
  void DecryptBlock(const void* InBlock, void* OutBlock) const noexcept {
    std::uint8_t in[B];
    std::memcpy(in, InBlock, B);
    auto out = static_cast<std::uint8_t*>(OutBlock);
    for (int j = 0; j < B; ++j)
      out[(j + 1) % B] = static_cast<std::uint8_t>((in[j] - j * 13 - 1) ^ KeyData[j]);
  }

  // Only KeyData[0] to KeyData[B-1] enter the block function, so for Toy<8> key bytes 8 to 15 have
  // no effect on the output.
  std::uint8_t KeyData[16];
};

// A fixed seed gives the same bytes on every run for a given n and seed.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The CBC rule written out plainly: whole blocks chained, a short tail XORed
// with E(last ciphertext block).
template <int B>
Bytes ReferenceCbc(const Toy<B>& toy, const Bytes& iv, const Bytes& plain) {
  Bytes out(plain.size());
  std::uint8_t chain[B], t[B];
  // The chain starts at the IV, and each whole block is xored with it, encrypted, and becomes the
  // next chain value.
  std::memcpy(chain, iv.data(), B);
  std::size_t i = 0;
  for (; i + B <= plain.size(); i += B) {
    for (int j = 0; j < B; ++j) t[j] = plain[i + j] ^ chain[j];
    toy.E(t, chain);
    std::memcpy(&out[i], chain, B);
  }
  // The tail is xored with E(chain) without advancing the chain; when there is no tail, the
  // E(chain) is computed but never used.
  toy.E(chain, t);
  for (std::size_t j = 0; i + j < plain.size(); ++j) out[i + j] = plain[i + j] ^ t[j];
  return out;
}

template <int B>
Bytes ReferenceCfb8(const Toy<B>& toy, const Bytes& iv, const Bytes& plain) {
  Bytes out(plain.size());
  // The register holds B bytes. For each byte, the register is encrypted, the first output byte is
  // xored with the plaintext, and the register shifts left one byte to take in the new ciphertext
  // byte.
  Bytes chain(iv.begin(), iv.end());
  std::uint8_t t[B];
  for (std::size_t i = 0; i < plain.size(); ++i) {
    toy.E(chain.data(), t);
    out[i] = plain[i] ^ t[0];
    chain.erase(chain.begin());
    chain.push_back(out[i]);
  }
  return out;
}

template <class T>
class BaseModes : public ::testing::Test {};
using Sizes = ::testing::Types<Toy<8>, Toy<16>>;
// Each typed test runs once with 8-byte and once with 16-byte blocks.
TYPED_TEST_SUITE(BaseModes, Sizes);

// Sixteen bytes are enough for the 128-bit maximum; tests that key at 64 bits read only the first
// 8.
constexpr std::uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

}  // namespace

TYPED_TEST(BaseModes, DefaultIvIsEncryptionOfAllOnesAndGivenIvIsCopied) {
  TypeParam c;
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  c.Init(kKey, 128, nullptr);
  Bytes ones(B, 0xFF), expected(B);
  // Without an IV, Init sets the IV to E(all 0xFF bytes) under the new key, and the chain starts
  // at that IV.
  c.E(ones.data(), expected.data());
  EXPECT_EQ(ToHex(c.IV()), ToHex(expected));
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(expected));

  const Bytes iv = Random(B, 5);
  c.Init(kKey, 128, iv.data());
  EXPECT_EQ(ToHex(c.IV()), ToHex(iv));
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(iv));
}

TYPED_TEST(BaseModes, CbcFollowsTheShortTailRuleBothWays) {
  TypeParam c;
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  const Bytes iv = Random(B, 7);
  // The lengths cover empty input, a tail alone, one exact block, a block plus one byte, two
  // blocks with a tail, and five whole blocks.
  for (std::size_t len : {std::size_t{0}, std::size_t{1}, B - 1, B, B + 1, 2 * B + 4, 5 * B}) {
    const Bytes plain = Random(len, static_cast<unsigned>(len));
    c.Init(kKey, 128, iv.data());
    Bytes cipher(len);
    c.EncryptCBC(plain.data(), cipher.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(ToHex(cipher), ToHex(ReferenceCbc(c, iv, plain))) << len;
    // Reset puts the chain back at the IV, so decryption starts from where encryption started.
    c.Reset();
    Bytes back(len);
    c.DecryptCBC(cipher.data(), back.data(), static_cast<std::int32_t>(len));
    EXPECT_EQ(ToHex(back), ToHex(plain)) << len;
  }
}

TYPED_TEST(BaseModes, ShortMessageLeavesChainAtIv) {
  TypeParam c;
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  c.Init(kKey, 64, nullptr);
  // Five bytes are shorter than either block size, so the whole message is a tail, xored with
  // E(IV).
  const Bytes plain = {0x10, 0x20, 0x30, 0x40, 0x50};
  Bytes cipher(5), eiv(B);
  c.E(c.IV().data(), eiv.data());
  c.EncryptCBC(plain.data(), cipher.data(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cipher[i], plain[i] ^ eiv[i]);
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(c.IV()));
  // A zero-length call also leaves the chain at the IV.
  c.EncryptCBC(plain.data(), cipher.data(), 0);
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(c.IV()));
}

TYPED_TEST(BaseModes, ChainingRunsAcrossCalls) {
  TypeParam a, b;
  // 8192 is a multiple of both 8 and 16, so every piece but the last is whole blocks, and the
  // chain must carry over between calls; the final 11 bytes form a tail.
  const Bytes plain = Random(3 * 8192 + 11, 3);
  const auto n = static_cast<std::int32_t>(plain.size());
  a.Init(kKey, 128, nullptr);
  b.Init(kKey, 128, nullptr);
  Bytes whole(plain.size()), pieces(plain.size());
  a.EncryptCBC(plain.data(), whole.data(), n);
  for (std::int32_t pos = 0; pos < n; pos += 8192)
    b.EncryptCBC(&plain[pos], &pieces[pos], std::min(8192, n - pos));
  EXPECT_EQ(whole, pieces);

  a.Reset();
  b.Reset();
  Bytes back1(plain.size()), back2(plain.size());
  a.DecryptCBC(whole.data(), back1.data(), n);
  for (std::int32_t pos = 0; pos < n; pos += 8192)
    b.DecryptCBC(&whole[pos], &back2[pos], std::min(8192, n - pos));
  EXPECT_EQ(back1, plain);
  EXPECT_EQ(back2, plain);
}

TYPED_TEST(BaseModes, InPlaceEqualsOutOfPlace) {
  TypeParam c;
  const Bytes plain = Random(77, 9);
  using Op = void (TypeParam::*)(const void*, void*, std::int32_t);
  for (Op op :
       {static_cast<Op>(&TypeParam::EncryptCBC), static_cast<Op>(&TypeParam::DecryptCBC),
        static_cast<Op>(&TypeParam::EncryptCFB8), static_cast<Op>(&TypeParam::DecryptCFB8)}) {
    c.Init(kKey, 128, nullptr);
    Bytes separate(plain.size());
    (c.*op)(plain.data(), separate.data(), 77);
    c.Reset();
    Bytes inplace = plain;
    (c.*op)(inplace.data(), inplace.data(), 77);
    EXPECT_EQ(separate, inplace);
  }
}

TYPED_TEST(BaseModes, Cfb8MatchesTheByteRuleAndRoundTrips) {
  TypeParam c;
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  const Bytes iv = Random(B, 11), plain = Random(3 * B + 3, 12);
  c.Init(kKey, 128, iv.data());
  Bytes cipher(plain.size()), back(plain.size());
  c.EncryptCFB8(plain.data(), cipher.data(), static_cast<std::int32_t>(plain.size()));
  EXPECT_EQ(ToHex(cipher), ToHex(ReferenceCfb8(c, iv, plain)));
  c.Reset();
  c.DecryptCFB8(cipher.data(), back.data(), static_cast<std::int32_t>(plain.size()));
  EXPECT_EQ(back, plain);
}

TYPED_TEST(BaseModes, EcbLeavesTheChainAlone) {
  TypeParam c;
  c.Init(kKey, 128, nullptr);
  const Bytes chain(c.ChainBlock().begin(), c.ChainBlock().end());
  std::uint8_t block[16] = {}, expected[16];
  c.E(block, expected);
  c.EncryptECB(block, block);
  // Only the first B bytes are compared here; for Toy<8>, bytes 8 to 15 of the zeroed block are
  // never touched.
  EXPECT_EQ(ToHex(block, c.BlockSize() / 8), ToHex(expected, c.BlockSize() / 8));
  c.DecryptECB(block, block);
  // Decryption must bring back the zero block, and checking all 16 bytes shows that Toy<8> left
  // bytes 8 to 15 alone.
  EXPECT_EQ(ToHex(block, 16), std::string(32, '0'));
  // ECB in either direction leaves the chain block untouched.
  EXPECT_EQ(ToHex(c.ChainBlock()), ToHex(chain));
}

TYPED_TEST(BaseModes, KeySizesOutsideTheRuleAreRefusedWithTheirSize) {
  TypeParam c;
  const std::string name = c.Algorithm();
  // Zero, a negative size, a size that is not a whole byte, one byte past 128, and a very large
  // size must all be refused, with the size quoted in the message.
  for (std::int32_t size : {0, -8, 12, 136, 1 << 30}) {
    try {
      c.Init(kKey, size, nullptr);
      FAIL() << size;
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), name + ": Invalid key size - " + std::to_string(size));
    }
    EXPECT_FALSE(c.Initialized());
  }
  // 8 bits, a single byte, is the smallest size accepted.
  EXPECT_NO_THROW(c.Init(kKey, 8, nullptr));
  EXPECT_NO_THROW(c.Init(kKey, 128, nullptr));
  // A refused re-keying leaves the object wiped.
  EXPECT_THROW(c.Init(kKey, 12, nullptr), QVcrypt::Exception);
  EXPECT_FALSE(c.Initialized());
  // The 0xFF in KeyData shows that WipeKey ran on the refused key.
  EXPECT_EQ(c.KeyByte(0), 0xFF);
}

TYPED_TEST(BaseModes, ModesRefuseBeforeInitAndAfterWipeWithoutWriting) {
  TypeParam c;
  const std::string expected = c.Algorithm() + ": Not initialized";
  std::uint8_t in[32] = {}, out[32];
  auto check = [&](auto&& f) {
    std::memset(out, 0xAB, sizeof out);
    try {
      f();
      ADD_FAILURE() << "no exception";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(e.what(), expected);
    }
    // A refused call must write nothing, so out still holds its 0xAB fill.
    for (auto b : out) EXPECT_EQ(b, 0xAB);
  };
  // The first round runs on a fresh object and the second after Init followed by Wipe; both must
  // refuse in the same way.
  for (int round = 0; round < 2; ++round) {
    check([&] { c.EncryptECB(in, out); });
    check([&] { c.DecryptECB(in, out); });
    check([&] { c.EncryptCBC(in, out, 32); });
    check([&] { c.DecryptCBC(in, out, 32); });
    check([&] { c.EncryptCFB8(in, out, 32); });
    check([&] { c.DecryptCFB8(in, out, 32); });
    c.Init(kKey, 128, nullptr);
    c.Wipe();
  }
  // Reset is allowed on a wiped object, and it leaves the IV and chain at the 0xFF fill.
  EXPECT_NO_THROW(c.Reset());
  for (auto b : c.ChainBlock()) EXPECT_EQ(b, 0xFF);
  for (auto b : c.IV()) EXPECT_EQ(b, 0xFF);
}

TYPED_TEST(BaseModes, ResetRepeatsTheSameCiphertext) {
  TypeParam c;
  const Bytes plain = Random(40, 21);
  c.Init(kKey, 128, nullptr);
  Bytes first(40), second(40);
  c.EncryptCBC(plain.data(), first.data(), 40);
  c.Reset();
  c.EncryptCBC(plain.data(), second.data(), 40);
  EXPECT_EQ(first, second);
}

TYPED_TEST(BaseModes, InitFromTextKeysWithTheDigest) {
  TypeParam a, b;
  const std::string text(300, 'k');  // only the first 255 bytes count
  a.InitFromText(text);
  QVcrypt::TQV_sha1 h;
  h.Init();
  // The digest covers only the first 255 bytes, as InitFromText does.
  h.UpdateBuffer(text.data(), 255);
  std::uint8_t digest[20];
  h.Final(digest);
  b.Init(digest, 128, nullptr);  // the smaller of 128 and 160 bits
  // The IV is E(all 0xFF) under the key, so matching IVs show that both objects got the same key.
  EXPECT_EQ(ToHex(a.IV()), ToHex(b.IV()));
  EXPECT_TRUE(a.Initialized());
}

// A text keys every cipher with its SHA-1 digest at 160 bits, or at the
// cipher's whole key size where that is smaller.
TEST(InitFromText, EachCipherTakesTheDigestAtTheSmallerOfItsMaxKeySizeAnd160Bits) {
  Bytes digest = testsupport::FromHex("a9993e364706816aba3e25717850c26c9cd0d89d");  // SHA-1 of abc
  digest.resize(32);
  struct Case {
    std::unique_ptr<QVcrypt::TQV_blockcipher> a, b;
    std::int32_t size;
  };
  using namespace QVcrypt;
  using std::type_identity;
  // The type_identity tag carries the cipher type into the template lambda, since there is no
  // argument to deduce it from.
  auto both = []<class C>(type_identity<C>, std::int32_t size) {
    return Case{std::make_unique<C>(), std::make_unique<C>(), size};
  };
  // The expected size is 128 for CAST-128, IDEA and MISTY1, whose tests elsewhere here key them at
  // 128 bits; every other cipher takes the 160-bit digest.
  Case cases[] = {
      both(type_identity<TQV_gost>{}, 160),     both(type_identity<TQV_blowfish>{}, 160),
      both(type_identity<TQV_cast128>{}, 128),  both(type_identity<TQV_cast256>{}, 160),
      both(type_identity<TQV_idea>{}, 128),     both(type_identity<TQV_misty1>{}, 128),
      both(type_identity<TQV_rijndael>{}, 160), both(type_identity<TQV_twofish>{}, 160),
      both(type_identity<TQV_rc2>{}, 160),      both(type_identity<TQV_rc5>{}, 160),
      both(type_identity<TQV_rc6>{}, 160),
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.a->Algorithm());
    c.a->InitFromText("abc");
    ASSERT_TRUE(c.a->Initialized());
    c.b->Init(digest.data(), c.size, nullptr);
    // Both the derived IV and a random block encrypted in ECB must agree between the text-keyed
    // object and the digest-keyed one.
    EXPECT_EQ(ToHex(c.a->IV()), ToHex(c.b->IV()));
    const std::size_t B = static_cast<std::size_t>(c.a->BlockSize() / 8);
    Bytes block = Random(B, 11), x(B), y(B);
    c.a->EncryptECB(block.data(), x.data());
    c.b->EncryptECB(block.data(), y.data());
    EXPECT_EQ(ToHex(x), ToHex(y));
  }
}

TEST(BaseIdentity, WritesToPublishedPropertiesAreIgnored) {
  Toy<8> c;
  // The published property setters exist but change nothing: the name, block size, maximum key
  // size and id keep their constructor values.
  c.SetAlgorithm("x");
  c.SetBlockSize(1);
  c.SetMaxKeySize(2);
  EXPECT_EQ(c.Algorithm(), "Toy64");
  EXPECT_EQ(c.BlockSize(), 64);
  EXPECT_EQ(c.MaxKeySize(), 128);
  EXPECT_EQ(c.Id(), 99);
  EXPECT_FALSE(c.Initialized());
  for (auto b : c.IV()) EXPECT_EQ(b, 0xFF);
}

TEST(BitRoutines, RotatesSwapsAndXors) {
  using namespace QVcrypt;
  EXPECT_EQ(RotateLeft16(0x8001, 0), 0x8001);
  // 0x8001 rotated left by 1 moves the top bit to bit 0, giving 0x0003.
  EXPECT_EQ(RotateLeft16(0x8001, 1), 0x0003);
  EXPECT_EQ(RotateRight16(0x8001, 1), 0xC000);
  // 0x1234 rotated right by 4 brings the low nibble to the top, giving 0x4123.
  EXPECT_EQ(RotateRight16(0x1234, 4), 0x4123);
  EXPECT_EQ(RotateLeft32(0x80000001u, 0), 0x80000001u);
  // The count is taken modulo 32, so 32 leaves the word unchanged and 33 acts as 1.
  EXPECT_EQ(RotateLeft32(0x80000001u, 32), 0x80000001u);
  EXPECT_EQ(RotateLeft32(0x80000001u, 33), 0x00000003u);
  EXPECT_EQ(RotateRight32(0x80000001u, 1), 0xC0000000u);
  // 64 + 8 acts as a rotation by 8: 0x12345678 becomes 0x78123456.
  EXPECT_EQ(RotateRight32(0x12345678u, 64 + 8), 0x78123456u);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);

  std::uint8_t a[4] = {1, 2, 3, 4}, b[4] = {0xF0, 0xF0, 0xF0, 0xF0}, out[4] = {9, 9, 9, 9};
  // A zero or negative length writes nothing, so out keeps its 9s.
  XorBlock(a, b, out, 0);
  XorBlock(a, b, out, -3);
  EXPECT_EQ(ToHex(out, 4), "09090909");
  // The output may be one of the inputs: 01 xor F0 = F1, and so on for each byte.
  XorBlock(a, b, a, 4);
  EXPECT_EQ(ToHex(a, 4), "f1f2f3f4");
}
