// CBC throughput of CAST-128, CAST-256 and IDEA over the 8192-byte slices the
// editor's cipher pass uses, next to independent implementations of the same
// ciphers on the same data, with the ratios printed at the end of the run.
// IDEA's decryption also runs after AVX code before each slice, as it runs
// in the encryption dialog, beside the same without.
#include <benchmark/benchmark.h>
#include <cryptopp/cast.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <openssl/cast.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_support.h"
#include "crypto/Cast128.h"
#include "crypto/Cast256.h"
#include "crypto/IDEA.h"

namespace {

using benchsupport::Bytes;
using benchsupport::kSlice;
using benchsupport::RandomBytes;
using benchsupport::Slices;

const Bytes kKey = RandomBytes(32, 1);
const Bytes kIV = RandomBytes(16, 2);

Bytes Slice() { return RandomBytes(kSlice, 3); }

template <class Cipher>
void Ours(benchmark::State& state, std::int32_t keyBits, bool encrypt) {
  Cipher c;
  c.Init(kKey.data(), keyBits, kIV.data());
  Bytes data = Slice();
  benchsupport::CbcSlices(state, c, encrypt, data);
}

// IDEA's CBC decryption with the vector state set before each slice: clear,
// or as AVX code leaves it (see SetUpperHalves).
void IdeaDecryptAfter(benchmark::State& state, bool afterAvx) {
  QVcrypt::TQV_idea c;
  c.Init(kKey.data(), 128, kIV.data());
  Bytes data = Slice();
  benchsupport::SlicesAfter(afterAvx, state, data,
                            [&](std::uint8_t* p) { c.DecryptCBC(p, p, kSlice); });
}

void OpenSslCast5(benchmark::State& state, bool encrypt) {
  CAST_KEY ks;
  CAST_set_key(&ks, 16, kKey.data());
  std::uint8_t iv[8];
  std::memcpy(iv, kIV.data(), 8);
  Bytes data = Slice();
  Slices(state, data, [&](std::uint8_t* p) {
    CAST_cbc_encrypt(p, p, kSlice, &ks, iv, encrypt ? CAST_ENCRYPT : CAST_DECRYPT);
  });
}

template <class Block>
void CryptoPPCbc(benchmark::State& state, std::size_t keyBytes, bool encrypt) {
  typename CryptoPP::CBC_Mode<Block>::Encryption enc(kKey.data(), keyBytes, kIV.data());
  typename CryptoPP::CBC_Mode<Block>::Decryption dec(kKey.data(), keyBytes, kIV.data());
  Bytes data = Slice();
  Slices(state, data, [&](std::uint8_t* p) {
    if (encrypt)
      enc.ProcessData(p, p, kSlice);
    else
      dec.ProcessData(p, p, kSlice);
  });
}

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
  if (benchsupport::HasAvx()) {
    benchmark::RegisterBenchmark("Idea/clean/Decrypt",
                                 [](benchmark::State& s) { IdeaDecryptAfter(s, false); });
    benchmark::RegisterBenchmark("Idea/afterAVX/Decrypt",
                                 [](benchmark::State& s) { IdeaDecryptAfter(s, true); });
  }
  benchsupport::RateReporter reporter;
  if (!benchsupport::RunBenchmarks(argc, argv, reporter)) return 1;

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
  benchsupport::PrintAfterAvx(reporter, "IDEA CBC decryption", "Idea/afterAVX/Decrypt",
                              "Idea/clean/Decrypt");
  return 0;
}
