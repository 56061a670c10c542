/*
 * Base64 on short strings: the encoder turns each group of up to three bytes into four Alphabet
 * characters with "=" padding, and the decoder maps characters back through Value, rebuilding
 * three bytes per group of four. Bad length or too much input raises Exception; no state is kept
 * between calls.
 */
#include "crypto/Base64Short.h"

#include <cstdint>

#include "crypto/QVcrypt.h"

namespace QVcrypt {

namespace {

const std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 189 bytes make 63 groups, encoded as 252 characters.
constexpr std::size_t MaxEncodable = 189;

// Any character outside Alphabet, "=" included, reads as 63, so decoding fails only on length,
// never on content.
unsigned Value(char c) {
  const auto pos = Alphabet.find(c);
  return pos == std::string_view::npos ? 63u : static_cast<unsigned>(pos);
}

}  // namespace

std::string Base64EncodeShort(std::string_view Input) {
  if (Input.size() > MaxEncodable)
    throw Exception("Base64: String too long to encode (more than 189 bytes)");
  std::string result;
  result.reserve((Input.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < Input.size(); i += 3) {
    const std::size_t left = Input.size() - i;
    const unsigned b0 = static_cast<std::uint8_t>(Input[i]);
    const unsigned b1 = left > 1 ? static_cast<std::uint8_t>(Input[i + 1]) : 0u;
    const unsigned b2 = left > 2 ? static_cast<std::uint8_t>(Input[i + 2]) : 0u;
    result += Alphabet[b0 >> 2];
    result += Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    // With one byte left, both the third and fourth characters are padding: "A" (65) gives indices
    // 16 and 16, so "QQ==".
    result += left > 1 ? Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    result += left > 2 ? Alphabet[b2 & 63] : '=';
  }
  return result;
}

std::string Base64DecodeShort(std::string_view Input) {
  // The input is cut before the length check, so only its first ShortStringMax bytes are judged.
  Input = Input.substr(0, ShortStringMax);
  if (Input.size() % 4 != 0) throw Exception("Base64: Incorrect string format");
  std::string result;
  for (std::size_t i = 0; i < Input.size(); i += 4) {
    const unsigned s0 = Value(Input[i]), s1 = Value(Input[i + 1]);
    const unsigned s2 = Value(Input[i + 2]), s3 = Value(Input[i + 3]);
    std::size_t count = 3;
    // Padding is honoured only in the last group; a "=" in the third place yields one byte
    // whatever the fourth holds.
    if (i + 4 == Input.size()) {
      if (Input[i + 2] == '=')
        count = 1;
      else if (Input[i + 3] == '=')
        count = 2;
    }
    // The casts keep the low eight bits: for "QQ==", s0 = s1 = 16 gives 64 | 1 = 65, and count 1
    // keeps only that byte.
    const char bytes[3] = {static_cast<char>((s0 << 2) | ((s1 >> 4) & 3)),
                           static_cast<char>((s1 << 4) | ((s2 >> 2) & 15)),
                           static_cast<char>((s2 << 6) | (s3 & 63))};
    result.append(bytes, count);
  }
  return result;
}

}  // namespace QVcrypt
