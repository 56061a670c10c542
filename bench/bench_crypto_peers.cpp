// Every cipher of the library in CBC over the editor's 8192-byte slices, both
// directions and in place, beside every independent implementation of the
// same cipher that OpenSSL, Crypto++ and Botan offer, all on the same data in
// one run: a 256 KiB document, and for AES-256 a 64 MiB one as well.
// The closing table sets each of our figures against the best peer's.
//
// Peers with a differing variant run at the same cost: Crypto++'s GOST has
// other S-boxes, Crypto++'s TEA the published round function.
#include <benchmark/benchmark.h>
#include <botan/cipher_mode.h>
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/gost.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc2.h>
#include <cryptopp/rc5.h>
#include <cryptopp/rc6.h>
#include <cryptopp/tea.h>
#include <cryptopp/twofish.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "crypto/Blowfish.h"
#include "crypto/Cast128.h"
#include "crypto/Cast256.h"
#include "crypto/Gost.h"
#include "crypto/IDEA.h"
#include "crypto/Misty1.h"
#include "crypto/QVdes.h"
#include "crypto/QVtea.h"
#include "crypto/RC2.h"
#include "crypto/RC5.h"
#include "crypto/RC6.h"
#include "crypto/Rijndael.h"
#include "crypto/Twofish.h"

namespace {

using benchsupport::Bytes;
using benchsupport::kSlice;
using benchsupport::Slices;

// A document that stays in the second-level cache, and one far beyond the
// last-level cache, for AES, whose speed there is bound by memory as well.
constexpr std::size_t kDocument = 32 * kSlice;
constexpr std::size_t kLargeDocument = std::size_t{64} << 20;
const Bytes kKey = benchsupport::RandomBytes(32, 1);
const Bytes kIV = benchsupport::RandomBytes(16, 2);

// One implementation of one cipher: a name and a factory of a runner that
// enciphers or deciphers one slice in place, chaining across calls.
using Runner = std::function<void(std::uint8_t*)>;
struct Impl {
  std::string who;
  std::function<Runner(bool encrypt)> make;
};
struct Cipher {
  std::string name;
  std::vector<Impl> impls;         // ours first
  std::size_t buffer = kDocument;  // bytes run through per iteration, slice by slice
};

// A runner over one of our ciphers, keyed, called as the editor's pass calls
// it.
template <class C>
Runner OursRunner(std::shared_ptr<C> c, bool encrypt) {
  return [c = std::move(c), encrypt](std::uint8_t* p) {
    if (encrypt)
      c->EncryptCBC(p, p, kSlice);
    else
      c->DecryptCBC(p, p, kSlice);
  };
}

// Our first-generation ciphers.
template <class C>
Impl Ours(std::int32_t keyBits) {
  return {"ours", [keyBits](bool encrypt) -> Runner {
            auto c = std::make_shared<C>();
            c->Init(kKey.data(), keyBits, kIV.data());
            return OursRunner(std::move(c), encrypt);
          }};
}

// Rijndael held to one engine; none where the processor lacks it.
Impl OursRijndael(QVcrypt::TQV_rijndael::Engine engine, const char* name) {
  return {std::string("ours, ") + name, [engine](bool encrypt) -> Runner {
            auto c = std::make_shared<QVcrypt::TQV_rijndael>();
            if (!c->UseEngine(engine)) return nullptr;
            c->Init(kKey.data(), 256, kIV.data());
            return OursRunner(std::move(c), encrypt);
          }};
}

// Our second-generation ciphers.
template <class C>
Impl Ours2(std::uint32_t keyBits) {
  return {"ours", [keyBits](bool encrypt) -> Runner {
            auto c = std::make_shared<C>();
            c->Init(kKey.data(), keyBits, kIV.data());
            return OursRunner(std::move(c), encrypt);
          }};
}

Impl OpenSsl(const char* name, std::size_t keyBytes, int rc2Bits = 0) {
  return {
      std::string("OpenSSL ") + name, [=](bool encrypt) -> Runner {
        const EVP_CIPHER* type = EVP_get_cipherbyname(name);
        if (type == nullptr) return nullptr;
        std::shared_ptr<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        if (EVP_CipherInit_ex(ctx.get(), type, nullptr, nullptr, nullptr, encrypt) != 1 ||
            EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(keyBytes)) != 1)
          return nullptr;
        if (rc2Bits != 0)
          EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_SET_RC2_KEY_BITS, rc2Bits, nullptr);
        if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, kKey.data(), kIV.data(), encrypt) != 1)
          return nullptr;
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        // In place, as the others run: EVP allows out == in for CBC.
        return [ctx](std::uint8_t* p) {
          int len = 0;
          EVP_CipherUpdate(ctx.get(), p, &len, p, static_cast<int>(kSlice));
        };
      }};
}

template <class Block>
Impl CryptoPP(const char* name, std::size_t keyBytes,
              const CryptoPP::NameValuePairs& extra = CryptoPP::g_nullNameValuePairs) {
  return {std::string("Crypto++ ") + name, [keyBytes, &extra](bool encrypt) -> Runner {
            const auto iv = CryptoPP::MakeParameters(
                CryptoPP::Name::IV(),
                CryptoPP::ConstByteArrayParameter(kIV.data(), Block::BLOCKSIZE), false);
            const CryptoPP::CombinedNameValuePairs params(extra, iv);
            std::shared_ptr<CryptoPP::CipherModeBase> m;
            if (encrypt)
              m = std::make_shared<typename CryptoPP::CBC_Mode<Block>::Encryption>();
            else
              m = std::make_shared<typename CryptoPP::CBC_Mode<Block>::Decryption>();
            m->SetKey(kKey.data(), keyBytes, params);
            return [m](std::uint8_t* p) { m->ProcessData(p, p, kSlice); };
          }};
}

Impl Botan(const char* name, std::size_t keyBytes) {
  return {std::string("Botan ") + name, [=](bool encrypt) -> Runner {
            std::shared_ptr<Botan::Cipher_Mode> m =
                Botan::Cipher_Mode::create(std::string(name) + "/CBC/NoPadding",
                                           encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
            if (!m) return nullptr;
            m->set_key(kKey.data(), keyBytes);
            m->start(kIV.data(), m->default_nonce_length());
            return [m](std::uint8_t* p) { m->process(p, kSlice); };
          }};
}

const auto kRc5Rounds = CryptoPP::MakeParameters(CryptoPP::Name::Rounds(), 12, false);
const auto kRc2Effective =
    CryptoPP::MakeParameters(CryptoPP::Name::EffectiveKeyLength(), 1024, false);

// Key sizes as the editor's passes use them.
std::vector<Cipher> Ciphers() {
  using namespace QVcrypt;
  using QVcrypt2::TQV_3des;
  using QVcrypt2::TQV_des;
  using QVcrypt2::TQV_tea;
  return {
      {"DES",
       {Ours2<TQV_des>(64), OpenSsl("DES-CBC", 8), CryptoPP<CryptoPP::DES>("DES", 8),
        Botan("DES", 8)}},
      {"Triple DES",
       {Ours2<TQV_3des>(192), OpenSsl("DES-EDE3-CBC", 24),
        CryptoPP<CryptoPP::DES_EDE3>("DES-EDE3", 24), Botan("TripleDES", 24)}},
      {"Blowfish",
       {Ours<TQV_blowfish>(256), OpenSsl("BF-CBC", 32),
        CryptoPP<CryptoPP::Blowfish>("Blowfish", 32), Botan("Blowfish", 32)}},
      {"IDEA",
       {Ours<TQV_idea>(128), OpenSsl("IDEA-CBC", 16), CryptoPP<CryptoPP::IDEA>("IDEA", 16),
        Botan("IDEA", 16)}},
      {"MISTY1", {Ours<TQV_misty1>(128), Botan("MISTY1", 16)}},
      {"Rijndael (AES-256)",
       {Ours<TQV_rijndael>(256), OursRijndael(TQV_rijndael::Engine::Vaes256, "VAES 256-bit"),
        OursRijndael(TQV_rijndael::Engine::AesNi, "AES-NI 128-bit"),
        OursRijndael(TQV_rijndael::Engine::Portable, "portable tables"), OpenSsl("AES-256-CBC", 32),
        CryptoPP<CryptoPP::AES>("AES", 32), Botan("AES-256", 32)}},
      {"Rijndael (AES-256), 64 MiB",
       {Ours<TQV_rijndael>(256), OpenSsl("AES-256-CBC", 32), CryptoPP<CryptoPP::AES>("AES", 32),
        Botan("AES-256", 32)},
       kLargeDocument},
      {"Twofish",
       {Ours<TQV_twofish>(256), CryptoPP<CryptoPP::Twofish>("Twofish", 32), Botan("Twofish", 32)}},
      {"CAST-128",
       {Ours<TQV_cast128>(128), OpenSsl("CAST5-CBC", 16),
        CryptoPP<CryptoPP::CAST128>("CAST-128", 16), Botan("CAST-128", 16)}},
      {"CAST-256",
       {Ours<TQV_cast256>(256), CryptoPP<CryptoPP::CAST256>("CAST-256", 32),
        Botan("CAST-256", 32)}},
      {"RC2 (1024 effective bits)",
       {Ours<TQV_rc2>(256), OpenSsl("RC2-CBC", 32, 1024),
        CryptoPP<CryptoPP::RC2>("RC2", 32, kRc2Effective)}},
      {"RC5-32/12", {Ours<TQV_rc5>(256), CryptoPP<CryptoPP::RC5>("RC5", 32, kRc5Rounds)}},
      {"RC6-32/20", {Ours<TQV_rc6>(256), CryptoPP<CryptoPP::RC6>("RC6", 32)}},
      {"GOST",
       {Ours<TQV_gost>(256), CryptoPP<CryptoPP::GOST>("GOST", 32),
        Botan("GOST-28147-89(R3411_94_TestParam)", 32)}},
      {"TEA", {Ours2<TQV_tea>(128), CryptoPP<CryptoPP::TEA>("TEA", 16)}},
  };
}

std::string Key(const std::string& cipher, const std::string& who, bool encrypt) {
  return cipher + "/" + who + "/" + (encrypt ? "Encrypt" : "Decrypt");
}

}  // namespace

int main(int argc, char** argv) {
  // Blowfish, IDEA, CAST5 and RC2 live in OpenSSL's legacy provider.
  OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER_load(nullptr, "default");
  const auto ciphers = Ciphers();
  for (const auto& c : ciphers)
    for (const bool encrypt : {true, false})
      for (const auto& impl : c.impls) {
        if (!impl.make(encrypt)) continue;  // not offered by this build of the peer
        benchmark::RegisterBenchmark(Key(c.name, impl.who, encrypt).c_str(),
                                     [&impl, &c, encrypt](benchmark::State& s) {
                                       Runner run = impl.make(encrypt);
                                       Bytes data = benchsupport::RandomBytes(c.buffer, 3);
                                       Slices(s, data, run);
                                     });
      }

  // On a shared machine other work only ever slows a run down: the table
  // takes each one's best repetition (run with --benchmark_repetitions and
  // --benchmark_enable_random_interleaving so that ours and the peers take
  // turns). Where only the aggregates are reported it takes the medians.
  benchsupport::RateReporter reporter;
  if (!benchsupport::RunBenchmarks(argc, argv, reporter)) return 1;
  const bool bestSeen = !reporter.Best.empty();
  const auto& rates = bestSeen ? reporter.Best : reporter.Rates;

  std::printf(
      "\nCBC over %zu-byte slices, MB/s (%s of the repetitions); best peer per cipher "
      "and direction\n",
      kSlice, bestSeen ? "best" : "median");
  std::printf("%-26s %-8s %9s  %-26s %9s %7s\n", "cipher", "", "ours", "best peer", "MB/s",
              "ratio");
  for (const auto& c : ciphers)
    for (const bool encrypt : {true, false}) {
      std::string best;
      double bestRate = 0;
      for (const auto& impl : c.impls) {
        if (impl.who.rfind("ours", 0) == 0) continue;
        const auto it = rates.find(Key(c.name, impl.who, encrypt));
        if (it != rates.end() && it->second > bestRate) {
          bestRate = it->second;
          best = impl.who;
        }
      }
      if (bestRate <= 0) continue;
      // Our default first, then each engine it was held to.
      for (const auto& impl : c.impls) {
        if (impl.who.rfind("ours", 0) != 0) continue;
        const auto ours = rates.find(Key(c.name, impl.who, encrypt));
        if (ours == rates.end()) continue;
        const std::string name = impl.who == "ours" ? c.name : "  " + impl.who.substr(6);
        std::printf("%-26s %-8s %9.1f  %-26s %9.1f %7.2f\n", name.c_str(),
                    encrypt ? "encrypt" : "decrypt", ours->second / 1e6, best.c_str(),
                    bestRate / 1e6, ours->second / bestRate);
      }
    }
  return 0;
}
