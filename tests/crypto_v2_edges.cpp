// Edges of the second-generation string, stream and Base64 operations: texts
// beyond a 32-bit count, encodings whose length would not fit the count,
// standard streams with exceptions switched on, and an unknown chaining mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ios>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "crypto/Base64Codec.h"
#include "crypto/QVcrypt2.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"

using namespace QVcrypt2;

namespace {

std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

const std::uint8_t kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1};

std::string CbcOnce(const std::string& plain) {
  TQV_des des;
  des.Init(kKey, 64, nullptr);
  std::string out(plain.size(), '\0');
  des.EncryptCBC(plain.data(), out.data(), static_cast<std::uint32_t>(plain.size()));
  return out;
}

// DES whose string operations cut the text into pieces of Piece bytes.
class PiecedDes final : public TQV_des {
 public:
  explicit PiecedDes(std::size_t Piece) : FPiece(Piece) {}
  std::size_t StringPiece() const noexcept override { return FPiece; }

 private:
  std::size_t FPiece;
};

// A block cipher whose 8-bit CFB is a plain XOR with 0xA5 and which records
// the sizes it was handed.
class RecordingCipher final : public TQV_blockcipher {
 public:
  explicit RecordingCipher(std::size_t Piece = DefaultStringPiece) : FPiece(Piece) {}
  void EncryptCFB8(const void* InData, void* OutData, std::uint32_t Size) override {
    Calls.push_back(Size);
    Xor(InData, OutData, Size);
  }
  void DecryptCFB8(const void* InData, void* OutData, std::uint32_t Size) override {
    Calls.push_back(Size);
    Xor(InData, OutData, Size);
  }
  std::size_t StringPiece() const noexcept override { return FPiece; }

  std::vector<std::uint32_t> Calls;

 private:
  static void Xor(const void* InData, void* OutData, std::uint32_t Size) {
    auto in = static_cast<const std::uint8_t*>(InData);
    auto out = static_cast<std::uint8_t*>(OutData);
    for (std::uint32_t i = 0; i < Size; ++i) out[i] = in[i] ^ 0xA5;
  }
  std::size_t FPiece;
};

// Memory the system reports available, in bytes (0 when unknown).
std::uint64_t AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::uint64_t kib = 0;
  std::string unit;
  while (meminfo >> name >> kib >> unit)
    if (name == "MemAvailable:") return kib * 1024;
  return 0;
}

// A stream buffer whose reading fails after Good bytes.
class FailingBuf final : public std::streambuf {
 public:
  explicit FailingBuf(std::size_t Good) : FGood(Good) {}

 protected:
  int_type underflow() override {
    if (FGiven >= FGood) throw std::runtime_error("device error");
    FChar = 'x';
    ++FGiven;
    setg(&FChar, &FChar, &FChar + 1);
    return traits_type::to_int_type(FChar);
  }

 private:
  std::size_t FGood;
  std::size_t FGiven = 0;
  char FChar = 0;
};

}  // namespace

// ---- strings longer than one 32-bit count ----

TEST(CipherStringPieces, PiecesGiveTheBytesOfOneCall) {
  const std::string text = Random(1000, 1);
  TQV_des whole;
  whole.Init(kKey, 64, nullptr);
  const std::string expected = whole.EncryptString(text);
  // CFB8 does not depend on the cut; pieces that are not whole blocks too.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{24}}) {
    PiecedDes des(piece);
    des.Init(kKey, 64, nullptr);
    EXPECT_EQ(des.EncryptString(text), expected) << piece;
    des.Reset();
    EXPECT_EQ(des.DecryptString(expected), text) << piece;
  }
}

TEST(CipherStringPieces, EveryByteReachesTheCipherInBoundedPieces) {
  RecordingCipher c(24);
  const std::string text(100, 'q');
  const std::string sealed = c.EncryptString(text);
  EXPECT_EQ(c.Calls, (std::vector<std::uint32_t>{24, 24, 24, 24, 4}));
  EXPECT_EQ(Base64DecodeText(sealed), std::string(100, static_cast<char>('q' ^ 0xA5)));
  c.Calls.clear();
  EXPECT_EQ(c.DecryptString(sealed), text);
  EXPECT_EQ(c.Calls, (std::vector<std::uint32_t>{24, 24, 24, 24, 4}));
  // An empty text still asks the cipher once, so an unkeyed cipher raises.
  c.Calls.clear();
  EXPECT_EQ(c.EncryptString(""), "");
  EXPECT_EQ(c.Calls, (std::vector<std::uint32_t>{0}));
}

TEST(CipherStringPieces, DefaultPieceFitsTheCountAndEveryBlock) {
  static_assert(RecordingCipher::DefaultStringPiece <= UINT32_MAX);
  static_assert(RecordingCipher::DefaultStringPiece % 16 == 0);
  RecordingCipher c;
  c.EncryptString("abc");
  EXPECT_EQ(c.Calls, (std::vector<std::uint32_t>{3}));
}

// The real thing: about 14 GiB at its peak, so only on request
// (QUORVAN_BIG_TESTS=1) and with the memory free.
TEST(CipherStringPieces, TextOverFourGiBIsEncipheredToItsEnd) {
  const char* wanted = std::getenv("QUORVAN_BIG_TESTS");
  if (wanted == nullptr || std::string(wanted) != "1")
    GTEST_SKIP() << "set QUORVAN_BIG_TESTS=1 to run (needs about 16 GiB)";
  if (AvailableMemory() < (std::uint64_t{16} << 30)) GTEST_SKIP() << "less than 16 GiB available";
  const std::size_t size = (std::size_t{1} << 32) + 5;
  std::string sealed;
  {
    const std::string text(size, 'q');
    RecordingCipher c;
    sealed = c.EncryptString(text);
    std::size_t covered = 0;
    for (std::uint32_t n : c.Calls) covered += n;
    EXPECT_EQ(covered, size);
  }
  // The last bytes were enciphered too: decode only the tail.
  const std::string tail = Base64DecodeText(std::string_view(sealed).substr(sealed.size() - 8));
  EXPECT_EQ(tail, std::string(tail.size(), static_cast<char>('q' ^ 0xA5)));
  RecordingCipher back;
  const std::string text = back.DecryptString(sealed);
  sealed.clear();
  sealed.shrink_to_fit();
  EXPECT_EQ(text.size(), size);
  EXPECT_EQ(text.find_first_not_of('q'), std::string::npos);
}

// ---- Base64 counts ----

TEST(Base64Limits, EncodingThatWouldOverflowTheCountIsRefused) {
  // Nothing is written for a refused size, so no buffer is needed.
  for (std::int32_t size : {Base64EncodeMax + 1, std::int32_t{1610612736}, INT32_MAX}) {
    EXPECT_THROW(Base64Encode(nullptr, nullptr, size), std::length_error) << size;
  }
  char out[4];
  EXPECT_EQ(Base64Encode("abc", out, 3), 4);
  EXPECT_EQ(Base64Encode("abc", out, -5), 0);
}

// ---- standard streams with exceptions switched on ----

TEST(CipherStdStreams, ShortInputWithExceptionsOnReturnsWhatItRead) {
  const std::string plain = Random(10000, 2);
  for (const auto mask :
       {std::ios::eofbit | std::ios::failbit | std::ios::badbit,
        std::ios::iostate{std::ios::failbit}, std::ios::iostate{std::ios::eofbit}}) {
    std::istringstream in(plain);
    in.exceptions(mask);
    std::ostringstream out;
    TQV_des des;
    des.Init(kKey, 64, nullptr);
    std::uint32_t n = 0;
    EXPECT_NO_THROW(n = des.EncryptStream(in, out, 20000)) << mask;
    EXPECT_EQ(n, 10000u) << mask;
    EXPECT_EQ(out.str(), CbcOnce(plain)) << mask;
    // The caller's stream keeps its mask and shows its end.
    EXPECT_EQ(in.exceptions(), mask);
    EXPECT_TRUE(in.eof());
  }
}

TEST(CipherStdStreams, AdapterReadsToTheEndAndThenGivesNothing) {
  std::istringstream in("abcdef");
  in.exceptions(std::ios::eofbit | std::ios::failbit);
  TQV_stdstream s(in);
  char buf[16];
  EXPECT_EQ(s.Read(buf, 4), 4u);
  EXPECT_EQ(s.Read(buf, 16), 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(s.Read(buf, 16), 0u);

  // The hash base reads through the same adapter.
  struct Counter final : TQV_hash {
    void UpdateBuffer(const void*, std::uint32_t Size) override { Total += Size; }
    std::uint64_t Total = 0;
  } h;
  std::istringstream text(std::string(9000, 'z'));
  text.exceptions(std::ios::eofbit | std::ios::failbit);
  EXPECT_NO_THROW(h.UpdateStream(text, 20000));
  EXPECT_EQ(h.Total, 9000u);
}

TEST(CipherStdStreams, ReadErrorStillRaises) {
  for (const auto mask : {std::ios::iostate{std::ios::goodbit}, std::ios::iostate{std::ios::badbit},
                          std::ios::eofbit | std::ios::failbit}) {
    FailingBuf buf(100);
    std::istream in(&buf);
    in.exceptions(mask);
    std::ostringstream out;
    TQV_tea tea;
    const std::uint8_t key[16] = {};
    tea.Init(key, 128, nullptr);
    EXPECT_THROW(tea.EncryptStream(in, out, 1000), std::ios_base::failure) << mask;
    EXPECT_EQ(in.exceptions(), mask);
  }
}

// ---- chaining mode outside the five ----

TEST(CipherStreamModes, UnknownModeIsRefusedBeforeReading) {
  const std::string plain = Random(5000, 3);
  for (std::uint32_t mode : {5u, 6u, 0xFFFFFFFFu}) {
    TQV_des des;
    des.Init(kKey, 64, nullptr);
    des.SetCipherMode(static_cast<TQV_ciphermode>(mode));
    std::istringstream in(plain);
    std::ostringstream out;
    EXPECT_THROW(des.EncryptStream(in, out, 5000), EQV_blockcipher) << mode;
    EXPECT_THROW(des.DecryptStream(in, out, 5000), EQV_blockcipher) << mode;
    EXPECT_EQ(in.tellg(), 0) << mode;
    EXPECT_EQ(out.str(), "") << mode;
    try {
      des.EncryptStream(in, out, 5000);
    } catch (const EQV_blockcipher& e) {
      EXPECT_STREQ(e.what(), "Invalid cipher mode");
    }
  }
  // The five modes still run, and the block operations keep doing nothing.
  TQV_des des;
  des.Init(kKey, 64, nullptr);
  for (std::uint32_t mode = cmCBC; mode <= cmCTR; ++mode) {
    des.SetCipherMode(static_cast<TQV_ciphermode>(mode));
    std::istringstream in(plain);
    std::ostringstream out;
    EXPECT_EQ(des.EncryptStream(in, out, 5000), 5000u) << mode;
  }
  des.SetCipherMode(static_cast<TQV_ciphermode>(5));
  std::string out(plain.size(), '\0');
  EXPECT_NO_THROW(des.Encrypt(plain.data(), out.data(), 5000));
  EXPECT_EQ(out, std::string(plain.size(), '\0'));
}
