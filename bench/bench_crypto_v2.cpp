// CBC throughput of the second-generation ciphers over 8192-byte slices (the
// slice the editor uses), with OpenSSL's DES and DES-EDE3 on the same data.
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "tests/support/des_oracle.h"

namespace {

constexpr std::size_t Slice = 8192;

std::vector<std::uint8_t> Data(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

const std::vector<std::uint8_t> kKey = Data(24, 1);

template <class Cipher, bool Decrypting>
void Ours(benchmark::State& state) {
  Cipher c;
  c.Init(kKey.data(), static_cast<std::uint32_t>(Cipher::GetMaxKeySize()), nullptr);
  std::vector<std::uint8_t> buf = Data(Slice, 2);
  for (auto _ : state) {
    if (Decrypting)
      c.DecryptCBC(buf.data(), buf.data(), Slice);
    else
      c.EncryptCBC(buf.data(), buf.data(), Slice);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Slice));
}

using testsupport::OpenSslDesSchedule;

template <int Enc>
void OpenSslDes(benchmark::State& state) {
  DES_key_schedule ks = OpenSslDesSchedule(kKey.data());
  DES_cblock iv = {};
  std::vector<std::uint8_t> buf = Data(Slice, 2), out(Slice);
  for (auto _ : state) {
    DES_ncbc_encrypt(buf.data(), out.data(), Slice, &ks, &iv, Enc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Slice));
}

template <int Enc>
void OpenSslDesEde3(benchmark::State& state) {
  DES_key_schedule k1 = OpenSslDesSchedule(&kKey[0]), k2 = OpenSslDesSchedule(&kKey[8]),
                   k3 = OpenSslDesSchedule(&kKey[16]);
  DES_cblock iv = {};
  std::vector<std::uint8_t> buf = Data(Slice, 2), out(Slice);
  for (auto _ : state) {
    DES_ede3_cbc_encrypt(buf.data(), out.data(), Slice, &k1, &k2, &k3, &iv, Enc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Slice));
}

}  // namespace

BENCHMARK(Ours<QVcrypt2::TQV_des, false>)->Name("DES_CBC_encrypt");
BENCHMARK(Ours<QVcrypt2::TQV_des, true>)->Name("DES_CBC_decrypt");
BENCHMARK(OpenSslDes<DES_ENCRYPT>)->Name("OpenSSL_DES_CBC_encrypt");
BENCHMARK(OpenSslDes<DES_DECRYPT>)->Name("OpenSSL_DES_CBC_decrypt");
BENCHMARK(Ours<QVcrypt2::TQV_3des, false>)->Name("3DES_CBC_encrypt");
BENCHMARK(Ours<QVcrypt2::TQV_3des, true>)->Name("3DES_CBC_decrypt");
BENCHMARK(OpenSslDesEde3<DES_ENCRYPT>)->Name("OpenSSL_DES_EDE3_CBC_encrypt");
BENCHMARK(OpenSslDesEde3<DES_DECRYPT>)->Name("OpenSSL_DES_EDE3_CBC_decrypt");
BENCHMARK(Ours<QVcrypt2::TQV_tea, false>)->Name("TEA_CBC_encrypt");
BENCHMARK(Ours<QVcrypt2::TQV_tea, true>)->Name("TEA_CBC_decrypt");
BENCHMARK_MAIN();
