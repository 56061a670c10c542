// CBC throughput of GOST, MISTY1 and RC2 over the editor's 8192-byte slices,
// with OpenSSL's RC2 (1024 effective bits) on the same data for comparison,
// and Botan's GOST and MISTY1 for a sense of scale where OpenSSL has none.
#include <benchmark/benchmark.h>
#include <botan/cipher_mode.h>
#include <openssl/rc2.h>

#include <cstdint>

#include "bench/bench_support.h"
#include "crypto/Gost.h"
#include "crypto/Misty1.h"
#include "crypto/RC2.h"

namespace {

using benchsupport::Bytes;
using benchsupport::kSlice;
using benchsupport::Slices;

constexpr std::size_t kSlices = 8;  // 64 KiB per iteration

// Each call returns a new buffer, so one benchmark's in-place ciphering never carries into
// another's input.
Bytes Data() { return benchsupport::RandomBytes(kSlice * kSlices, 12345); }

// The editor's key: a 20-byte digest followed by twelve 0xFF bytes.
const std::uint8_t kKey[32] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e, 0x25,
                               0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d, 0xff, 0xff,
                               0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

template <class Cipher, bool Encrypt, std::int32_t KeyBits>
void BM_Cbc(benchmark::State& state) {
  Cipher c;
  c.Init(kKey, KeyBits, nullptr);
  Bytes data = Data();
  benchsupport::CbcSlices(state, c, Encrypt, data);
}

template <int Mode>
void BM_OpenSslRc2Cbc(benchmark::State& state) {
  RC2_KEY schedule;
  // Takes all 32 key bytes with 1024 effective bits, the most RC2 allows, so the schedule is not
  // cut down.
  RC2_set_key(&schedule, 32, kKey, 1024);
  // Starts at zero, and RC2_cbc_encrypt writes the last ciphertext block back into it, so the
  // chain runs on across slices as in one long pass.
  std::uint8_t iv[8] = {};
  Bytes data = Data();
  Slices(state, data, [&](std::uint8_t* p) { RC2_cbc_encrypt(p, p, kSlice, &schedule, iv, Mode); });
}

void BM_BotanCbc(benchmark::State& state, const char* mode, std::size_t keyBytes, bool encrypt) {
  // Throws if this Botan build lacks the mode, which ends the run instead of skipping the
  // benchmark.
  auto c =
      Botan::Cipher_Mode::create_or_throw(mode, encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
  c->set_key(kKey, keyBytes);
  const std::uint8_t iv[8] = {};
  // Started once, outside the loop, so each process call carries the chain on from the slice
  // before; 8192 is a whole number of 8-byte blocks, as NoPadding needs.
  c->start(iv, sizeof iv);
  Bytes data = Data();
  Slices(state, data, [&](std::uint8_t* p) { c->process(p, kSlice); });
}

using QVcrypt::TQV_gost;
using QVcrypt::TQV_misty1;
using QVcrypt::TQV_rc2;

// The key bits here match the byte counts given to the peers: 256 for GOST and RC2 (32 bytes), 128
// for MISTY1 (16 bytes).
BENCHMARK_TEMPLATE(BM_Cbc, TQV_gost, true, 256)->Name("Gost_Encrypt");
BENCHMARK_TEMPLATE(BM_Cbc, TQV_gost, false, 256)->Name("Gost_Decrypt");
BENCHMARK_TEMPLATE(BM_Cbc, TQV_misty1, true, 128)->Name("Misty1_Encrypt");
BENCHMARK_TEMPLATE(BM_Cbc, TQV_misty1, false, 128)->Name("Misty1_Decrypt");
BENCHMARK_TEMPLATE(BM_Cbc, TQV_rc2, true, 256)->Name("RC2_Encrypt");
BENCHMARK_TEMPLATE(BM_Cbc, TQV_rc2, false, 256)->Name("RC2_Decrypt");
BENCHMARK_TEMPLATE(BM_OpenSslRc2Cbc, RC2_ENCRYPT)->Name("OpenSSL_RC2_Encrypt");
BENCHMARK_TEMPLATE(BM_OpenSslRc2Cbc, RC2_DECRYPT)->Name("OpenSSL_RC2_Decrypt");
// The run is reported as BM_BotanCbc/Botan_Gost_Encrypt, since BENCHMARK_CAPTURE joins the
// function name and the label.
BENCHMARK_CAPTURE(BM_BotanCbc, Botan_Gost_Encrypt,
                  "GOST-28147-89(R3411_94_TestParam)/CBC/NoPadding", 32, true);
BENCHMARK_CAPTURE(BM_BotanCbc, Botan_Gost_Decrypt,
                  "GOST-28147-89(R3411_94_TestParam)/CBC/NoPadding", 32, false);
BENCHMARK_CAPTURE(BM_BotanCbc, Botan_Misty1_Encrypt, "MISTY1/CBC/NoPadding", 16, true);
BENCHMARK_CAPTURE(BM_BotanCbc, Botan_Misty1_Decrypt, "MISTY1/CBC/NoPadding", 16, false);

}  // namespace

// The library's own main prints only its table, with no ratios.
BENCHMARK_MAIN();
