#pragma once
// OpenSSL's DES key schedule from 8 raw key bytes, for the oracle checks.
#include <openssl/des.h>

#include <cstdint>
#include <cstring>

namespace testsupport {

inline DES_key_schedule OpenSslDesSchedule(const std::uint8_t* key) {
  DES_cblock k;
  std::memcpy(k, key, 8);
  DES_key_schedule s;
  DES_set_key_unchecked(&k, &s);
  return s;
}

}  // namespace testsupport
