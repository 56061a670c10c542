#pragma once
// Document files computed without the editor: the cipher passes that OpenSSL
// can do, and the CHR and BIT transpositions written out from their rule.
#include <openssl/aes.h>
#include <openssl/blowfish.h>
#include <openssl/cast.h>
#include <openssl/des.h>
#include <openssl/rc2.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/core/velcryptjob.h"

namespace testsupport {

// The key is the start of SHA-1(password's first 255 bytes) + twelve 0xFF
// bytes.
inline void OracleKeyBuffer(const std::string& password, std::uint8_t (&kb)[32]) {
  std::memset(kb, 0xFF, sizeof kb);
  const std::string p = password.substr(0, 255);
  SHA1(reinterpret_cast<const unsigned char*>(p.data()), p.size(), kb);
}

// The passes OracleFile can do.
inline constexpr std::initializer_list<int> OracleCipherSteps = {psDES, psBlowfish, psRijndael,
                                                                 psCast128, psRC2};

// The document file of one cipher pass, from OpenSSL: the initial vector is
// the encryption of an all-0xFF block (first generation) or of an all-zero
// block (second generation, DES); CBC over the whole blocks; a short tail
// XORed with the encryption of the last chaining block.
inline std::string OracleFile(int step, const std::string& password, const std::string& plain) {
  std::uint8_t kb[32];
  OracleKeyBuffer(password, kb);

  std::size_t B = 8;
  std::uint8_t iv[16];
  std::memset(iv, step == psDES ? 0x00 : 0xFF, sizeof iv);
  DES_key_schedule des;
  BF_KEY bf;
  CAST_KEY cast;
  RC2_KEY rc2;
  AES_KEY aes;
  std::function<void(const std::uint8_t*, std::uint8_t*)> ecb;
  std::function<void(const std::uint8_t*, std::uint8_t*, std::size_t, std::uint8_t*)> cbc;
  switch (step) {
    case psDES:
      DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(kb), &des);
      ecb = [&](auto in, auto out) {
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in)),
                        reinterpret_cast<DES_cblock*>(out), &des, DES_ENCRYPT);
      };
      cbc = [&](auto in, auto out, auto n, auto v) {
        DES_ncbc_encrypt(in, out, static_cast<long>(n), &des, reinterpret_cast<DES_cblock*>(v),
                         DES_ENCRYPT);
      };
      break;
    case psBlowfish:
      BF_set_key(&bf, 32, kb);
      ecb = [&](auto in, auto out) { BF_ecb_encrypt(in, out, &bf, BF_ENCRYPT); };
      cbc = [&](auto in, auto out, auto n, auto v) {
        BF_cbc_encrypt(in, out, static_cast<long>(n), &bf, v, BF_ENCRYPT);
      };
      break;
    case psCast128:
      CAST_set_key(&cast, 16, kb);
      ecb = [&](auto in, auto out) { CAST_ecb_encrypt(in, out, &cast, CAST_ENCRYPT); };
      cbc = [&](auto in, auto out, auto n, auto v) {
        CAST_cbc_encrypt(in, out, static_cast<long>(n), &cast, v, CAST_ENCRYPT);
      };
      break;
    case psRC2:
      RC2_set_key(&rc2, 32, kb, 1024);
      ecb = [&](auto in, auto out) { RC2_ecb_encrypt(in, out, &rc2, RC2_ENCRYPT); };
      cbc = [&](auto in, auto out, auto n, auto v) {
        RC2_cbc_encrypt(in, out, static_cast<long>(n), &rc2, v, RC2_ENCRYPT);
      };
      break;
    case psRijndael:
      B = 16;
      AES_set_encrypt_key(kb, 256, &aes);
      ecb = [&](auto in, auto out) { AES_encrypt(in, out, &aes); };
      cbc = [&](auto in, auto out, auto n, auto v) {
        AES_cbc_encrypt(in, out, n, &aes, v, AES_ENCRYPT);
      };
      break;
    default:
      throw std::logic_error("no oracle");
  }
  ecb(iv, iv);
  std::string out = plain;
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  const std::size_t whole = plain.size() / B * B;
  if (whole) cbc(o, o, whole, iv);  // leaves the last ciphertext block in iv
  std::uint8_t t[16];
  ecb(iv, t);
  for (std::size_t j = whole; j < out.size(); ++j) o[j] ^= t[j - whole];
  return out;
}

// A CHR (bytes) or BIT (bits; bit i is bit i % 8 of byte i / 8, from the
// least significant) pass as the rules state it, one unit at a time and no
// faster path: Permute moves unit k to Perm[k]; a short block folds the key
// with a stack, the place below m whose unit lies beyond taking the unit
// that waited last.
inline std::string TranspositionReference(bool bits, const std::vector<std::uint16_t>& perm,
                                          const std::string& in, bool encrypt) {
  const std::size_t N = perm.size(), B = bits ? N / 8 : N;
  std::string out = in;
  auto get = [&](std::size_t base, std::size_t u) -> int {
    return bits ? (static_cast<std::uint8_t>(in[base + u / 8]) >> (u % 8)) & 1
                : static_cast<std::uint8_t>(in[base + u]);
  };
  auto put = [&](std::size_t base, std::size_t u, int v) {
    if (!bits) {
      out[base + u] = static_cast<char>(v);
    } else {
      auto& c = reinterpret_cast<std::uint8_t&>(out[base + u / 8]);
      c = static_cast<std::uint8_t>((c & ~(1u << (u % 8))) | (unsigned(v) << (u % 8)));
    }
  };
  for (std::size_t base = 0; base < in.size(); base += B) {
    const std::size_t m = std::min(B, in.size() - base) * (bits ? 8 : 1);
    std::vector<std::pair<std::size_t, std::size_t>> moves;  // (from j, to place) for Permute
    std::vector<std::size_t> stack;
    for (std::size_t j = 0; j < N; ++j) {
      if (j < m && perm[j] < m)
        moves.emplace_back(j, perm[j]);
      else if (j < m)
        stack.push_back(j);
      else if (perm[j] < m) {
        moves.emplace_back(stack.back(), perm[j]);
        stack.pop_back();
      }
    }
    for (auto [s, t] : moves) {
      if (encrypt)
        put(base, t, get(base, s));
      else
        put(base, s, get(base, t));
    }
  }
  return out;
}

}  // namespace testsupport
