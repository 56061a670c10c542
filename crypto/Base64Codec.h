#pragma once
// Base64 of the second generation: standard alphabet, "=" padding, no line
// breaks. The decoder never complains: a trailing incomplete group is
// dropped, and a group with padding simply yields fewer bytes.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QVcrypt2 {

// Writes ((Size + 2) / 3) * 4 characters to Output and returns that count
// (0 for Size <= 0). A Size whose count would not fit the result
// (above Base64EncodeMax) raises std::length_error and writes nothing.
inline constexpr std::int32_t Base64EncodeMax = 1610612733;
std::int32_t Base64Encode(const void* Input, void* Output, std::int32_t Size);
// Decodes Size / 4 whole groups; Output needs (Size / 4) * 3 bytes. Returns
// the number of bytes written.
std::int32_t Base64Decode(const void* Input, void* Output, std::int32_t Size);

std::string Base64EncodeText(std::string_view Str);
std::string Base64DecodeText(std::string_view Str);

}  // namespace QVcrypt2
