// The cipher pass written once for both generations, driven through two toy
// ciphers: the key it derives from the password, the key size rule, slicing
// that leaves the chaining whole, and the release of its cipher object.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>

#include "crypto/QVcrypt.h"
#include "editor/core/velcipherpass.h"
#include "support/hex.h"
#include "support/passchain.h"

using testsupport::ToHex;

namespace {

// Statics shared by every toy object, so the tests can inspect keys and lifetimes after the pass
// has destroyed its cipher.
struct Seen {
  // Count of living toys. A ToyV2 holds a ToyV1, so it adds two.
  static inline int Live = 0;
  static inline std::string Key;  // the key bytes the last Init received
  static inline std::int32_t Bits = 0;
  static inline int Wipes = 0;
};

// First generation: the largest key size lives in the object (448 bits).
class ToyV1 final : public QVcrypt::TQV_blockcipherT<ToyV1, 8> {
  using Base = QVcrypt::TQV_blockcipherT<ToyV1, 8>;
  // Lets the base call the private key and block hooks.
  friend Base;

 public:
  ToyV1() : Base("Toy", 99, 64, 448) {
    Wipe();
    ++Seen::Live;
  }
  ~ToyV1() override {
    Destroy();
    --Seen::Live;
  }

 private:
  // Records the bytes and bit count the pass supplies, then folds the key into 8 bytes. With 256
  // bits, K[j] = Key[j] xor Key[j+8].
  void InitKey(const std::uint8_t* Key, std::int32_t Size) {
    Seen::Key.assign(reinterpret_cast<const char*>(Key), static_cast<std::size_t>(Size / 8));
    Seen::Bits = Size;
    for (int j = 0; j < 8; ++j) K[j] = Key[j] ^ Key[(j + 8) % (Size / 8)];
  }
  void WipeKey() noexcept {
    // Counts each wipe, so the tests can see the cipher was released.
    QVsecure::Fill(K, 0xFF, sizeof K);
    ++Seen::Wipes;
  }
  // Copies first so in-place calls work. Byte j takes input byte j+3 (wrapping), xors K[j] and
  // adds 17*j.
  void EncryptBlock(const void* In, void* Out) const noexcept {
    std::uint8_t t[8];
    std::memcpy(t, In, 8);
    auto o = static_cast<std::uint8_t*>(Out);
    for (int j = 0; j < 8; ++j) o[j] = static_cast<std::uint8_t>((t[(j + 3) % 8] ^ K[j]) + 17 * j);
  }
  // Reverse of EncryptBlock: subtract 17*j, xor K[j], and store at j+3.
  void DecryptBlock(const void* In, void* Out) const noexcept {
    std::uint8_t t[8];
    std::memcpy(t, In, 8);
    auto o = static_cast<std::uint8_t*>(Out);
    for (int j = 0; j < 8; ++j) o[(j + 3) % 8] = static_cast<std::uint8_t>((t[j] - 17 * j) ^ K[j]);
  }
  std::uint8_t K[8];
};

// Second generation: the largest key size is a class-level answer (64 bits).
class ToyV2 {
 public:
  ToyV2() { ++Seen::Live; }
  ~ToyV2() { --Seen::Live; }
  // 64 bits is under the 256-bit cap, so the pass uses it unchanged.
  static std::int32_t GetMaxKeySize() { return 64; }
  // Forwards to the held ToyV1, so the key it receives is recorded in Seen.
  void Init(const void* Key, std::int32_t Size, const void* IV) { v1.Init(Key, Size, IV); }
  void EncryptCBC(const void* In, void* Out, std::int32_t n) { v1.EncryptCBC(In, Out, n); }
  void DecryptCBC(const void* In, void* Out, std::int32_t n) { v1.DecryptCBC(In, Out, n); }
  void Wipe() { v1.Wipe(); }

 private:
  ToyV1 v1;
};

std::string ExpectedKeyBuffer(const std::string& password) {
  std::uint8_t d[20];
  // Only the first 255 bytes count; a shorter password is used whole.
  const std::string p = password.substr(0, 255);
  SHA1(reinterpret_cast<const unsigned char*>(p.data()), p.size(), d);
  // 20 digest bytes plus 12 0xFF bytes make a 32-byte, 256-bit buffer.
  return std::string(reinterpret_cast<char*>(d), 20) + std::string(12, '\xFF');
}

template <class C>
std::string RunPass(std::string data, bool encrypt, const std::string& password,
                    std::vector<std::size_t>* offsets = nullptr) {
  // data is a copy, so the caller's string is untouched. The callback records each slice's offset.
  velcipherpass::Run<C>(reinterpret_cast<std::uint8_t*>(data.data()), data.size(), encrypt,
                        password, [&](std::size_t i) {
                          if (offsets) offsets->push_back(i);
                        });
  return data;
}

TEST(CipherPass, KeyBufferIsTheDigestThenFFBytes) {
  std::uint8_t kb[32];
  // Empty, spaced (the spaces count), exactly 255 bytes, and over 255 bytes.
  for (std::string pw : {std::string(), std::string("secret"), std::string(" padded "),
                         std::string(255, 'q'), std::string(300, 'q')}) {
    velcipherpass::MakeKeyBuffer(pw, kb);
    EXPECT_EQ(ToHex(kb, 32), ToHex(ExpectedKeyBuffer(pw).data(), 32)) << pw.size();
  }
}

TEST(CipherPass, KeySizeIsTheLargestUpTo256Bits) {
  RunPass<ToyV1>("abc", true, "pw");
  // 448 is capped to 256, so the whole 32-byte buffer is the key.
  EXPECT_EQ(Seen::Bits, 256);
  EXPECT_EQ(Seen::Key, ExpectedKeyBuffer("pw"));
  RunPass<ToyV2>("abc", true, "pw");
  EXPECT_EQ(Seen::Bits, 64);
  // 64 bits take the first 8 bytes of the buffer.
  EXPECT_EQ(Seen::Key, ExpectedKeyBuffer("pw").substr(0, 8));
  // The cipher's largest size, then the size the pass keys it with.
  const std::pair<int, int> cases[] = {{8, 8},     {64, 64},   {128, 128},  {255, 255}, {256, 256},
                                       {257, 256}, {448, 256}, {1024, 256}, {2048, 256}};
  // The table shows the rule: the smaller of the largest size and 256.
  for (const auto& [largest, used] : cases)
    EXPECT_EQ(velcipherpass::KeyBitsFor(largest), used) << largest;
}

TEST(CipherPass, SlicesChainLikeOneCallAndInvert) {
  // Lengths around the 8192-byte slice size, plus empty and short texts.
  for (std::size_t L : {0, 1, 5, 8, 8191, 8192, 8193, 8200, 3 * 8192 + 21}) {
    const std::string plain = testsupport::RandomText(L, static_cast<unsigned>(L));
    std::vector<std::size_t> offsets;
    const std::string enc = RunPass<ToyV1>(plain, true, "pw", &offsets);

    std::string whole = plain;
    ToyV1 one;
    std::uint8_t kb[32];
    velcipherpass::MakeKeyBuffer("pw", kb);
    // With the same buffer at 256 bits and the default IV, one CBC call must equal the sliced
    // pass. 8192 is a multiple of the 8-byte block, so each slice continues the chain.
    one.Init(kb, 256, nullptr);
    one.EncryptCBC(whole.data(), whole.data(), static_cast<std::int32_t>(whole.size()));
    EXPECT_EQ(enc, whole) << L;
    EXPECT_EQ(RunPass<ToyV1>(enc, false, "pw"), plain) << L;
    // One callback per started slice, ceil(L / 8192), and none for empty data. For example, 8193
    // gives offsets 0 and 8192.
    EXPECT_EQ(offsets.size(), (L + 8191) / 8192) << L;
    for (std::size_t k = 0; k < offsets.size(); ++k) EXPECT_EQ(offsets[k], k * 8192);
  }
}

TEST(CipherPass, PasswordCountsUpTo255Bytes) {
  const std::string a = std::string(255, 'k') + "first tail", b = std::string(255, 'k') + "other";
  // Bytes past 255 are ignored, so different tails give the same output.
  EXPECT_EQ(RunPass<ToyV1>("document", true, a), RunPass<ToyV1>("document", true, b));
  EXPECT_NE(RunPass<ToyV1>("document", true, a), RunPass<ToyV1>("document", true, "k"));
}

TEST(CipherPass, ReleasesItsCipherAlsoWhenAPassFails) {
  Seen::Wipes = 0;
  RunPass<ToyV1>("some text", true, "pw");
  RunPass<ToyV2>("some text", false, "pw");
  EXPECT_EQ(Seen::Live, 0);
  // At least one wipe per pass.
  EXPECT_GE(Seen::Wipes, 2);
  std::string data(20000, 'x');
  EXPECT_THROW(velcipherpass::Run<ToyV1>(reinterpret_cast<std::uint8_t*>(data.data()), data.size(),
                                         true, "pw",
                                         [](std::size_t i) {
                                           // Throws at the second slice, offset 8192 of 20000
                                           // bytes; the cipher must still be destroyed.
                                           if (i > 0) throw std::runtime_error("stop");
                                         }),
               std::runtime_error);
  EXPECT_EQ(Seen::Live, 0);
}

}  // namespace

// The key size each cipher of the chain takes from the key buffer.
#include "crypto/Blowfish.h"
#include "crypto/Cast128.h"
#include "crypto/Cast256.h"
#include "crypto/Gost.h"
#include "crypto/IDEA.h"
#include "crypto/Misty1.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "crypto/RC2.h"
#include "crypto/RC5.h"
#include "crypto/RC6.h"
#include "crypto/Rijndael.h"
#include "crypto/Twofish.h"

namespace {

template <class C>
std::int32_t KeyBitsOf() {
  C c;
  return velcipherpass::KeyBitsFor(velcipherpass::MaxKeySizeOf(c));
}

TEST(CipherPass, KeyBitsOfEveryCipherInTheChain) {
  EXPECT_EQ(KeyBitsOf<QVcrypt2::TQV_des>(), 64);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_blowfish>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_idea>(), 128);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_misty1>(), 128);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_rijndael>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_twofish>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_cast128>(), 128);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_cast256>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_rc2>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_rc5>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_rc6>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt::TQV_gost>(), 256);
  EXPECT_EQ(KeyBitsOf<QVcrypt2::TQV_tea>(), 128);
}

}  // namespace
