// CBC throughput of Blowfish, RC5 and RC6 over the editor's 8192-byte slices,
// each beside an independent implementation run on the same data: OpenSSL's
// Blowfish, Crypto++'s RC5 (12 rounds) and RC6.
#include <benchmark/benchmark.h>
#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>
#include <cryptopp/rc6.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "crypto/Blowfish.h"
#include "crypto/RC5.h"
#include "crypto/RC6.h"

namespace {

constexpr std::size_t kSlice = 8192;
constexpr std::int32_t kKeyBits = 256;  // what the editor's passes use

struct Data {
  std::uint8_t key[32];
  std::uint8_t iv[16];
  std::vector<std::uint8_t> slice;
  Data() : slice(kSlice) {
    std::mt19937 rng(2718);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : iv) b = static_cast<std::uint8_t>(rng());
    for (auto& b : slice) b = static_cast<std::uint8_t>(rng());
  }
};
const Data& TheData() {
  static const Data d;
  return d;
}

enum Direction { kEncrypt, kDecrypt };

// The editor's use: the same object, one slice after another, in place.
template <class Cipher, Direction Dir>
void Ours(benchmark::State& state) {
  const Data& d = TheData();
  Cipher c;
  c.Init(d.key, kKeyBits, d.iv);
  std::vector<std::uint8_t> buf = d.slice;
  for (auto _ : state) {
    if constexpr (Dir == kEncrypt)
      c.EncryptCBC(buf.data(), buf.data(), kSlice);
    else
      c.DecryptCBC(buf.data(), buf.data(), kSlice);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSlice));
}

template <Direction Dir>
void OpenSslBlowfish(benchmark::State& state) {
  const Data& d = TheData();
  BF_KEY key;
  BF_set_key(&key, kKeyBits / 8, d.key);
  std::uint8_t iv[8];
  std::memcpy(iv, d.iv, 8);
  std::vector<std::uint8_t> buf = d.slice;
  for (auto _ : state) {
    BF_cbc_encrypt(buf.data(), buf.data(), kSlice, &key, iv,
                   Dir == kEncrypt ? BF_ENCRYPT : BF_DECRYPT);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSlice));
}

template <class Mode, int Rounds>
void CryptoPlusPlus(benchmark::State& state) {
  const Data& d = TheData();
  Mode mode;
  mode.SetKey(d.key, kKeyBits / 8,
              CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), Rounds)(
                  CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(d.iv, mode.IVSize())));
  std::vector<std::uint8_t> buf = d.slice;
  for (auto _ : state) {
    mode.ProcessData(buf.data(), buf.data(), kSlice);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSlice));
}

using QVcrypt::TQV_blowfish;
using QVcrypt::TQV_rc5;
using QVcrypt::TQV_rc6;

BENCHMARK(Ours<TQV_blowfish, kEncrypt>)->Name("Blowfish/EncryptCBC");
BENCHMARK(OpenSslBlowfish<kEncrypt>)->Name("OpenSSL_BF/EncryptCBC");
BENCHMARK(Ours<TQV_blowfish, kDecrypt>)->Name("Blowfish/DecryptCBC");
BENCHMARK(OpenSslBlowfish<kDecrypt>)->Name("OpenSSL_BF/DecryptCBC");

BENCHMARK(Ours<TQV_rc5, kEncrypt>)->Name("RC5/EncryptCBC");
BENCHMARK(CryptoPlusPlus<CryptoPP::CBC_Mode<CryptoPP::RC5>::Encryption, 12>)
    ->Name("CryptoPP_RC5/EncryptCBC");
BENCHMARK(Ours<TQV_rc5, kDecrypt>)->Name("RC5/DecryptCBC");
BENCHMARK(CryptoPlusPlus<CryptoPP::CBC_Mode<CryptoPP::RC5>::Decryption, 12>)
    ->Name("CryptoPP_RC5/DecryptCBC");

BENCHMARK(Ours<TQV_rc6, kEncrypt>)->Name("RC6/EncryptCBC");
BENCHMARK(CryptoPlusPlus<CryptoPP::CBC_Mode<CryptoPP::RC6>::Encryption, 20>)
    ->Name("CryptoPP_RC6/EncryptCBC");
BENCHMARK(Ours<TQV_rc6, kDecrypt>)->Name("RC6/DecryptCBC");
BENCHMARK(CryptoPlusPlus<CryptoPP::CBC_Mode<CryptoPP::RC6>::Decryption, 20>)
    ->Name("CryptoPP_RC6/DecryptCBC");

}  // namespace

BENCHMARK_MAIN();
