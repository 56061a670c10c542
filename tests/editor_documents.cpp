// Document files byte for byte: each cipher pass against a file computed
// with OpenSSL from the same password, and round trips of every pass
// alone and of the whole chain.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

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
#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "support/document_oracle.h"
#include "support/hex.h"
#include "support/passchain.h"

using testsupport::OracleFile;
using testsupport::ReadAll;
using testsupport::RecorderHost;
using testsupport::ScratchDir;
using velkeys::TKeyKind;
namespace g = velglobals;

namespace {

class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    g::ResetGlobals();
    // The fixed seed 5 gives the same shuffled permutations of 0..256 for CHR and 0..263 for BIT
    // in every run, so the files can be reproduced.
    std::mt19937 rng(5);
    for (auto [kind, n] : {std::pair{TKeyKind::CHR, 257}, std::pair{TKeyKind::BIT, 264}}) {
      std::vector<std::uint16_t> key(static_cast<std::size_t>(n));
      std::iota(key.begin(), key.end(), 0);
      std::shuffle(key.begin(), key.end(), rng);
      velkeys::SetKey(kind, key.data(), key.size());
    }
    host.Pwd = "correct horse battery staple";
  }
  void TearDown() override { g::ResetGlobals(); }

  // SaveBytes and LoadBytes both use dir/doc, so a load reads back the last save. EXPECT rather
  // than ASSERT lets the byte comparison still be reported when a save fails.
  std::string SaveBytes(const std::string& text) {
    TVelCryptJob job(host);
    EXPECT_TRUE(job.SaveFile(dir / "doc", text));
    return ReadAll(dir / "doc");
  }
  std::string LoadBytes() {
    TVelCryptJob job(host);
    std::string text;
    EXPECT_TRUE(job.LoadFile(dir / "doc", text));
    return text;
  }

  RecorderHost host;
  ScratchDir dir;
};

// Lengths around blocks and slices: short documents, the slice borders, and
// three blocks past a few slices.
std::vector<std::size_t> Lengths() {
  // For base 8192 and d 1, this adds 8191 and 8193. d is never 0, so 3*8192 itself is pushed on
  // its own.
  std::vector<std::size_t> v;
  for (std::size_t L = 0; L <= 40; ++L) v.push_back(L);
  for (std::size_t base : {8192, 16384, 3 * 8192})
    for (std::size_t d : {1, 7, 8, 9, 15, 16, 17}) v.push_back(base - d), v.push_back(base + d);
  v.push_back(3 * 8192 + 48);
  v.push_back(3 * 8192);
  return v;
}

TEST_F(Documents, CipherPassesMatchOpenSSL) {
  for (int step : testsupport::OracleCipherSteps) {
    host.Only({step});
    for (std::size_t L : {0, 1, 5, 8, 15, 16, 17, 100, 8192, 8193, 20000}) {
      // The seed depends on both length and step, so each pair gets its own text.
      const std::string plain = testsupport::RandomText(L, static_cast<unsigned>(L * 31 + step));
      ASSERT_EQ(SaveBytes(plain), OracleFile(step, host.Pwd, plain)) << PassName(step) << " " << L;
      ASSERT_EQ(LoadBytes(), plain) << PassName(step) << " " << L;
    }
  }
}

TEST_F(Documents, OnlyTheFirst255BytesOfThePasswordCount) {
  host.Only({psDES, psGOST});
  const std::string text = "Some text that goes through a cipher.";
  // 255 'p' followed by 45 'x' must save exactly like 255 'p' alone. One p fewer changes the file,
  // and a leading blank is not trimmed.
  host.Pwd = std::string(255, 'p') + std::string(45, 'x');
  const std::string longFile = SaveBytes(text);
  host.Pwd = std::string(255, 'p');
  EXPECT_EQ(SaveBytes(text), longFile);
  host.Pwd = std::string(254, 'p');
  EXPECT_NE(SaveBytes(text), longFile);
  host.Pwd = " " + std::string(254, 'p');
  EXPECT_NE(SaveBytes(text), longFile) << "blanks are part of the password";
}

TEST_F(Documents, EveryPassAloneAndTheWholeChainRestoreTheText) {
  std::vector<int> steps(PassCount);
  std::iota(steps.begin(), steps.end(), 1);
  std::vector<std::vector<int>> sets;
  for (int s : steps) sets.push_back({s});
  sets.push_back(steps);
  for (const auto& set : sets) {
    host.Checked.fill(false);
    // Checked is indexed by step number. It is cleared first so that only this set is ticked.
    for (int s : set) host.Checked[static_cast<std::size_t>(s)] = true;
    for (std::size_t L : Lengths()) {
      const std::string plain = testsupport::RandomText(L, static_cast<unsigned>(L));
      const std::string file = SaveBytes(plain);
      // The file is exactly as long as the text, with no header and no padding.
      ASSERT_EQ(file.size(), L);
      // Only from 16 bytes on must the file differ from the text.
      if (L >= 16) {
        ASSERT_NE(file, plain) << "set of " << set.size() << " from " << set[0];
      }
      ASSERT_EQ(LoadBytes(), plain) << "set of " << set.size() << " from " << set[0] << " L=" << L;
    }
  }
}

TEST_F(Documents, AWrongPasswordGivesOtherBytesSilently) {
  host.Only({psTEA});
  const std::string plain = "The memo text";
  SaveBytes(plain);
  host.Pwd = "wrong";
  const std::string back = LoadBytes();
  EXPECT_EQ(back.size(), plain.size());
  // There is no check value: a wrong password gives other bytes of the same length and no message.
  EXPECT_NE(back, plain);
  EXPECT_TRUE(host.Messages.empty());
}

// The document keyed and enciphered in one CBC run by the class named, with
// the key size given in bits.
template <class C>
std::string OneRun(std::uint32_t bits, const std::string& password, std::string data) {
  // The 32-byte key buffer comes from the password through OracleKeyBuffer. The data is taken by
  // value and enciphered in place, so the caller's text is unchanged.
  std::uint8_t kb[32];
  testsupport::OracleKeyBuffer(password, kb);
  C c;
  c.Init(kb, static_cast<std::int32_t>(bits), nullptr);
  c.EncryptCBC(data.data(), data.data(), static_cast<std::int32_t>(data.size()));
  return data;
}

// A step wired to the wrong cipher or key size still restores its own files
// but writes files no other copy of the editor can open.
TEST_F(Documents, EveryCipherStepUsesItsCipherAndKeySize) {
  using Direct = std::string (*)(std::uint32_t, const std::string&, std::string);
  const struct {
    int step;
    Direct run;
    std::uint32_t bits;
  } rows[] = {
      {psDES, &OneRun<QVcrypt2::TQV_des>, 64},
      {psBlowfish, &OneRun<QVcrypt::TQV_blowfish>, 256},
      {psIDEA, &OneRun<QVcrypt::TQV_idea>, 128},
      {psMisty1, &OneRun<QVcrypt::TQV_misty1>, 128},
      {psRijndael, &OneRun<QVcrypt::TQV_rijndael>, 256},
      {psTwofish, &OneRun<QVcrypt::TQV_twofish>, 256},
      {psCast128, &OneRun<QVcrypt::TQV_cast128>, 128},
      {psCast256, &OneRun<QVcrypt::TQV_cast256>, 256},
      {psRC2, &OneRun<QVcrypt::TQV_rc2>, 256},
      {psRC5, &OneRun<QVcrypt::TQV_rc5>, 256},
      {psRC6, &OneRun<QVcrypt::TQV_rc6>, 256},
      {psGOST, &OneRun<QVcrypt::TQV_gost>, 256},
      {psTEA, &OneRun<QVcrypt2::TQV_tea>, 128},
  };
  // Adding a cipher step without a row here fails to compile.
  static_assert(std::size(rows) == CipherPassCount);
  const std::string plain = testsupport::RandomText(2 * 8192 + 21, 11);
  for (const auto& r : rows) {
    host.Only({r.step});
    EXPECT_EQ(SaveBytes(plain), r.run(r.bits, host.Pwd, plain)) << PassName(r.step);
  }
  // Two steps run in chain order when saving.
  host.Only({psTEA, psIDEA});
  // Although the steps are ticked in reverse, IDEA runs first because it comes earlier in the
  // chain, and TEA then enciphers IDEA's output.
  EXPECT_EQ(SaveBytes(plain), OneRun<QVcrypt2::TQV_tea>(
                                  128, host.Pwd, OneRun<QVcrypt::TQV_idea>(128, host.Pwd, plain)));
}

}  // namespace
