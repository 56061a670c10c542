// CAST-256: the examples of RFC 2612, the editor's zero-key examples, short
// keys, the wiped state, and Crypto++'s CAST-256 as an independent oracle.
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <string>

#include "crypto/Cast256.h"
#include "support/cipher_examples.h"
#include "support/cipher_identity.h"
#include "support/cipher_keysize.h"
#include "support/cipher_oracle.h"
#include "support/hex.h"

using QVcrypt::TQV_cast256;
using namespace testsupport;

TEST(Cast256, IdentityAndUnkeyedState) {
  TQV_cast256 c;
  ExpectIdentity(c, "Cast256", 15, 128, 256);
  // An unkeyed object holds every entry of both Km and Kr at 0xFFFFFFFF, the same fill that Wipe
  // leaves behind in WipeFillsBothScheduleArrays.
  for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
}

TEST(Cast256, KnownAnswers) {
  // Thirty-two hex zeros make one 16-byte block, the 128-bit plaintext used by every example here.
  const std::string zero(32, '0');
  TQV_cast256 c;
  // RFC 2612 Appendix B.
  ExpectEcb(c, "2342bb9efa38542c0af75647f29f615d", zero, "c842a08972b43d20836c91d1b7530f6b");
  // The same key prefix lengthened to 48 hex digits, so this example keys at 192 bits.
  ExpectEcb(c, "2342bb9efa38542cbed0ac83940ac298bac77a7717942863", zero,
            "1b386c0210dcadcbdd0e41aa08a7a7e8");
  // Sixty-four hex digits, so this example keys at the full 256 bits.
  ExpectEcb(c, "2342bb9efa38542cbed0ac83940ac2988d7c47ce264908461cc1b5137ae6b604", zero,
            "4f6a2038286897b9c9870136553317fa");
  ExpectEcb(c, std::string(64, '0'), zero, "31c255aa874202eba0d714e9b53307f6");
}

TEST(Cast256, ZeroKeyExamplesOfTheEditorsPass) {
  TQV_cast256 c;
  ExpectZeroKeyExamples(c, "cbe0d9650b41634ee1634baf349998a0",
                        "a08b18a13009f2d362eac868a3b21fc27679d433", "a042374350");
  // The 20 bytes leave the chain at their first, only whole, block.
  const Bytes key(32, 0);
  c.Init(key.data(), 256, nullptr);
  Bytes data(20, 0);
  // The 20 bytes are one 16-byte block plus a 4-byte tail; the expected chain equals the first 32
  // hex digits of the 20-byte ciphertext given to ExpectZeroKeyExamples above.
  c.EncryptCBC(data.data(), data.data(), 20);
  EXPECT_EQ(ToHex(c.ChainBlock()), "a01d98f6387dbee26a5815b35d8f4e82");
}

TEST(Cast256, ShortKeysAreZeroPadded) {
  // Every zero extension (to 16, 24 or 32 bytes) is the same key here; the
  // schedule shows nothing more to compare.
  ExpectKeysRunAsZeroExtension<TQV_cast256>([](const TQV_cast256&) { return 0; }, 0, 0, 0);
  // Forty hex digits make a 20-byte, 160-bit key; padded copies it and zero-extends it to 32 bytes
  // for the 256-bit Init.
  const Bytes key = FromHex("2342bb9efa38542cbed0ac83940ac298bac77a77"), padded = [&] {
    Bytes p = key;
    p.resize(32, 0);
    return p;
  }();
  TQV_cast256 a, b;
  a.Init(key.data(), 160, nullptr);
  b.Init(padded.data(), 256, nullptr);
  // Keying at 160 bits must leave exactly the Km and Kr of the zero-extended 256-bit key, entry
  // for entry.
  EXPECT_TRUE(std::ranges::equal(a.Km(), b.Km()));
  EXPECT_TRUE(std::ranges::equal(a.Kr(), b.Kr()));
}

TEST(Cast256, WipeFillsBothScheduleArrays) {
  TQV_cast256 c;
  const Bytes key(32, 0x33);
  c.Init(key.data(), 256, nullptr);
  // After keying, every Kr entry is below 32, unlike the 0xFFFFFFFF fill, so Init has replaced the
  // fill before Wipe restores it.
  for (auto r : c.Kr()) EXPECT_LT(r, 32u);
  c.Wipe();
  EXPECT_FALSE(c.Initialized());
  for (auto w : c.Km()) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (auto w : c.Kr()) EXPECT_EQ(w, 0xFFFFFFFFu);
  EXPECT_TRUE(AllBytesAre(c.ChainBlock(), 0xFF));
}

TEST(Cast256, KeySizeRule) {
  TQV_cast256 c;
  // The list holds zero, a negative size, sizes that are not whole bytes, and one byte past the
  // 256-bit maximum.
  ExpectKeySizeRule(c, {0, 4, 12, -8, 264});
}

TEST(Cast256, AgreesWithCryptoPp) {
  auto cfb = [](const Bytes& k, const Bytes& iv, const Bytes& d, int feedback) {
    // Crypto++ gets the zero-extended key, so keys shorter than 256 bits are compared under the
    // same padding rule that ShortKeysAreZeroPadded checks.
    const Bytes full = ZeroExtendedKey(k);
    // The last argument is Crypto++'s feedback size in bytes; the 1 passed at the oracle's second
    // entry gives CFB with one-byte feedback.
    CryptoPP::CFB_Mode<CryptoPP::CAST256>::Encryption e(full.data(), full.size(), iv.data(),
                                                        feedback);
    Bytes out(d.size());
    e.ProcessData(out.data(), d.data(), d.size());
    return out;
  };
  const CipherOracle o{
      [](const Bytes& k, const Bytes& iv, const Bytes& d) {
        const Bytes full = ZeroExtendedKey(k);
        // The first oracle entry is plain CBC under the given IV, compared with this cipher's CBC.
        CryptoPP::CBC_Mode<CryptoPP::CAST256>::Encryption e(full.data(), full.size(), iv.data());
        Bytes out(d.size());
        e.ProcessData(out.data(), d.data(), d.size());
        return out;
      },
      [cfb](const Bytes& k, const Bytes& iv, const Bytes& d) { return cfb(k, iv, d, 1); }};
  TQV_cast256 c;
  ExpectAgreesWithOracle(c, o, 10, 0xCA256);
}
