#pragma once
// A Crypto++ block cipher as the oracle of CrossCheck.
#include <cryptopp/modes.h>

#include <algorithm>
#include <memory>

#include "support/cipher_checks.h"

namespace testsupport {

// Block is keyed with the case's key bytes followed by zeros up to KeyBytes,
// which is how the library takes a short key.
template <class Block>
Oracle CryptoPPOracle(const Bytes& key, std::size_t KeyBytes) {
  Bytes padded(KeyBytes, 0);
  std::copy(key.begin(), key.end(), padded.begin());
  auto enc = std::make_shared<typename Block::Encryption>(padded.data(), padded.size());
  auto dec = std::make_shared<typename Block::Decryption>(padded.data(), padded.size());
  Oracle o;
  o.Encrypt = [enc](const std::uint8_t* in, std::uint8_t* out) { enc->ProcessBlock(in, out); };
  o.Decrypt = [dec](const std::uint8_t* in, std::uint8_t* out) { dec->ProcessBlock(in, out); };
  o.Cbc = [padded](const Bytes& iv, const Bytes& whole) {
    typename CryptoPP::CBC_Mode<Block>::Encryption cbc(padded.data(), padded.size(), iv.data());
    Bytes out(whole.size());
    if (!whole.empty()) cbc.ProcessData(out.data(), whole.data(), whole.size());
    return out;
  };
  return o;
}

}  // namespace testsupport
