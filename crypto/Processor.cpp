#include "crypto/Processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QV_X86 1
#else
#define QV_X86 0
#endif

namespace QVcrypt::Processor {

#if QV_X86
namespace {

// CPUID for the instructions, and XGETBV for the system's saving of the
// registers they use.
Features Detect() noexcept {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  f.aesNi = (c & bit_AES) != 0 && (d & bit_SSE2) != 0;
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return f;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  // SSE and AVX state (bits 1 and 2); for AVX-512 also the mask registers
  // and both parts of the upper registers (bits 5 to 7).
  const bool ymm = (xcr0 & 0x06) == 0x06, zmm = (xcr0 & 0xE6) == 0xE6;
  f.avx = ymm;
  if (!f.aesNi || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
  f.vaes256 = ymm && (b & bit_AVX2) != 0 && (c & bit_VAES) != 0;
  f.vaes512 = f.vaes256 && zmm && (b & bit_AVX512F) != 0;
  return f;
}

// Compiled for AVX on its own, so that the code around it keeps the legacy
// encoding and runs on any x86-64; called only where the processor has AVX.
[[gnu::target("avx")]] void ZeroUpperHalves() noexcept { _mm256_zeroupper(); }

}  // namespace
#endif

const Features& Supported() noexcept {
#if QV_X86
  static const Features f = Detect();
#else
  static const Features f;
#endif
  return f;
}

void ClearUpperHalves() noexcept {
#if QV_X86
  if (Supported().avx) ZeroUpperHalves();
#endif
}

}  // namespace QVcrypt::Processor
