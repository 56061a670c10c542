// CBC throughput of CAST-128, CAST-256 and IDEA over the 8192-byte slices the
// editor's cipher pass uses, next to independent implementations of the same
// ciphers on the same data, with the ratios printed at the end of the run.
#include <benchmark/benchmark.h>
#include <cryptopp/cast.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <openssl/cast.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypto/Cast128.h"
#include "crypto/Cast256.h"
#include "crypto/IDEA.h"

namespace {

constexpr std::size_t kSlice = 8192;

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

const std::vector<std::uint8_t> kKey = RandomBytes(32, 1);
const std::vector<std::uint8_t> kIV = RandomBytes(16, 2);

// Runs Step over one 8192-byte slice, in place, per iteration; the chain
// runs on from slice to slice as in the editor.
template <class Step>
void Slices(benchmark::State& state, Step step) {
  auto data = RandomBytes(kSlice, 3);
  for (auto _ : state) {
    step(data.data());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSlice));
}

template <class Cipher>
void Ours(benchmark::State& state, std::int32_t keyBits, bool encrypt) {
  Cipher c;
  c.Init(kKey.data(), keyBits, kIV.data());
  Slices(state, [&](std::uint8_t* p) {
    if (encrypt)
      c.EncryptCBC(p, p, kSlice);
    else
      c.DecryptCBC(p, p, kSlice);
  });
}

void OpenSslCast5(benchmark::State& state, bool encrypt) {
  CAST_KEY ks;
  CAST_set_key(&ks, 16, kKey.data());
  std::uint8_t iv[8];
  std::memcpy(iv, kIV.data(), 8);
  Slices(state, [&](std::uint8_t* p) {
    CAST_cbc_encrypt(p, p, kSlice, &ks, iv, encrypt ? CAST_ENCRYPT : CAST_DECRYPT);
  });
}

template <class Block>
void CryptoPPCbc(benchmark::State& state, std::size_t keyBytes, bool encrypt) {
  typename CryptoPP::CBC_Mode<Block>::Encryption enc(kKey.data(), keyBytes, kIV.data());
  typename CryptoPP::CBC_Mode<Block>::Decryption dec(kKey.data(), keyBytes, kIV.data());
  Slices(state, [&](std::uint8_t* p) {
    if (encrypt)
      enc.ProcessData(p, p, kSlice);
    else
      dec.ProcessData(p, p, kSlice);
  });
}

// Keeps each run's throughput (the median when repetitions are asked for)
// so the ratios can follow the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) Rates[r.run_name.function_name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Rates;
};

}  // namespace

int main(int argc, char** argv) {
  // Names are cipher/implementation/direction; the ratios pair them up.
  for (const char* dir : {"Encrypt", "Decrypt"}) {
    const bool enc = dir[0] == 'E';
    const std::string d = dir;
    benchmark::RegisterBenchmark(("Cast128/ours/" + d).c_str(), [enc](benchmark::State& s) {
      Ours<QVcrypt::TQV_cast128>(s, 128, enc);
    });
    benchmark::RegisterBenchmark(("Cast128/peer/" + d).c_str(),
                                 [enc](benchmark::State& s) { OpenSslCast5(s, enc); });
    benchmark::RegisterBenchmark(("Idea/ours/" + d).c_str(), [enc](benchmark::State& s) {
      Ours<QVcrypt::TQV_idea>(s, 128, enc);
    });
    benchmark::RegisterBenchmark(("Idea/peer/" + d).c_str(), [enc](benchmark::State& s) {
      CryptoPPCbc<CryptoPP::IDEA>(s, 16, enc);
    });
    benchmark::RegisterBenchmark(("Cast256/ours/" + d).c_str(), [enc](benchmark::State& s) {
      Ours<QVcrypt::TQV_cast256>(s, 256, enc);
    });
    benchmark::RegisterBenchmark(("Cast256/peer/" + d).c_str(), [enc](benchmark::State& s) {
      CryptoPPCbc<CryptoPP::CAST256>(s, 32, enc);
    });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  struct Pair {
    const char* label;
    std::string name;
  };
  const Pair pairs[] = {{"CAST-128 vs OpenSSL CAST5", "Cast128"},
                        {"IDEA vs Crypto++ IDEA", "Idea"},
                        {"CAST-256 vs Crypto++ CAST256", "Cast256"}};
  std::printf("\n%-30s %-8s %10s %10s %7s\n", "CBC, 8192-byte slices", "", "ours MB/s", "peer MB/s",
              "ratio");
  for (const auto& p : pairs)
    for (const char* dir : {"Encrypt", "Decrypt"}) {
      const auto a = reporter.Rates.find(p.name + "/ours/" + dir);
      const auto b = reporter.Rates.find(p.name + "/peer/" + dir);
      if (a == reporter.Rates.end() || b == reporter.Rates.end()) continue;
      std::printf("%-30s %-8s %10.1f %10.1f %7.2f\n", p.label, dir, a->second / 1e6,
                  b->second / 1e6, a->second / b->second);
    }
  return 0;
}
