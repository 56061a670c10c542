#pragma once
// What a freshly built first-generation cipher shows before it is keyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"

namespace testsupport {

inline bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  for (auto b : bytes)
    if (b != value) return false;
  return true;
}

// Its constants, and an unkeyed state with IV and chaining block (blockBits
// long) filled with 0xFF.
inline void ExpectIdentity(const QVcrypt::TQV_blockcipher& c, const std::string& algorithm,
                           std::int32_t id, std::int32_t blockBits, std::int32_t maxKeyBits) {
  EXPECT_EQ(c.Algorithm(), algorithm);
  EXPECT_EQ(c.Id(), id);
  EXPECT_EQ(c.BlockSize(), blockBits);
  EXPECT_EQ(c.MaxKeySize(), maxKeyBits);
  EXPECT_FALSE(c.Initialized());
  const std::string wiped(static_cast<std::size_t>(blockBits / 4), 'f');
  EXPECT_EQ(ToHex(c.IV()), wiped);
  EXPECT_EQ(ToHex(c.ChainBlock()), wiped);
}

}  // namespace testsupport
