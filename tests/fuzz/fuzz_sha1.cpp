// SHA-1 against OpenSSL: any bytes, fed in any pieces, give OpenSSL's
// digest; the text form hashes the first 255 bytes; the digest is written
// to its 20 bytes only, and a finished hash refuses more input.
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/SHA1.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string Reference(const std::uint8_t* data, std::size_t size) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(data, size, d);
  return std::string(reinterpret_cast<char*>(d), sizeof d);
}

std::string Digest(QVcrypt::TQV_sha1& h) {
  std::unique_ptr<std::uint8_t[]> d(new std::uint8_t[20]);
  h.Final(d.get());
  return std::string(reinterpret_cast<char*>(d.get()), 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const auto cuts = fuzzsupport::Cuts(fdp, 1 + fdp.ConsumeIntegralInRange<std::size_t>(0, 7), 200);
  const std::vector<std::uint8_t> bytes = fdp.ConsumeRemainingBytes<std::uint8_t>();

  QVcrypt::TQV_sha1 h;
  h.Init();
  std::size_t pos = 0, k = 0;
  while (pos < bytes.size()) {
    std::size_t n = std::min(cuts[k++ % cuts.size()], bytes.size() - pos);
    if (n == 0) {  // an empty piece changes nothing
      h.UpdateBuffer(bytes.data(), 0);
      n = 1;
    }
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[n]);
    if (n) std::memcpy(piece.get(), bytes.data() + pos, n);
    h.UpdateBuffer(piece.get(), static_cast<std::int32_t>(n));
    pos += n;
  }
  FUZZ_CHECK(Digest(h) == Reference(bytes.data(), bytes.size()));
  FUZZ_CHECK(!h.Initialized());
  bool refused = false;
  try {
    h.UpdateBuffer(bytes.data(), 0);
  } catch (const QVcrypt::Exception&) {
    refused = true;
  }
  FUZZ_CHECK(refused);

  const std::string text(bytes.begin(), bytes.end());
  h.Init();
  h.UpdateText(text);
  FUZZ_CHECK(Digest(h) == Reference(bytes.data(), std::min<std::size_t>(bytes.size(), 255)));
  return 0;
}
