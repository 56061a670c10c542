// Transposition keys: the file format, creation from the system's random
// source, loading with its refusals, and the length field's filter.
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "support/hex.h"
#include "support/passchain.h"

using testsupport::ReadAll;
using testsupport::ScratchDir;
using testsupport::ToHex;
using testsupport::WriteAll;
using velkeys::TKeyKind;
namespace g = velglobals;

namespace {

// Globals are reset before and after, so each test starts with no key of either kind and leaves
// none behind.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override { g::ResetGlobals(); }
  void TearDown() override { g::ResetGlobals(); }

  // Present copies the installed entries of one kind; KeyLength gives how many there are.
  std::vector<std::uint16_t> Present(TKeyKind kind) {
    const auto* e = velkeys::KeyEntries(kind);
    return {e, e + velkeys::KeyLength(kind)};
  }
  // Each entry becomes two bytes, low byte first: 3 becomes 03 00 and 0x0102 becomes 02 01.
  static std::string File(std::initializer_list<std::uint16_t> entries) {
    std::string s;
    for (auto v : entries) s += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return s;
  }

  ScratchDir dir;
  std::string msg;
};

TEST_F(Keys, FileFormatIsLittleEndianEntriesWithoutHeader) {
  const std::vector<std::uint16_t> key{2, 0, 3, 1};
  velkeys::SetKey(TKeyKind::CHR, key.data(), key.size());
  ASSERT_TRUE(velkeys::StoreKey(TKeyKind::CHR, dir / "k", msg)) << msg;
  const std::string raw = ReadAll(dir / "k");
  // The four entries 2, 0, 3, 1 take two little-endian bytes each, giving eight bytes with nothing
  // before them.
  EXPECT_EQ(ToHex(raw.data(), raw.size()), "0200000003000100");

  // Resetting before loading shows that the entries come from the file and not from what SetKey
  // left.
  g::ResetGlobals();
  ASSERT_TRUE(velkeys::LoadKey(TKeyKind::CHR, dir / "k", msg)) << msg;
  EXPECT_EQ(Present(TKeyKind::CHR), key);
  EXPECT_EQ(velkeys::KeyLength(TKeyKind::BIT), 0);  // the other kind is untouched
}

TEST_F(Keys, LoadingSetsTheLengthsOfItsKindOnly) {
  std::vector<std::uint16_t> swap16(16);
  // Entry k maps to (k + 8) mod 16, swapping the two halves: 0 goes to 8 and 8 to 0, a permutation
  // of sixteen whose values all fit in the low byte.
  for (int k = 0; k < 16; ++k) swap16[k] = static_cast<std::uint16_t>((k + 8) % 16);
  std::string raw;
  for (auto v : swap16) raw += {static_cast<char>(v), '\0'};
  // 33 bytes give 16 whole entries; the odd byte is ignored.
  WriteAll(dir / "k16", raw + "x");  // an odd trailing byte is not read
  const std::vector<std::uint16_t> chr{1, 0};
  velkeys::SetKey(TKeyKind::CHR, chr.data(), 2);

  ASSERT_TRUE(velkeys::LoadKey(TKeyKind::BIT, dir / "k16", msg)) << msg;
  EXPECT_EQ(g::KeyBITLen, 16);
  // KeyBITBytes is the bit key's length in bytes: 16 entries over 8 give 2.
  EXPECT_EQ(g::KeyBITBytes, 2);
  EXPECT_EQ(Present(TKeyKind::CHR), chr);
  ASSERT_TRUE(velkeys::LoadKey(TKeyKind::CHR, dir / "k16", msg)) << msg;
  EXPECT_EQ(g::KeyCHRLen, 16);
  // Loading the same file as CHR leaves the BIT length at 16, since each load touches only its own
  // kind.
  EXPECT_EQ(g::KeyBITLen, 16);
}

TEST_F(Keys, RefusedFilesLeaveThePresentKey) {
  const std::vector<std::uint16_t> chr{2, 0, 1}, bit{7, 6, 5, 4, 3, 2, 1, 0};
  // 32768 entries in 65536 bytes, one entry more than the longest CHR key that creation accepts,
  // 32767.
  std::string big;
  for (std::uint32_t v = 0; v < 32768; ++v)
    big += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  struct Case {
    const char* name;
    TKeyKind kind;
    std::string content;
  } cases[] = {
      {"duplicate", TKeyKind::CHR, File({0, 1, 1})},
      {"out of range", TKeyKind::CHR, File({0, 3, 1})},
      {"too many entries", TKeyKind::CHR, big},
      {"bit length not a multiple of 8", TKeyKind::BIT, File({1, 0, 2, 3})},
      {"bit duplicate", TKeyKind::BIT, File({0, 1, 2, 3, 4, 5, 6, 6})},
  };
  // Each case first installs a CHR key of three and a BIT key of eight entries, so a refused load
  // can be seen to change neither.
  for (const auto& c : cases) {
    velkeys::SetKey(TKeyKind::CHR, chr.data(), chr.size());
    velkeys::SetKey(TKeyKind::BIT, bit.data(), bit.size());
    WriteAll(dir / "bad", c.content);
    EXPECT_FALSE(velkeys::LoadKey(c.kind, dir / "bad", msg)) << c.name;
    // rfind from position 0 tests for a prefix: it returns 0 only when msg begins with
    // OpnErrFile's text followed by the path.
    EXPECT_EQ(msg.rfind("Open Error File: " + (dir / "bad"), 0), 0u) << c.name << ": " << msg;
    EXPECT_EQ(Present(TKeyKind::CHR), chr) << c.name;
    EXPECT_EQ(Present(TKeyKind::BIT), bit) << c.name;
    // The 8-entry BIT key gives 1 byte, and a refused load must leave this derived value too.
    EXPECT_EQ(g::KeyBITBytes, 1) << c.name;
  }
  EXPECT_FALSE(velkeys::LoadKey(TKeyKind::CHR, dir / "missing", msg));
  // A missing file reports the system's error text for the failed open and keeps the installed
  // key.
  EXPECT_NE(msg.find("No such file"), std::string::npos) << msg;
  EXPECT_EQ(Present(TKeyKind::CHR), chr);
}

// A file of fewer than two bytes holds no key: either kind then has none.
TEST_F(Keys, AFileOfNoEntryLoadsAsNoKeyOfEitherKind) {
  const std::vector<std::uint16_t> chr{1, 0}, bit{1, 2, 3, 4, 5, 6, 7, 0};
  // Each kind is tried with an empty file and a one-byte file, and neither holds a whole entry.
  for (const TKeyKind kind : {TKeyKind::CHR, TKeyKind::BIT})
    for (const char* content : {"", "x"}) {
      velkeys::SetKey(TKeyKind::CHR, chr.data(), chr.size());
      velkeys::SetKey(TKeyKind::BIT, bit.data(), bit.size());
      WriteAll(dir / "empty", content);
      EXPECT_TRUE(velkeys::LoadKey(kind, dir / "empty", msg)) << msg;
      EXPECT_EQ(velkeys::KeyLength(kind), 0);
      // An empty BIT load sets KeyBITBytes to 0; an empty CHR load leaves the 1 byte of the
      // installed 8-entry bit key.
      EXPECT_EQ(g::KeyBITBytes, kind == TKeyKind::BIT ? 0 : 1);
      const TKeyKind other = kind == TKeyKind::CHR ? TKeyKind::BIT : TKeyKind::CHR;
      EXPECT_EQ(Present(other), other == TKeyKind::CHR ? chr : bit);
    }
}

TEST_F(Keys, CreationRefusesLengthsOutsideTheLimits) {
  const std::vector<std::uint16_t> bit{1, 2, 3, 4, 5, 6, 7, 0};
  velkeys::SetKey(TKeyKind::BIT, bit.data(), 8);
  // For BIT, 0 and -5 are not positive, 12 and 32767 are not multiples of 8, and 32768 and 100000
  // exceed 32767.
  for (std::int64_t n : {0, -5, 12, 32767, 32768, 100000}) {
    EXPECT_FALSE(velkeys::CreateKey(TKeyKind::BIT, n, msg)) << n;
    EXPECT_EQ(msg, "Enter the key length");
    // A refused length leaves the installed key and sets msg to EntLenKey's text.
    EXPECT_EQ(Present(TKeyKind::BIT), bit);
  }
  for (std::int64_t n : {0, 32768}) EXPECT_FALSE(velkeys::CreateKey(TKeyKind::CHR, n, msg)) << n;
  EXPECT_TRUE(velkeys::CreateKey(TKeyKind::CHR, 32767, msg));
  // 32760 is 4095 × 8, the largest multiple of 8 not above 32767, so KeyBITBytes becomes 4095.
  EXPECT_TRUE(velkeys::CreateKey(TKeyKind::BIT, 32760, msg));
  EXPECT_EQ(g::KeyBITBytes, 4095);
}

TEST_F(Keys, CreatedKeysArePermutationsWrittenAsTwoBytesAnEntry) {
  // Each length up to the 32767 limit is created, stored and read back by hand as little-endian
  // pairs, and must equal the installed key and be a permutation.
  for (std::int64_t n : {1, 2, 255, 2048, 32767}) {
    ASSERT_TRUE(velkeys::CreateKey(TKeyKind::CHR, n, msg));
    ASSERT_TRUE(velkeys::StoreKey(TKeyKind::CHR, dir / "new", msg)) << msg;
    const std::string raw = ReadAll(dir / "new");
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(2 * n));
    std::vector<std::uint16_t> e(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < e.size(); ++k)
      e[k] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(raw[2 * k]) |
                                        static_cast<std::uint8_t>(raw[2 * k + 1]) << 8);
    EXPECT_TRUE(velkeys::IsPermutation(e.data(), e.size()));
    EXPECT_EQ(e, Present(TKeyKind::CHR));
  }
  // The file still holds the last key of 32767 entries: 2 × 32767 = 65534 bytes.
  EXPECT_EQ(ReadAll(dir / "new").size(), 65534u);
  ASSERT_TRUE(velkeys::CreateKey(TKeyKind::CHR, 1, msg));
  ASSERT_TRUE(velkeys::StoreKey(TKeyKind::CHR, dir / "one", msg));
  // The only permutation of one entry is 0, stored as two zero bytes.
  EXPECT_EQ(ReadAll(dir / "one"), std::string(2, '\0'));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"new", "one"}));  // no temporary left
}

TEST_F(Keys, ShuffleIsUniformAndMovesPlaces) {
  // All six orders of three entries, drawn 6000 times: each near 1000.
  std::map<std::vector<std::uint16_t>, int> seen;
  std::uint16_t e[3];
  // 6000 draws spread over six orders expect 1000 each, with a standard deviation of about 29 (the
  // square root of 6000 × 1/6 × 5/6), so 820 and 1180 lie some six deviations out.
  for (int i = 0; i < 6000; ++i) {
    velkeys::RandomPermutation(e, 3);
    ++seen[{e, e + 3}];
  }
  ASSERT_EQ(seen.size(), 6u);
  for (auto& [perm, count] : seen) {
    EXPECT_GT(count, 820);
    EXPECT_LT(count, 1180);
  }
  // A long key leaves about one place in its own position, not a share of them.
  std::vector<std::uint16_t> big(32767);
  velkeys::RandomPermutation(big.data(), big.size());
  // A uniform shuffle leaves on average one fixed point at any length, so ten or more among 32767
  // entries is very unlikely by chance.
  int fixed = 0;
  for (std::size_t k = 0; k < big.size(); ++k) fixed += big[k] == k;
  EXPECT_LT(fixed, 10);
  std::vector<std::uint16_t> again(32767);
  velkeys::RandomPermutation(again.data(), again.size());
  // Two independent draws of 32767 entries coincide only with negligible chance, so equal results
  // would mean the random source repeats.
  EXPECT_NE(big, again);
}

// A drawn key is used only once its file holds it: a failed store leaves
// the key that was in use (or none) and says so.
TEST_F(Keys, ANewKeyIsUsedOnlyOnceItsFileIsStored) {
  const std::vector<std::uint16_t> old{2, 0, 1};
  for (const bool present : {true, false}) {
    g::ResetGlobals();
    if (present) velkeys::SetKey(TKeyKind::CHR, old.data(), old.size());
    velkeys::TNewKey key;
    // DrawKey only fills key; the installed key, present or not, stays as it was.
    ASSERT_TRUE(velkeys::DrawKey(TKeyKind::CHR, 16, key, msg));
    ASSERT_EQ(key.Entries.size(), 16u);
    EXPECT_EQ(Present(TKeyKind::CHR), present ? old : std::vector<std::uint16_t>{});
    const std::string name = dir / "no-such-folder/key";
    // A path in a missing folder cannot be created, so the store fails with CrtErrFile's text, the
    // path and a line feed, and the installed key stays.
    EXPECT_FALSE(velkeys::StoreNewKey(TKeyKind::CHR, key, name, msg));
    EXPECT_EQ(msg.rfind("Create Error File: " + name + "\n", 0), 0u) << msg;
    EXPECT_EQ(Present(TKeyKind::CHR), present ? old : std::vector<std::uint16_t>{});

    // A successful store installs the drawn entries, and ReadKeyFile gets the same entries back
    // from the file.
    ASSERT_TRUE(velkeys::StoreNewKey(TKeyKind::CHR, key, dir / "key", msg)) << msg;
    EXPECT_EQ(Present(TKeyKind::CHR), key.Entries);
    std::vector<std::uint16_t> stored;
    std::string reason;
    ASSERT_TRUE(velkeys::ReadKeyFile(dir / "key", stored, reason)) << reason;
    EXPECT_EQ(stored, key.Entries);
  }
  velkeys::TNewKey key;
  // 12 is not a multiple of 8, so a BIT draw of that length is refused and key stays empty.
  EXPECT_FALSE(velkeys::DrawKey(TKeyKind::BIT, 12, key, msg));
  EXPECT_EQ(msg, "Enter the key length");
  EXPECT_TRUE(key.Entries.empty());
}

TEST_F(Keys, SetKeyRefusesWhatIsNoKey) {
  const std::vector<std::uint16_t> dup{0, 0}, bit7{1, 2, 3, 4, 5, 6, 0};
  // Entries that are no permutation (0, 0) or a bit key whose length is not a multiple of 8 (seven
  // entries) throw invalid_argument and install nothing.
  EXPECT_THROW(velkeys::SetKey(TKeyKind::CHR, dup.data(), 2), std::invalid_argument);
  EXPECT_THROW(velkeys::SetKey(TKeyKind::BIT, bit7.data(), 7), std::invalid_argument);
  EXPECT_EQ(g::KeyCHRLen, 0);
  EXPECT_EQ(g::KeyBITLen, 0);
}

TEST_F(Keys, LengthFieldFilter) {
  struct Case {
    std::string text;
    char key;
    std::string textAfter;
    char keyAfter;
  } cases[] = {
      {"3276", '8', "32767", '\0'}, {"3276", '4', "3276", '4'},   {"2048", 'a', "2048", '\0'},
      {"2048", ' ', "2048", '\0'},  {"2048", '\b', "2048", '\0'}, {"99999", '9', "32767", '\0'},
  };
  for (auto c : cases) {
    // When the text with the typed digit would pass 32767 the text becomes 32767 and the key is
    // cleared; a digit that stays in range is kept with the text unchanged; letters, blanks and
    // backspace are cleared.
    velkeys::LengthKeyKeyPress(c.text, c.key);
    EXPECT_EQ(c.text, c.textAfter);
    EXPECT_EQ(c.key, c.keyAfter);
  }
  std::string empty;
  char key = 'x';
  // An empty text cannot be converted: the key is cleared before EConvertError is thrown, and the
  // text stays empty.
  EXPECT_THROW(velkeys::LengthKeyKeyPress(empty, key), velkeys::EConvertError);
  EXPECT_EQ(key, '\0');
  EXPECT_EQ(empty, "");
  EXPECT_THROW(velkeys::StrToInt(""), velkeys::EConvertError);
  EXPECT_THROW(velkeys::StrToInt("12a"), velkeys::EConvertError);
  // Eleven digits are too many for the result, so the conversion throws rather than wrapping.
  EXPECT_THROW(velkeys::StrToInt("99999999999"), velkeys::EConvertError);
  EXPECT_EQ(velkeys::StrToInt("-12"), -12);
  EXPECT_EQ(velkeys::StrToInt("2048"), 2048);
  try {
    velkeys::StrToInt("");
  } catch (const velkeys::EConvertError& e) {
    // The message quotes the input as given, so empty input shows as a pair of quotes.
    EXPECT_STREQ(e.what(), "\"\" is an invalid integer");
  }
}

}  // namespace
