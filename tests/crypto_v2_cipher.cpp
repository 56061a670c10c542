// The second-generation cipher base: class-level answers, the key-size rule,
// string and stream operations, keying from text, and the hash base.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "crypto/Base64Codec.h"
#include "crypto/QVcrypt2.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "support/hex.h"

using namespace QVcrypt2;
using testsupport::Bytes;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Deterministic bytes: the same n and seed always give the same buffer, so failures reproduce.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A stream cipher straight on TQV_cipher: adds a running counter.
class CountingCipher final : public TQV_cipher {
 public:
  // An 8-bit maximum, so the Init below with 8 bits and no key buffer stays within range.
  static constexpr std::int32_t GetMaxKeySize() noexcept { return 8; }
  std::int32_t MaxKeySize() const noexcept override { return GetMaxKeySize(); }
  // Adds a byte counter that starts at 1 and runs on across calls, so equal inputs encipher
  // differently each time. Three zero bytes, for example, become 01 02 03.
  void Encrypt(const void* InData, void* OutData, std::uint32_t Size) override {
    auto in = static_cast<const std::uint8_t*>(InData);
    auto out = static_cast<std::uint8_t*>(OutData);
    for (std::uint32_t i = 0; i < Size; ++i) out[i] = static_cast<std::uint8_t>(in[i] + FCount++);
  }

 private:
  std::uint8_t FCount = 1;
};

// A memory stream that hands out at most Limit bytes per Read, and records
// what it was asked for.
class Trickle final : public TQV_stream {
 public:
  // Limit caps what each Read hands out, to simulate pipes and other short deliveries.
  Trickle(Bytes Data, std::uint32_t Limit) : FData(std::move(Data)), FLimit(Limit) {}
  // Records the requested Count, then copies the smallest of the request, the per-call limit and
  // the bytes left. It returns 0 once the data is used up.
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    Requests.push_back(Count);
    const auto n = std::min<std::size_t>({Count, FLimit, FData.size() - FPos});
    std::memcpy(Buffer, FData.data() + FPos, n);
    FPos += n;
    return static_cast<std::uint32_t>(n);
  }
  std::uint32_t Write(const void* Buffer, std::uint32_t Count) override {
    // All or nothing: a write that would go past Capacity stores nothing and reports 0 bytes.
    if (Written.size() + Count > Capacity) return 0;
    auto p = static_cast<const std::uint8_t*>(Buffer);
    Written.insert(Written.end(), p, p + Count);
    return Count;
  }

  std::vector<std::uint32_t> Requests;
  Bytes Written;
  // Unlimited by default; a test lowers it to make writes fail partway through.
  std::size_t Capacity = SIZE_MAX;

 private:
  Bytes FData;
  std::uint32_t FLimit;
  std::size_t FPos = 0;
};

// A hash whose digest is its input bytes folded into HashBits/8 bytes.
template <std::int32_t HashBits>
class FoldHash final : public TQV_hash {
 public:
  static constexpr std::int32_t GetHashSize() noexcept { return HashBits; }
  void Init() override {
    std::memset(FState, 0, sizeof FState);
    FPos = 0;
  }
  // Each byte is offset by the low 8 bits of its running position and XORed into slot FPos mod
  // digest size. The order of the input therefore matters, and inputs longer than the digest wrap
  // around.
  void UpdateBuffer(const void* Buffer, std::uint32_t Size) override {
    for (std::uint32_t i = 0; i < Size; ++i, ++FPos)
      FState[FPos % sizeof FState] ^=
          static_cast<const std::uint8_t*>(Buffer)[i] + static_cast<std::uint8_t>(FPos);
  }
  // Copies the whole state as the digest without resetting it; Init starts a new message.
  void Final(void* Digest) override { std::memcpy(Digest, FState, sizeof FState); }

 private:
  // Digest length in bytes, for example 20 when HashBits is 160.
  std::uint8_t FState[HashBits / 8] = {};
  std::size_t FPos = 0;
};

// Digest of text through the hash base's UpdateText, the same path InitFromText is compared
// against.
template <std::int32_t HashBits>
Bytes Digest(std::string_view text) {
  FoldHash<HashBits> h;
  h.Init();
  h.UpdateText(text);
  Bytes d(HashBits / 8);
  h.Final(d.data());
  return d;
}

// DES CBC in one call with the default IV, the expected output for the piecewise stream tests.
Bytes EncryptCbcOnce(const Bytes& key, const Bytes& plain) {
  TQV_des des;
  des.Init(key.data(), 64, nullptr);
  Bytes out(plain.size());
  des.EncryptCBC(plain.data(), out.data(), static_cast<std::uint32_t>(plain.size()));
  return out;
}

const Bytes kKey = FromHex("133457799bbcdff1");

}  // namespace

TEST(Cipher, ClassLevelAnswersOfTheBases) {
  EXPECT_EQ(TQV_cipher::GetId(), -1);
  EXPECT_EQ(TQV_cipher::GetAlgorithm(), "");
  EXPECT_EQ(TQV_cipher::GetMaxKeySize(), -1);
  EXPECT_FALSE(TQV_cipher::KnownAnswerTest());
  EXPECT_EQ(TQV_blockcipher::GetBlockSize(), -1);
  EXPECT_FALSE(TQV_blockcipher::KnownAnswerTest());
  // Block sizes are in bits: 64 and 128.
  EXPECT_EQ(TQV_blockcipher64::GetBlockSize(), 64);
  EXPECT_EQ(TQV_blockcipher128::GetBlockSize(), 128);
  EXPECT_EQ(TQV_blockcipher128::GetMaxKeySize(), -1);

  TQV_blockcipher base;
  EXPECT_FALSE(base.SelfTest());
  EXPECT_EQ(base.BlockSize(), -1);

  // A class taken as a value answers for that class and makes its objects.
  constexpr auto des = TQV_blockcipherclass::Of<TQV_des>();
  EXPECT_EQ(des.GetAlgorithm(), "DES");
  EXPECT_EQ(des.GetBlockSize(), 64);
  const auto obj = des.Create();
  EXPECT_EQ(obj->Id(), 23);
  EXPECT_FALSE(obj->Initialized());
  EXPECT_EQ(obj->CipherMode(), cmCBC);
  EXPECT_TRUE(TQV_cipherclass::Of<TQV_tea>().KnownAnswerTest());
}

TEST(Cipher, RefusedKeySizeLeavesTheObjectWiped) {
  TQV_des des;
  des.Init(kKey.data(), 64, nullptr);
  // 68 bits is above DES's 64-bit maximum. The refusal also drops the key set just before, so the
  // object is uninitialized and encryption then raises.
  EXPECT_THROW(des.Init(kKey.data(), 68, nullptr), EQV_cipher);
  EXPECT_FALSE(des.Initialized());
  std::uint8_t buf[8] = {};
  try {
    des.EncryptCBC(buf, buf, 8);
    ADD_FAILURE();
  } catch (const EQV_blockcipher& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized");
  }
  // The bare base has no largest size: -1 reads as the largest unsigned one.
  TQV_cipher bare;
  // 0xFFFFFFFC is accepted while 6 is refused, so a size rule other than the maximum still applies
  // to the bare base.
  EXPECT_NO_THROW(bare.Init(nullptr, 0xFFFFFFFCu, nullptr));
  EXPECT_THROW(bare.Init(nullptr, 6, nullptr), EQV_cipher);
}

TEST(Cipher, XorBlock) {
  // Byte by byte: 00^0f = 0f, ff^0f = f0, 0f^0f = 00.
  Bytes a = FromHex("00ff0f"), b = FromHex("0f0f0f");
  XorBlock(a.data(), b.data(), 3);
  EXPECT_EQ(ToHex(a), "0ff000");
}

TEST(CipherStrings, BlockCiphersUseCfb8WhateverTheMode) {
  const std::string text = "attack at dawn, bring 3 ladders";
  TQV_des des, oracle;
  oracle.Init(kKey.data(), 64, nullptr);
  Bytes cfb(text.size());
  oracle.EncryptCFB8(text.data(), cfb.data(), static_cast<std::uint32_t>(text.size()));
  const std::string expected = Base64EncodeText(AsString(cfb));
  // Modes 0, 2 and 4, and even a value like 9, must all give the same Base64 text as a direct CFB8
  // call, because string operations ignore the chaining mode.
  for (int mode : {0, 2, 4, 9}) {
    des.Init(kKey.data(), 64, nullptr);
    des.SetCipherMode(static_cast<TQV_ciphermode>(mode));
    EXPECT_EQ(des.EncryptString(text), expected) << mode;
    // Reset rewinds the chain to the IV, so decryption starts from the state encryption started
    // from.
    des.Reset();
    EXPECT_EQ(des.DecryptString(expected), text) << mode;
  }
  // Once keyed, an empty text gives an empty result. An unkeyed object still raises even for empty
  // input, so the key check comes before any empty-text shortcut.
  EXPECT_EQ(des.EncryptString(""), "");
  TQV_des fresh;
  EXPECT_THROW(fresh.EncryptString(""), EQV_blockcipher);
  EXPECT_THROW(fresh.DecryptString("AAAA"), EQV_blockcipher);
}

TEST(CipherStrings, StringsContinueTheChainUntilReset) {
  TQV_tea tea;
  const Bytes key(16, 9);
  tea.Init(key.data(), 128, nullptr);
  const std::string first = tea.EncryptString("same");
  // The chain carries over between string calls, so a second identical call gives different text
  // until Reset rewinds it.
  EXPECT_NE(tea.EncryptString("same"), first);
  tea.Reset();
  EXPECT_EQ(tea.EncryptString("same"), first);
}

TEST(CipherStrings, PlainCipherUsesItsEncrypt) {
  CountingCipher c;
  c.Init(nullptr, 8, nullptr);
  EXPECT_EQ(c.EncryptString(""), "");
  // Three zero bytes plus the counter values 1, 2 and 3 give bytes 01 02 03 before Base64
  // encoding.
  EXPECT_EQ(c.EncryptString(std::string(3, '\0')), Base64EncodeText("\x01\x02\x03"));
  // TQV_cipher's own Decrypt does nothing: the text comes back only decoded.
  EXPECT_EQ(c.DecryptString("YWJj"), "abc");
}

TEST(CipherStreams, WholeStreamReadsInPiecesAndMatchesOneCall) {
  const Bytes plain = Random(20000, 1);
  Trickle in(plain, UINT32_MAX), out({}, 0);
  TQV_des des;
  des.Init(kKey.data(), 64, nullptr);
  // Reads come in pieces of at most 8192 bytes (20000 = 8192 + 8192 + 3616). The output still
  // equals one whole CBC call, so the chain continues across pieces.
  EXPECT_EQ(des.EncryptStream(in, out, 20000), 20000u);
  EXPECT_EQ(in.Requests, (std::vector<std::uint32_t>{8192, 8192, 3616}));
  EXPECT_EQ(out.Written, EncryptCbcOnce(kKey, plain));
}

TEST(CipherStreams, ShortDeliveriesDoNotBreakTheChain) {
  // A pipe-like stream that gives 999 bytes at a time: every piece must still
  // be filled, or CBC would apply its tail rule in the middle of the data.
  const Bytes plain = Random(20000, 2);
  const Bytes expected = EncryptCbcOnce(kKey, plain);
  // At 999, 8 and 1 byte per Read, the stream must keep reading until each 8192-byte piece is
  // full.
  for (std::uint32_t limit : {999u, 8u, 1u}) {
    Trickle in(plain, limit), out({}, 0);
    TQV_des des;
    des.Init(kKey.data(), 64, nullptr);
    EXPECT_EQ(des.EncryptStream(in, out, 20000), 20000u) << limit;
    EXPECT_EQ(out.Written, expected) << limit;

    // The ciphertext is read back with the same per-read limit after Reset rewinds the chain.
    Trickle back(out.Written, limit), restored({}, 0);
    des.Reset();
    EXPECT_EQ(des.DecryptStream(back, restored, 20000), 20000u) << limit;
    EXPECT_EQ(restored.Written, plain) << limit;
  }
}

TEST(CipherStreams, StopsAtTheEndOfAShorterStream) {
  const Bytes plain = Random(10000, 3);
  Trickle in(plain, 700), out({}, 0);
  TQV_des des;
  des.Init(kKey.data(), 64, nullptr);
  // Only 10000 bytes exist, so the count returned is what was read, not the 20000 asked for.
  EXPECT_EQ(des.EncryptStream(in, out, 20000), 10000u);
  EXPECT_EQ(out.Written, EncryptCbcOnce(kKey, plain));
  // Reading stops at the end: the last request is the one that found nothing.
  EXPECT_EQ(in.Requests.back(), 8192u - (10000u - 8192u));
}

TEST(CipherStreams, FailedWriteRaises) {
  const Bytes plain = Random(20000, 4);
  Trickle in(plain, UINT32_MAX), out({}, 0);
  // After the first 8192-byte piece, the second would bring the total to 16384, past 10000. Write
  // then returns 0, which EncryptStream must turn into ios_base::failure.
  out.Capacity = 10000;
  TQV_des des;
  des.Init(kKey.data(), 64, nullptr);
  EXPECT_THROW(des.EncryptStream(in, out, 20000), std::ios_base::failure);

  std::istringstream src(AsString(plain));
  std::ostringstream dst;
  // badbit on the output stream makes writing through the standard-stream path fail the same way.
  dst.setstate(std::ios::badbit);
  EXPECT_THROW(des.EncryptStream(src, dst, 20000), std::ios_base::failure);
}

TEST(CipherStreams, StandardStreamsRoundTrip) {
  const Bytes plain = Random(17000, 5);
  TQV_tea tea;
  const Bytes key(16, 3);
  tea.Init(key.data(), 128, nullptr);
  // cmCFBblock round trip through standard streams; the middle stringstream is written, then read
  // back through TQV_stdstream.
  tea.SetCipherMode(cmCFBblock);
  std::istringstream src(AsString(plain));
  std::stringstream mid;
  EXPECT_EQ(tea.EncryptStream(src, mid, 17000), 17000u);
  tea.Reset();
  TQV_stdstream both(mid);
  std::ostringstream dst;
  TQV_stdstream out(dst);
  // 100000 is more than the stream holds, so the result is the 17000 bytes actually read.
  EXPECT_EQ(tea.DecryptStream(both, out, 100000), 17000u);
  EXPECT_EQ(dst.str(), AsString(plain));
}

TEST(CipherInitFromText, KeysWithTheDigestCutToTheKeySize) {
  TQV_des des;
  // InitFromText hashes the text and keys with the digest cut to the key size, so the first 64
  // bits of the 160-bit digest key DES. Comparing the default IVs, the encrypted zero block,
  // compares the resulting keys.
  des.InitFromText("correct horse", TQV_hashclass::Of<FoldHash<160>>());
  const Bytes d = Digest<160>("correct horse");
  TQV_des direct;
  direct.Init(d.data(), 64, nullptr);
  EXPECT_EQ(ToHex(des.IV()), ToHex(direct.IV()));

  // A digest shorter than the largest key keys with the whole digest.
  TQV_3des tdes, tdirect;
  // A 128-bit digest is below 3DES's 192-bit maximum, so the key is all 128 digest bits.
  tdes.InitFromText("x", TQV_hashclass::Of<FoldHash<128>>());
  tdirect.Init(Digest<128>("x").data(), 128, nullptr);
  EXPECT_EQ(ToHex(tdes.IV()), ToHex(tdirect.IV()));
}

TEST(CipherInitFromText, ARefusedKeySizeIsReportedAsSuch) {
  // The hash base has a digest size of -1, so the derived key size is refused.
  TQV_des des;
  des.Init(kKey.data(), 64, nullptr);
  try {
    des.InitFromText("secret", TQV_hashclass::Of<TQV_hash>());
    ADD_FAILURE();
  } catch (const EQV_cipher& e) {
    EXPECT_STREQ(e.what(), "Invalid key size");
  }
  EXPECT_FALSE(des.Initialized());
}

TEST(CipherInitFromText, AFailureToMakeTheDigestIsReportedAsTheCipherError) {
  // No memory for the hash object, and a hash that fails while hashing.
  constexpr TQV_hashclass noMemory = {
      &FoldHash<160>::GetId, &FoldHash<160>::GetAlgorithm, &FoldHash<160>::GetHashSize,
      &FoldHash<160>::KnownAnswerTest,
      []() -> std::unique_ptr<TQV_hash> { throw std::bad_alloc(); }};
  struct Failing final : TQV_hash {
    static constexpr std::int32_t GetHashSize() noexcept { return 160; }
    void UpdateBuffer(const void*, std::uint32_t) override { throw std::runtime_error("hash"); }
  };
  for (const TQV_hashclass& hash : {noMemory, TQV_hashclass::Of<Failing>()}) {
    TQV_des des;
    des.Init(kKey.data(), 64, nullptr);
    try {
      des.InitFromText("secret", hash);
      ADD_FAILURE();
    } catch (const EQV_cipher& e) {
      EXPECT_STREQ(e.what(), "Unable to allocate sufficient memory for hash digest");
    } catch (...) {
      ADD_FAILURE() << "not reported as EQV_cipher";
    }
    EXPECT_FALSE(des.Initialized());
  }
}

TEST(Hash, BaseAnswersAndFeeding) {
  TQV_hash h;
  EXPECT_EQ(h.HashSize(), -1);
  EXPECT_EQ(h.Id(), -1);
  EXPECT_EQ(h.Algorithm(), "");
  EXPECT_FALSE(h.SelfTest());
  EXPECT_FALSE(h.Initialized());

  // Records the size of each UpdateBuffer call, to show how UpdateText and UpdateStream feed the
  // hash.
  struct Recorder final : TQV_hash {
    std::vector<std::uint32_t> sizes;
    void UpdateBuffer(const void*, std::uint32_t Size) override { sizes.push_back(Size); }
  } r;
  // An empty text still calls UpdateBuffer once, with size 0.
  r.UpdateText("");
  EXPECT_EQ(r.sizes, (std::vector<std::uint32_t>{0}));
  r.sizes.clear();
  Trickle in(Random(20000, 6), 3000);
  // UpdateStream fills 8192-byte pieces from 3000-byte reads, giving 8192, 8192 and the remaining
  // 3616.
  r.UpdateStream(in, 20000);
  EXPECT_EQ(r.sizes, (std::vector<std::uint32_t>{8192, 8192, 3616}));
}
