// Base64 of both generations. Any text decodes without complaint into no
// more than the room the decoder asks for; any bytes encode as OpenSSL
// encodes them and decode back; the short-string codec raises only its own
// error, and only for a length that is no multiple of 4.
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "crypto/Base64Codec.h"
#include "crypto/Base64Short.h"
#include "crypto/QVcrypt.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace QVcrypt2;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto n = static_cast<std::int32_t>(size);

  // Decoding whatever comes, into exactly the room it needs.
  const std::string decoded = Base64DecodeText(input);
  FUZZ_CHECK(decoded.size() <= size / 4 * 3);
  {
    std::unique_ptr<char[]> in(new char[size]), out(new char[size / 4 * 3]);
    if (size) std::memcpy(in.get(), data, size);
    const std::int32_t got = Base64Decode(in.get(), out.get(), n);
    FUZZ_CHECK(got >= 0 && std::string(out.get(), static_cast<std::size_t>(got)) == decoded);
  }

  // Encoding, against OpenSSL.
  const std::string encoded = Base64EncodeText(input);
  FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
  {
    std::unique_ptr<unsigned char[]> ref(new unsigned char[encoded.size() + 1]);
    const int refLen = EVP_EncodeBlock(ref.get(), data, static_cast<int>(size));
    FUZZ_CHECK(encoded ==
               std::string(reinterpret_cast<char*>(ref.get()), static_cast<std::size_t>(refLen)));
    std::unique_ptr<char[]> out(new char[encoded.size()]);
    FUZZ_CHECK(Base64Encode(data, out.get(), n) == static_cast<std::int32_t>(encoded.size()));
    FUZZ_CHECK(std::memcmp(out.get(), encoded.data(), encoded.size()) == 0);
  }
  FUZZ_CHECK(Base64DecodeText(encoded) == input);

  // The short-string codec of the first generation.
  const std::string cut = input.substr(0, 255);
  try {
    const std::string d = QVcrypt::Base64DecodeShort(cut);
    FUZZ_CHECK(cut.size() % 4 == 0);
    FUZZ_CHECK(d.size() <= cut.size() / 4 * 3);
  } catch (const QVcrypt::Exception&) {
    FUZZ_CHECK(cut.size() % 4 != 0);
  }
  const std::string fits = input.substr(0, 189);
  const std::string shortText = QVcrypt::Base64EncodeShort(fits);
  FUZZ_CHECK(shortText == Base64EncodeText(fits));
  FUZZ_CHECK(QVcrypt::Base64DecodeShort(shortText) == fits);
  return 0;
}
