// The block ciphers of both generations keyed with any size and any key:
// a size is refused exactly when the rules refuse it, and a keyed cipher
// gives in every chaining mode the same bytes whether the data goes in one
// call or in pieces, in place or apart, through the generic operations or
// the streams (second generation), and deciphers them back. Every call gets
// a buffer of exactly its size, so reading or writing beyond it stops the run.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/Base64Codec.h"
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
#include "fuzz/fuzz_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A copy on the heap of exactly its size (also for 0 bytes).
std::unique_ptr<std::uint8_t[]> Exact(const std::uint8_t* p, std::size_t n) {
  // new[] with n of zero still gives a usable pointer to zero bytes, so an empty call gets a real
  // buffer with no room at all; the copy is skipped when there is no source or nothing to copy.
  std::unique_ptr<std::uint8_t[]> b(new std::uint8_t[n]);
  if (p != nullptr && n != 0) std::memcpy(b.get(), p, n);
  return b;
}

// The provider may hold fewer than n bytes; resize pads the shortfall with zeros, so the buffer
// always has exactly n bytes.
std::unique_ptr<std::uint8_t[]> Drawn(FuzzedDataProvider& fdp, std::size_t n) {
  Bytes v = fdp.ConsumeBytes<std::uint8_t>(n);
  v.resize(n);
  return Exact(v.data(), n);
}

// Runs Op over Data in pieces whose sizes come from Cuts, each a multiple of
// Step but the last; every piece in a buffer of its own size, apart or in place.
template <class Op>
Bytes Pieces(const Bytes& Data, const std::vector<std::size_t>& Cuts, std::size_t Step,
             bool InPlace, Op op) {
  // Each piece is copied into a heap buffer of its own exact size, and its result is copied back
  // to the same offset in out, so the pieced result can be compared byte for byte with the
  // one-call result.
  Bytes out(Data.size());
  std::size_t pos = 0, k = 0;
  while (pos < Data.size()) {
    // A cut is rounded down to a multiple of Step: with cuts {10, 5} and Step 8, the first piece
    // is 8 bytes and the second rounds to 0. Cuts must not be empty, since k is reduced modulo its
    // size.
    std::size_t want = Cuts[k++ % Cuts.size()] / Step * Step;
    if (want == 0) {  // an empty call changes nothing
      auto none = Exact(nullptr, 0);
      op(none.get(), none.get(), 0);
      // After the empty call, the piece becomes one Step, so the loop still advances.
      want = Step;
    }
    // Only the last piece can fall short of Step: 20 bytes with Step 8 and cuts {8} give pieces of
    // 8, 8 and 4.
    const std::size_t n = std::min(want, Data.size() - pos);
    auto in = Exact(Data.data() + pos, n);
    if (InPlace) {
      // In place, the same pointer serves as input and output.
      op(in.get(), in.get(), n);
      std::memcpy(out.data() + pos, in.get(), n);
    } else {
      auto o = Exact(nullptr, n);
      op(in.get(), o.get(), n);
      std::memcpy(out.data() + pos, o.get(), n);
    }
    pos += n;
  }
  return out;
}

template <class F>
bool Raises(F f) {
  // Only the two library error types count as a refusal; any other exception escapes and stops the
  // run.
  try {
    f();
  } catch (const QVcrypt::Exception&) {
    return true;
  } catch (const QVcrypt2::EQV_blockcipher&) {
    return true;
  }
  return false;
}

// ---- first generation ----

template <class C>
void FirstGeneration(FuzzedDataProvider& fdp) {
  C c;
  const std::int32_t max = c.MaxKeySize();
  const std::size_t B = static_cast<std::size_t>(c.BlockSize() / 8);
  // Half the time the size is a valid multiple of 8 up to max (for a max of 448, that is 8 times
  // 1..56); otherwise it is any int32, including zero and negative values.
  const std::int32_t size = fdp.ConsumeBool()
                                ? 8 * fdp.ConsumeIntegralInRange<std::int32_t>(1, max / 8)
                                : fdp.ConsumeIntegral<std::int32_t>();
  const bool accepted = size > 0 && size <= max && size % 8 == 0;
  // A refused size gets a zero-byte key buffer, so Init cannot read key bytes it should never use.
  const auto key = Drawn(fdp, accepted ? static_cast<std::size_t>(size / 8) : 0);
  std::unique_ptr<std::uint8_t[]> iv;
  if (fdp.ConsumeBool()) iv = Drawn(fdp, B);
  // Init must throw exactly for a refused size and must leave the cipher uninitialized; it must
  // succeed for every accepted size.
  try {
    c.Init(key.get(), size, iv.get());
  } catch (const QVcrypt::Exception&) {
    FUZZ_CHECK(!accepted && !c.Initialized());
    return;
  }
  FUZZ_CHECK(accepted && c.Initialized());
  // A given IV must be kept exactly as given.
  if (iv) FUZZ_CHECK(std::equal(c.IV().begin(), c.IV().end(), iv.get()));

  const auto cuts = fuzzsupport::Cuts(fdp, 1 + fdp.ConsumeIntegralInRange<std::size_t>(0, 7), 300);
  // The plaintext holds 0..2048 bytes, fewer if the input runs out.
  const Bytes plain = fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange(0, 2048));
  const auto n = static_cast<std::int32_t>(plain.size());

  using Op = void (QVcrypt::TQV_blockcipher::*)(const void*, void*, std::int32_t);
  // Step is the granularity each call except the last must keep: one block for CBC, one byte for
  // 8-bit CFB.
  struct Mode {
    Op Enc, Dec;
    std::size_t Step;
  };
  const Mode modes[] = {
      {&QVcrypt::TQV_blockcipher::EncryptCBC, &QVcrypt::TQV_blockcipher::DecryptCBC, B},
      {&QVcrypt::TQV_blockcipher::EncryptCFB8, &QVcrypt::TQV_blockcipher::DecryptCFB8, 1},
  };
  Bytes cbc;
  for (const Mode& m : modes) {
    const auto call = [&c](Op op) {
      return [&c, op](const std::uint8_t* in, std::uint8_t* out, std::size_t len) {
        (c.*op)(in, out, static_cast<std::int32_t>(len));
      };
    };
    // Reset returns the chaining state to the IV, so every run of a mode starts from the same
    // point as the one-call reference.
    c.Reset();
    Bytes whole(plain.size());
    (c.*m.Enc)(plain.data(), whole.data(), n);
    // The CBC output is kept for the single-block check after the loop.
    if (m.Step == B) cbc = whole;
    // Encryption in place is paired with decryption apart, and the reverse, so both buffer layouts
    // are used in both directions.
    for (bool inPlace : {true, false}) {
      c.Reset();
      FUZZ_CHECK(Pieces(plain, cuts, m.Step, inPlace, call(m.Enc)) == whole);
      c.Reset();
      FUZZ_CHECK(Pieces(whole, cuts, m.Step, !inPlace, call(m.Dec)) == plain);
    }
  }
  // The first CBC block is one block encryption of the plaintext xor the IV.
  if (plain.size() >= B) {
    Bytes x(B);
    for (std::size_t j = 0; j < B; ++j) x[j] = plain[j] ^ c.IV()[j];
    c.EncryptECB(x.data(), x.data());
    FUZZ_CHECK(std::equal(x.begin(), x.end(), cbc.begin()));
    c.DecryptECB(x.data(), x.data());
    for (std::size_t j = 0; j < B; ++j) FUZZ_CHECK((x[j] ^ c.IV()[j]) == plain[j]);
  }
  // After Wipe the cipher is uninitialized, and any chaining call must raise.
  c.Wipe();
  FUZZ_CHECK(!c.Initialized());
  Bytes one(1);
  FUZZ_CHECK(Raises([&] { c.EncryptCBC(one.data(), one.data(), 1); }));
}

// ---- second generation ----

// A memory stream that delivers at most Limit bytes per read.
class Trickle final : public QVcrypt2::TQV_stream {
 public:
  // Only a reference to Data is kept, so the source must outlive the stream.
  Trickle(const Bytes& Data, std::uint32_t Limit) : FData(Data), FLimit(Limit) {}
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    // Each read delivers the smallest of Count, Limit and what remains; a Limit of 0 makes a
    // stream that only collects writes.
    const auto n = std::min<std::size_t>({Count, FLimit, FData.size() - FPos});
    if (n) std::memcpy(Buffer, FData.data() + FPos, n);
    FPos += n;
    return static_cast<std::uint32_t>(n);
  }
  std::uint32_t Write(const void* Buffer, std::uint32_t Count) override {
    auto p = static_cast<const std::uint8_t*>(Buffer);
    // Every write is taken whole and appended, so Written holds the full output in order.
    Written.insert(Written.end(), p, p + Count);
    return Count;
  }
  Bytes Written;

 private:
  const Bytes& FData;
  std::uint32_t FLimit;
  std::size_t FPos = 0;
};

template <class C>
void SecondGeneration(FuzzedDataProvider& fdp) {
  using namespace QVcrypt2;
  C c;
  const std::uint32_t max = static_cast<std::uint32_t>(C::GetMaxKeySize());
  const std::size_t B = static_cast<std::size_t>(C::GetBlockSize() / 8);
  const std::uint32_t size = fdp.ConsumeBool()
                                 ? 4 * fdp.ConsumeIntegralInRange<std::uint32_t>(1, max / 4)
                                 : fdp.ConsumeIntegral<std::uint32_t>();
  // Here an accepted size is any nonzero multiple of 4 up to max, not a multiple of 8.
  const bool accepted = size != 0 && size % 4 == 0 && size <= max;
  const auto key = Drawn(fdp, accepted ? size / 8 : 0);
  std::unique_ptr<std::uint8_t[]> iv;
  if (fdp.ConsumeBool()) iv = Drawn(fdp, B);
  try {
    c.Init(key.get(), size, iv.get());
  } catch (const EQV_blockcipher&) {
    FUZZ_CHECK(false);
  } catch (const EQV_cipher&) {
    FUZZ_CHECK(!accepted && !c.Initialized());
    return;
  }
  FUZZ_CHECK(accepted && c.Initialized());

  const auto cuts = fuzzsupport::Cuts(fdp, 1 + fdp.ConsumeIntegralInRange<std::size_t>(0, 7), 300);
  // Between 1 and 9000 bytes per read, so streams are read in many short pieces or in one.
  const auto limit = fdp.ConsumeIntegralInRange<std::uint32_t>(1, 9000);
  const Bytes plain = fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange(0, 2048));
  const auto n = static_cast<std::uint32_t>(plain.size());

  using Op = void (TQV_blockcipher::*)(const void*, void*, std::uint32_t);
  struct Mode {
    TQV_ciphermode Id;
    Op Enc, Dec;
    std::size_t Step;
  };
  const Mode modes[] = {
      {cmCBC, &TQV_blockcipher::EncryptCBC, &TQV_blockcipher::DecryptCBC, B},
      {cmCFB8bit, &TQV_blockcipher::EncryptCFB8, &TQV_blockcipher::DecryptCFB8, 1},
      {cmCFBblock, &TQV_blockcipher::EncryptCFBblock, &TQV_blockcipher::DecryptCFBblock, B},
      {cmOFB, &TQV_blockcipher::EncryptOFB, &TQV_blockcipher::DecryptOFB, B},
      {cmCTR, &TQV_blockcipher::EncryptCTR, &TQV_blockcipher::DecryptCTR, B},
  };
  Bytes cbc, cfb8;
  for (const Mode& m : modes) {
    // The chosen mode steers the generic Encrypt used for the pieced run; the one-call reference
    // comes from the mode's own method.
    c.SetCipherMode(m.Id);
    c.Reset();
    Bytes whole(plain.size());
    (c.*m.Enc)(plain.data(), whole.data(), n);
    if (m.Id == cmCBC) cbc = whole;
    if (m.Id == cmCFB8bit) cfb8 = whole;
    for (bool inPlace : {true, false}) {
      c.Reset();
      FUZZ_CHECK(Pieces(plain, cuts, m.Step, inPlace,
                        [&](const std::uint8_t* in, std::uint8_t* out, std::size_t len) {
                          c.Encrypt(in, out, static_cast<std::uint32_t>(len));
                        }) == whole);
      c.Reset();
      FUZZ_CHECK(Pieces(whole, cuts, m.Step, !inPlace,
                        [&](const std::uint8_t* in, std::uint8_t* out, std::size_t len) {
                          (c.*m.Dec)(in, out, static_cast<std::uint32_t>(len));
                        }) == plain);
    }
    c.Reset();
    Trickle in(plain, limit), out(plain, 0);
    // Asking for n + 7 bytes from a source holding n checks that the stream stops at the end of
    // the data and reports exactly n bytes.
    FUZZ_CHECK(c.EncryptStream(in, out, n + 7) == n && out.Written == whole);
    c.Reset();
    Trickle back(whole, limit), restored(whole, 0);
    FUZZ_CHECK(c.DecryptStream(back, restored, n) == n && restored.Written == plain);
  }
  // After the loop, IV() must still be the starting IV, as in the first-generation check.
  if (plain.size() >= B) {
    Bytes x(B);
    for (std::size_t j = 0; j < B; ++j) x[j] = plain[j] ^ c.IV()[j];
    c.EncryptECB(x.data(), x.data());
    FUZZ_CHECK(std::equal(x.begin(), x.end(), cbc.begin()));
  }

  // Strings: always 8-bit CFB, as Base64 text.
  const std::string text(plain.begin(), plain.end());
  c.Reset();
  const std::string sealed = c.EncryptString(text);
  // EncryptString must give the Base64 text of the 8-bit CFB output from the same reset state.
  FUZZ_CHECK(sealed == Base64EncodeText(std::string(cfb8.begin(), cfb8.end())));
  c.Reset();
  FUZZ_CHECK(c.DecryptString(sealed) == text);

  // A mode outside the five: the block operations do nothing, the streams refuse.
  c.SetCipherMode(static_cast<TQV_ciphermode>(5 + fdp.ConsumeIntegral<std::uint8_t>()));
  // The 0x5A fill acts as a marker: Encrypt in an unknown mode must leave the output untouched.
  Bytes untouched(plain.size(), 0x5A);
  c.Encrypt(plain.data(), untouched.data(), n);
  FUZZ_CHECK(untouched == Bytes(plain.size(), 0x5A));
  Trickle in(plain, limit), out(plain, 0);
  // The stream must raise before anything is written.
  FUZZ_CHECK(Raises([&] { c.EncryptStream(in, out, n); }) && out.Written.empty());

  c.Wipe();
  FUZZ_CHECK(!c.Initialized());
  Bytes one(1);
  FUZZ_CHECK(Raises([&] { c.EncryptCBC(one.data(), one.data(), 1); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  // Choices 0 to 10 pick the first generation; 11 and 12 pick DES and triple DES; 13 and 14 both
  // fall to the default and pick TEA.
  switch (fdp.ConsumeIntegralInRange(0, 14)) {
    case 0:
      FirstGeneration<QVcrypt::TQV_blowfish>(fdp);
      break;
    case 1:
      FirstGeneration<QVcrypt::TQV_idea>(fdp);
      break;
    case 2:
      FirstGeneration<QVcrypt::TQV_misty1>(fdp);
      break;
    case 3:
      FirstGeneration<QVcrypt::TQV_rijndael>(fdp);
      break;
    case 4:
      FirstGeneration<QVcrypt::TQV_twofish>(fdp);
      break;
    case 5:
      FirstGeneration<QVcrypt::TQV_cast128>(fdp);
      break;
    case 6:
      FirstGeneration<QVcrypt::TQV_cast256>(fdp);
      break;
    case 7:
      FirstGeneration<QVcrypt::TQV_rc2>(fdp);
      break;
    case 8:
      FirstGeneration<QVcrypt::TQV_rc5>(fdp);
      break;
    case 9:
      FirstGeneration<QVcrypt::TQV_rc6>(fdp);
      break;
    case 10:
      FirstGeneration<QVcrypt::TQV_gost>(fdp);
      break;
    case 11:
      SecondGeneration<QVcrypt2::TQV_des>(fdp);
      break;
    case 12:
      SecondGeneration<QVcrypt2::TQV_3des>(fdp);
      break;
    default:
      SecondGeneration<QVcrypt2::TQV_tea>(fdp);
      break;
  }
  return 0;
}
