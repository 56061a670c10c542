#pragma once
// Base64 of the first generation, on short strings (at most 255 bytes):
// standard alphabet, "=" padding, no line breaks.
#include <string>
#include <string_view>

namespace QVcrypt {

// At most 189 bytes, whose encoding (252 characters) fits a short string;
// a longer input raises QVcrypt::Exception instead of overrunning it.
std::string Base64EncodeShort(std::string_view Input);

// The length must be a multiple of 4, else "Base64: Incorrect string format".
// "=" and characters outside the alphabet read as "/" (63), except that a
// "=" in the third or fourth place of the last group shortens the result.
// Like any short string, Input is cut to its first 255 bytes.
std::string Base64DecodeShort(std::string_view Input);

}  // namespace QVcrypt
