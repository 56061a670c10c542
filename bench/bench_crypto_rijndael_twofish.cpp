// CBC throughput of Rijndael and Twofish with 256-bit keys, run over a
// document in 8192-byte slices as the editor's cipher pass does, beside
// OpenSSL's AES-256-CBC (with the processor's AES instructions) on the same
// data. The closing lines give each figure as a share of OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/Rijndael.h"
#include "crypto/Twofish.h"

namespace {

constexpr int kSlice = 8192;
constexpr int kDocument = 32 * kSlice;

struct Data {
  std::vector<std::uint8_t> key, iv, buffer;
  Data() : key(32), iv(16), buffer(kDocument) {
    std::mt19937 rng(42);
    for (auto* v : {&key, &iv, &buffer})
      for (auto& b : *v) b = static_cast<std::uint8_t>(rng());
  }
};
Data& Shared() {
  static Data d;
  return d;
}

template <class Cipher, bool Encrypt>
void Library(benchmark::State& state) {
  Data& d = Shared();
  Cipher c;
  c.Init(d.key.data(), 256, d.iv.data());
  for (auto _ : state) {
    for (int pos = 0; pos < kDocument; pos += kSlice) {
      std::uint8_t* p = d.buffer.data() + pos;
      if constexpr (Encrypt)
        c.EncryptCBC(p, p, kSlice);
      else
        c.DecryptCBC(p, p, kSlice);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kDocument);
}

template <bool Encrypt>
void OpenSslAes256(benchmark::State& state) {
  Data& d = Shared();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, d.key.data(), d.iv.data(), Encrypt);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::vector<std::uint8_t> out(kSlice);
  for (auto _ : state) {
    for (int pos = 0; pos < kDocument; pos += kSlice) {
      std::uint8_t* p = d.buffer.data() + pos;
      int len = 0;
      EVP_CipherUpdate(ctx.get(), out.data(), &len, p, kSlice);
      std::memcpy(p, out.data(), static_cast<std::size_t>(len));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kDocument);
}

// Collects bytes per second per benchmark while the console shows the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      const auto it = r.counters.find("bytes_per_second");
      if (r.run_type == Run::RT_Iteration && it != r.counters.end())
        rates[r.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(Library<QVcrypt::TQV_rijndael, true>)->Name("Rijndael/EncryptCBC");
BENCHMARK(Library<QVcrypt::TQV_rijndael, false>)->Name("Rijndael/DecryptCBC");
BENCHMARK(Library<QVcrypt::TQV_twofish, true>)->Name("Twofish/EncryptCBC");
BENCHMARK(Library<QVcrypt::TQV_twofish, false>)->Name("Twofish/DecryptCBC");
BENCHMARK(OpenSslAes256<true>)->Name("OpenSSL-AES-256/EncryptCBC");
BENCHMARK(OpenSslAes256<false>)->Name("OpenSSL-AES-256/DecryptCBC");

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto peer = reporter.rates.find("OpenSSL-AES-256/EncryptCBC");
  if (peer == reporter.rates.end() || peer->second <= 0) return 0;
  std::printf("\nMB/s over %d-byte slices; ratio = share of OpenSSL AES-256-CBC encryption\n",
              kSlice);
  for (const auto& [name, rate] : reporter.rates)
    std::printf("%-30s %9.1f MB/s  ratio %.3f\n", name.c_str(), rate / 1e6, rate / peer->second);
  return 0;
}
