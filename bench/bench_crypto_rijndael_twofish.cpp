// CBC throughput of Rijndael and Twofish with 256-bit keys, run over a
// document in 8192-byte slices as the editor's cipher pass does, beside
// OpenSSL's AES-256-CBC (with the processor's AES instructions) on the same
// data. The closing lines give each figure as a share of OpenSSL's.
// Rijndael's CBC decryption held to the AES-NI engine also runs after AVX
// code before each slice, as it runs in the encryption dialog, beside the
// same without; the last line gives the one as a share of the other.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/bench_support.h"
#include "crypto/Rijndael.h"
#include "crypto/Twofish.h"

namespace {

using benchsupport::Bytes;
using benchsupport::kSlice;

constexpr std::size_t kDocument = 32 * kSlice;

using Data = benchsupport::CipherData;
Data& Shared() {
  static Data d(42, 32, 16, kDocument);
  return d;
}

template <class Cipher, bool Encrypt>
void Library(benchmark::State& state) {
  Data& d = Shared();
  Cipher c;
  c.Init(d.key.data(), 256, d.iv.data());
  benchsupport::CbcSlices(state, c, Encrypt, d.data);
}

// Rijndael on the AES-NI engine, deciphering, with the vector state set
// before each slice: clear, or as AVX code leaves it (see SetUpperHalves).
template <bool AfterAvx>
void AesNiDecrypt(benchmark::State& state) {
  Data& d = Shared();
  QVcrypt::TQV_rijndael c;
  c.UseEngine(QVcrypt::TQV_rijndael::Engine::AesNi);
  c.Init(d.key.data(), 256, d.iv.data());
  benchsupport::SlicesAfter(AfterAvx, state, d.data,
                            [&](std::uint8_t* p) { c.DecryptCBC(p, p, kSlice); });
}

template <bool Encrypt>
void OpenSslAes256(benchmark::State& state) {
  Data& d = Shared();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, d.key.data(), d.iv.data(), Encrypt);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  Bytes out(kSlice);
  benchsupport::Slices(state, d.data, [&](std::uint8_t* p) {
    int len = 0;
    EVP_CipherUpdate(ctx.get(), out.data(), &len, p, static_cast<int>(kSlice));
    std::memcpy(p, out.data(), static_cast<std::size_t>(len));
  });
}

}  // namespace

BENCHMARK(Library<QVcrypt::TQV_rijndael, true>)->Name("Rijndael/EncryptCBC");
BENCHMARK(Library<QVcrypt::TQV_rijndael, false>)->Name("Rijndael/DecryptCBC");
BENCHMARK(Library<QVcrypt::TQV_twofish, true>)->Name("Twofish/EncryptCBC");
BENCHMARK(Library<QVcrypt::TQV_twofish, false>)->Name("Twofish/DecryptCBC");
BENCHMARK(OpenSslAes256<true>)->Name("OpenSSL-AES-256/EncryptCBC");
BENCHMARK(OpenSslAes256<false>)->Name("OpenSSL-AES-256/DecryptCBC");

int main(int argc, char** argv) {
  if (QVcrypt::TQV_rijndael::ProcessorHas(QVcrypt::TQV_rijndael::Engine::AesNi) &&
      benchsupport::HasAvx()) {
    benchmark::RegisterBenchmark("AES-NI/DecryptCBC-clean", AesNiDecrypt<false>);
    benchmark::RegisterBenchmark("AES-NI/DecryptCBC-afterAVX", AesNiDecrypt<true>);
  }
  benchsupport::RateReporter reporter;
  if (!benchsupport::RunBenchmarks(argc, argv, reporter)) return 1;

  const auto peer = reporter.Rates.find("OpenSSL-AES-256/EncryptCBC");
  if (peer != reporter.Rates.end() && peer->second > 0) {
    std::printf("\nMB/s over %zu-byte slices; ratio = share of OpenSSL AES-256-CBC encryption\n",
                kSlice);
    for (const auto& [name, rate] : reporter.Rates)
      std::printf("%-30s %9.1f MB/s  ratio %.3f\n", name.c_str(), rate / 1e6, rate / peer->second);
  }
  benchsupport::PrintAfterAvx(reporter, "AES-NI CBC decryption", "AES-NI/DecryptCBC-afterAVX",
                              "AES-NI/DecryptCBC-clean");
  return 0;
}
