// CBC throughput of Blowfish, RC5 and RC6 over the editor's 8192-byte slices,
// each beside an independent implementation run on the same data: OpenSSL's
// Blowfish, Crypto++'s RC5 (12 rounds) and RC6. Blowfish's decryption also
// runs after AVX code before each slice, as it runs in the encryption
// dialog, beside the same without; the last line gives the one as a share
// of the other.
#include <benchmark/benchmark.h>
#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>
#include <cryptopp/rc6.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/bench_support.h"
#include "crypto/Blowfish.h"
#include "crypto/RC5.h"
#include "crypto/RC6.h"

namespace {

using benchsupport::Bytes;
using benchsupport::kSlice;
using benchsupport::Slices;

constexpr std::int32_t kKeyBits = 256;  // what the editor's passes use

using Data = benchsupport::CipherData;
const Data& TheData() {
  static const Data d(2718, 32, 16, kSlice);
  return d;
}

enum Direction { kEncrypt, kDecrypt };

template <class Cipher, Direction Dir>
void Ours(benchmark::State& state) {
  const Data& d = TheData();
  Cipher c;
  c.Init(d.key.data(), kKeyBits, d.iv.data());
  Bytes buf = d.data;
  benchsupport::CbcSlices(state, c, Dir == kEncrypt, buf);
}

// Blowfish's decryption with the vector state set before each slice: clear,
// or as AVX code leaves it (see SetUpperHalves).
template <bool AfterAvx>
void BlowfishDecrypt(benchmark::State& state) {
  const Data& d = TheData();
  QVcrypt::TQV_blowfish c;
  c.Init(d.key.data(), kKeyBits, d.iv.data());
  Bytes buf = d.data;
  benchsupport::SlicesAfter(AfterAvx, state, buf,
                            [&](std::uint8_t* p) { c.DecryptCBC(p, p, kSlice); });
}

template <Direction Dir>
void OpenSslBlowfish(benchmark::State& state) {
  const Data& d = TheData();
  BF_KEY key;
  BF_set_key(&key, kKeyBits / 8, d.key.data());
  std::uint8_t iv[8];
  std::memcpy(iv, d.iv.data(), 8);
  Bytes buf = d.data;
  Slices(state, buf, [&](std::uint8_t* p) {
    BF_cbc_encrypt(p, p, kSlice, &key, iv, Dir == kEncrypt ? BF_ENCRYPT : BF_DECRYPT);
  });
}

template <class Mode, int Rounds>
void CryptoPlusPlus(benchmark::State& state) {
  const Data& d = TheData();
  Mode mode;
  mode.SetKey(
      d.key.data(), kKeyBits / 8,
      CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), Rounds)(
          CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(d.iv.data(), mode.IVSize())));
  Bytes buf = d.data;
  Slices(state, buf, [&](std::uint8_t* p) { mode.ProcessData(p, p, kSlice); });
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

int main(int argc, char** argv) {
  if (benchsupport::HasAvx()) {
    benchmark::RegisterBenchmark("Blowfish/DecryptCBC-clean", BlowfishDecrypt<false>);
    benchmark::RegisterBenchmark("Blowfish/DecryptCBC-afterAVX", BlowfishDecrypt<true>);
  }
  benchsupport::RateReporter reporter;
  if (!benchsupport::RunBenchmarks(argc, argv, reporter)) return 1;
  benchsupport::PrintAfterAvx(reporter, "Blowfish CBC decryption", "Blowfish/DecryptCBC-afterAVX",
                              "Blowfish/DecryptCBC-clean");
  return 0;
}
