// Key files and the CHR and BIT passes. Whatever a key file holds, loading
// either makes a valid key present or leaves the present key and says why;
// with a key present the pass gives what the routines of one block give,
// block by block, and the inverse pass restores the text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/velbit.h"
#include "editor/core/velchr.h"
#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "fuzz/fuzz_support.h"
#include "support/jobhost.h"

namespace {

namespace g = velglobals;
using velkeys::TKeyKind;

std::uint16_t EntryAt(const std::string& bytes, std::size_t k) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * k]) |
                                    static_cast<std::uint8_t>(bytes[2 * k + 1]) << 8);
}

// The pass done with the routines of one block, each block on its own.
std::string ByBlocks(const std::string& text, TKeyKind kind, bool encrypt) {
  const std::size_t B = kind == TKeyKind::CHR ? g::KeyCHRLen : g::KeyBITBytes;
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); i += B) {
    const auto n = static_cast<std::uint16_t>(std::min(B, text.size() - i));
    const auto* src = reinterpret_cast<const std::uint8_t*>(text.data() + i);
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data() + i);
    if (kind == TKeyKind::CHR)
      (encrypt ? velchr::PermuteBytes : velchr::UnpermuteBytes)(src, dst, n);
    else
      (encrypt ? velbit::PermuteBits : velbit::UnpermuteBits)(src, dst, n);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  g::ResetGlobals();
  const TKeyKind kind = fdp.ConsumeBool() ? TKeyKind::BIT : TKeyKind::CHR;
  const std::string file = fuzzsupport::ScratchFile("key");

  // A key already present, which a refused file must leave in place.
  const std::vector<std::uint16_t> previous = {7, 6, 5, 4, 3, 2, 1, 0};
  velkeys::SetKey(kind, previous.data(), previous.size());

  std::string bytes;
  std::vector<std::uint16_t> made;
  if (fdp.ConsumeBool()) {
    bytes = fdp.ConsumeRandomLengthString(2 * velkeys::MaxKeyLength + 3);
    fuzzsupport::WriteFile(file, bytes);
  } else {
    std::size_t n = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<std::size_t>(1, 64)
                                      : fdp.ConsumeIntegralInRange<std::size_t>(1, 32767);
    if (kind == TKeyKind::BIT) n = std::max<std::size_t>(8, n / 8 * 8);
    made = fuzzsupport::Permutation(fdp, n);
    std::string reason;
    FUZZ_CHECK(velkeys::WriteKeyFile(file, made.data(), n, reason));
    bytes = fuzzsupport::ReadFile(file);
    FUZZ_CHECK(bytes.size() == 2 * n);
    for (std::size_t k = 0; k < n; ++k) FUZZ_CHECK(EntryAt(bytes, k) == made[k]);
  }

  // The raw entries: little-endian pairs, an odd last byte ignored.
  std::vector<std::uint16_t> entries;
  std::string reason;
  const std::size_t count = bytes.size() / 2;
  FUZZ_CHECK(velkeys::ReadKeyFile(file, entries, reason) == (count <= velkeys::MaxKeyLength));
  if (count <= velkeys::MaxKeyLength) {
    FUZZ_CHECK(entries.size() == count);
    for (std::size_t k = 0; k < count; ++k) FUZZ_CHECK(entries[k] == EntryAt(bytes, k));
  }

  std::string message;
  const bool loaded = velkeys::LoadKey(kind, file, message);
  const std::size_t len = velkeys::KeyLength(kind);
  const std::uint16_t* key = velkeys::KeyEntries(kind);
  if (loaded) {
    FUZZ_CHECK(message.empty());
    if (count == 0) {
      FUZZ_CHECK(len == 0);
    } else {
      FUZZ_CHECK(len == count);
      FUZZ_CHECK(velkeys::IsValidKey(kind, key, len));
      FUZZ_CHECK(std::equal(key, key + len, entries.begin()));
    }
  } else {
    FUZZ_CHECK(!message.empty());
    FUZZ_CHECK(made.empty());  // a key this program wrote always loads
    FUZZ_CHECK(len == previous.size() && std::equal(key, key + len, previous.begin()));
  }
  if (len == 0) return 0;
  if (kind == TKeyKind::BIT) FUZZ_CHECK(g::KeyBITBytes == len / 8);

  // The text: the rest of the input, repeated so that it spans several blocks.
  const int repeats = fdp.ConsumeIntegralInRange(1, 16);
  const std::string piece = fdp.ConsumeRemainingBytesAsString();
  std::string text;
  for (int r = 0; r < repeats; ++r) text += piece;

  testsupport::RecorderHost host;
  host.Record = false;
  TVelCryptJob job(host);
  g::CryptText = text;
  FUZZ_CHECK(kind == TKeyKind::CHR ? job.EncryptCHR() : job.EncryptBIT());
  const std::string sealed = g::CryptText;
  FUZZ_CHECK(sealed == ByBlocks(text, kind, true));
  FUZZ_CHECK(ByBlocks(sealed, kind, false) == text);
  FUZZ_CHECK(kind == TKeyKind::CHR ? job.DecryptCHR() : job.DecryptBIT());
  FUZZ_CHECK(g::CryptText == text);
  return 0;
}
