/*
 * Converts bytes to and from Base64 with the standard alphabet and '=' padding. Encoding writes
 * one 4-character group per started 3-byte group. Decoding reads whole 4-character groups only and
 * returns how many bytes it wrote. The pointer functions take and return int32 sizes, and the
 * caller gives an output buffer big enough. The string functions size their result themselves.
 */
#include "crypto/Base64Codec.h"

#include <array>
#include <cstddef>

namespace QVcrypt2 {

namespace {

constexpr char Alphabet[64] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
                               'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
                               'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                               'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
                               '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/'};

// 255 lies outside the 6-bit range 0..63, so Decode can tell '=' apart from any alphabet value.
constexpr std::uint8_t Pad = 255;

// Characters outside the alphabet decode as 0.
constexpr std::array<std::uint8_t, 256> MakeValues() {
  std::array<std::uint8_t, 256> v{};
  for (int i = 0; i < 64; ++i)
    v[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::uint8_t>(i);
  v['='] = Pad;
  return v;
}
constexpr auto Values = MakeValues();

// Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
constexpr std::size_t EncodedLength(std::size_t Size) { return (Size + 2) / 3 * 4; }

// Together with the next assert, this holds Base64EncodeMax at the largest input whose encoded
// length still fits the int32 result.
static_assert(EncodedLength(Base64EncodeMax) <= INT32_MAX);
static_assert(EncodedLength(std::size_t{Base64EncodeMax} + 1) > INT32_MAX);

void Encode(const std::uint8_t* in, char* out, std::size_t size) {
  for (; size >= 3; size -= 3, in += 3, out += 4) {
    out[0] = Alphabet[in[0] >> 2];
    out[1] = Alphabet[((in[0] & 3) << 4) | (in[1] >> 4)];
    out[2] = Alphabet[((in[1] & 15) << 2) | (in[2] >> 6)];
    out[3] = Alphabet[in[2] & 63];
  }
  if (size == 0) return;
  // b1 is zeroed when one byte is left, so no byte past the input is read. For the single byte
  // 0x4D this gives Alphabet[19] and Alphabet[16], which makes "TQ==".
  const std::uint8_t b1 = size == 2 ? in[1] : 0;
  out[0] = Alphabet[in[0] >> 2];
  out[1] = Alphabet[((in[0] & 3) << 4) | (b1 >> 4)];
  out[2] = size == 2 ? Alphabet[(b1 & 15) << 2] : '=';
  out[3] = '=';
}

std::size_t Decode(const char* in, std::uint8_t* out, std::size_t size) {
  std::uint8_t* const start = out;
  // A trailing 1 to 3 characters that do not fill a group are ignored.
  for (std::size_t g = 0; g < size / 4; ++g, in += 4) {
    const unsigned s0 = Values[static_cast<unsigned char>(in[0])];
    const unsigned s1 = Values[static_cast<unsigned char>(in[1])];
    const unsigned s2 = Values[static_cast<unsigned char>(in[2])];
    const unsigned s3 = Values[static_cast<unsigned char>(in[3])];
    *out++ = static_cast<std::uint8_t>((s0 << 2) | (s1 >> 4));
    // '=' in the third place means the group carried one byte, and in the fourth place two.
    if (s2 == Pad) continue;
    *out++ = static_cast<std::uint8_t>((s1 << 4) | (s2 >> 2));
    if (s3 == Pad) continue;
    *out++ = static_cast<std::uint8_t>((s2 << 6) | s3);
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::int32_t Base64Encode(const void* Input, void* Output, std::int32_t Size) {
  if (Size <= 0) return 0;
  if (Size > Base64EncodeMax) throw std::length_error("Base64: input too long");
  const auto n = static_cast<std::size_t>(Size);
  Encode(static_cast<const std::uint8_t*>(Input), static_cast<char*>(Output), n);
  return static_cast<std::int32_t>(EncodedLength(n));
}

std::int32_t Base64Decode(const void* Input, void* Output, std::int32_t Size) {
  if (Size <= 0) return 0;
  return static_cast<std::int32_t>(Decode(static_cast<const char*>(Input),
                                          static_cast<std::uint8_t*>(Output),
                                          static_cast<std::size_t>(Size)));
}

std::string Base64EncodeText(std::string_view Str) {
  std::string result(EncodedLength(Str.size()), '\0');
  Encode(reinterpret_cast<const std::uint8_t*>(Str.data()), result.data(), Str.size());
  return result;
}

std::string Base64DecodeText(std::string_view Str) {
  // Reserves 3 bytes per group, then shrinks to what Decode wrote: "TQ==" reserves 3 and keeps 1.
  std::string result(Str.size() / 4 * 3, '\0');
  result.resize(Decode(Str.data(), reinterpret_cast<std::uint8_t*>(result.data()), Str.size()));
  return result;
}

}  // namespace QVcrypt2
