#pragma once
// The key-size rule of the first-generation ciphers: sizes in bits, from 8 to
// MaxKeySize in steps of 8.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "crypto/QVcrypt.h"
#include "support/hex.h"

namespace testsupport {

// A refused size, even after a good one, carries its number in the message
// and leaves the object unkeyed with IV and chaining block wiped; every mode
// then refuses.
inline void ExpectRefusals(QVcrypt::TQV_blockcipher& c, std::initializer_list<std::int32_t> sizes) {
  const std::string name = c.Algorithm();
  const std::string wiped(static_cast<std::size_t>(c.BlockSize() / 4), 'f');
  const Bytes key(33, 0x5A);
  for (std::int32_t size : sizes) {
    SCOPED_TRACE(size);
    c.Init(key.data(), 128, nullptr);
    try {
      c.Init(key.data(), size, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), name + ": Invalid key size - " + std::to_string(size));
    }
    EXPECT_FALSE(c.Initialized());
    EXPECT_EQ(ToHex(c.IV()), wiped);
    EXPECT_EQ(ToHex(c.ChainBlock()), wiped);
    std::uint8_t buf[16] = {};
    try {
      c.EncryptCBC(buf, buf, 16);
      ADD_FAILURE() << "no exception";
    } catch (const QVcrypt::Exception& e) {
      EXPECT_EQ(std::string(e.what()), name + ": Not initialized");
    }
  }
}

// The refusals above for refused, then every size inside the rule accepted.
inline void ExpectKeySizeRule(QVcrypt::TQV_blockcipher& c,
                              std::initializer_list<std::int32_t> refused) {
  ExpectRefusals(c, refused);
  const std::int32_t max = c.MaxKeySize();
  const Bytes key(static_cast<std::size_t>(max / 8), 0x3C);
  for (std::int32_t size = 8; size <= max; size += 8) {
    c.Init(key.data(), size, nullptr);
    ASSERT_TRUE(c.Initialized()) << size;
  }
}

}  // namespace testsupport
