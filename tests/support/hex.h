/*
 * Converts between byte vectors and lowercase hex text, and fills byte vectors from a generator
 * the caller seeds.
 */
#pragma once
// Bytes, their hex form and seeded random bytes, shared by the suites.
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// Pairs digits high then low, skipping spaces and colons anywhere, even inside a pair: "0A:f f"
// gives {0x0A, 0xFF}; any other character throws.
inline Bytes FromHex(std::string_view hex) {
  Bytes out;
  int hi = -1;
  for (char ch : hex) {
    int v;
    if (ch >= '0' && ch <= '9')
      v = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      v = ch - 'A' + 10;
    else if (ch == ' ' || ch == ':')
      continue;
    else
      throw std::invalid_argument("bad hex digit");
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  // A digit still waiting for its partner means the count of digits was odd.
  if (hi >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

inline std::string ToHex(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    // High nibble then low, always lowercase: 0xAB gives "ab".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline std::string ToHex(const void* p, std::size_t n) {
  return ToHex(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(p), n));
}

// Seeded, so a failing case can be run again.
inline Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  // Keeps the low eight bits of each 32-bit draw, so the same seed always gives the same bytes.
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

}  // namespace testsupport
