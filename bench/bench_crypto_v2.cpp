// CBC throughput of the second-generation ciphers over 8192-byte slices (the
// slice the editor uses), with OpenSSL's DES and DES-EDE3 on the same data.
// DES's and TEA's decryption also run after AVX code before each slice, as
// they run in the encryption dialog, beside the same without; the last lines
// give the one as a share of the other.
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "tests/support/des_oracle.h"

namespace {

using benchsupport::Bytes;
using benchsupport::kSlice;
using benchsupport::RandomBytes;
using benchsupport::Slices;

const Bytes kKey = RandomBytes(24, 1);

Bytes Slice() { return RandomBytes(kSlice, 2); }

template <class Cipher, bool Decrypting>
void Ours(benchmark::State& state) {
  Cipher c;
  c.Init(kKey.data(), static_cast<std::uint32_t>(Cipher::GetMaxKeySize()), nullptr);
  Bytes buf = Slice();
  benchsupport::CbcSlices(state, c, !Decrypting, buf);
}

// Decryption with the vector state set before each slice: clear, or as AVX
// code leaves it (see SetUpperHalves).
template <class Cipher, bool AfterAvx>
void DecryptAfter(benchmark::State& state) {
  Cipher c;
  c.Init(kKey.data(), static_cast<std::uint32_t>(Cipher::GetMaxKeySize()), nullptr);
  Bytes buf = Slice();
  benchsupport::SlicesAfter(AfterAvx, state, buf,
                            [&](std::uint8_t* p) { c.DecryptCBC(p, p, kSlice); });
}

using testsupport::OpenSslDesSchedule;

// The peers write beside the input, so every slice they see is the same.
template <int Enc>
void OpenSslDes(benchmark::State& state) {
  DES_key_schedule ks = OpenSslDesSchedule(kKey.data());
  DES_cblock iv = {};
  Bytes buf = Slice(), out(kSlice);
  Slices(state, buf,
         [&](std::uint8_t* p) { DES_ncbc_encrypt(p, out.data(), kSlice, &ks, &iv, Enc); });
}

template <int Enc>
void OpenSslDesEde3(benchmark::State& state) {
  DES_key_schedule k1 = OpenSslDesSchedule(&kKey[0]), k2 = OpenSslDesSchedule(&kKey[8]),
                   k3 = OpenSslDesSchedule(&kKey[16]);
  DES_cblock iv = {};
  Bytes buf = Slice(), out(kSlice);
  Slices(state, buf, [&](std::uint8_t* p) {
    DES_ede3_cbc_encrypt(p, out.data(), kSlice, &k1, &k2, &k3, &iv, Enc);
  });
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

int main(int argc, char** argv) {
  if (benchsupport::HasAvx()) {
    benchmark::RegisterBenchmark("DES_CBC_decrypt_clean", DecryptAfter<QVcrypt2::TQV_des, false>);
    benchmark::RegisterBenchmark("DES_CBC_decrypt_afterAVX", DecryptAfter<QVcrypt2::TQV_des, true>);
    benchmark::RegisterBenchmark("TEA_CBC_decrypt_clean", DecryptAfter<QVcrypt2::TQV_tea, false>);
    benchmark::RegisterBenchmark("TEA_CBC_decrypt_afterAVX", DecryptAfter<QVcrypt2::TQV_tea, true>);
  }
  benchsupport::RateReporter reporter;
  if (!benchsupport::RunBenchmarks(argc, argv, reporter)) return 1;
  for (const char* name : {"DES", "TEA"}) {
    const std::string base = std::string(name) + "_CBC_decrypt_";
    benchsupport::PrintAfterAvx(reporter, (std::string(name) + " CBC decryption").c_str(),
                                base + "afterAVX", base + "clean");
  }
  return 0;
}
