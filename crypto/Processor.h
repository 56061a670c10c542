#pragma once
// What the processor, and the system's saving of its registers, allow: found
// once for every module that picks its instructions at run time. And the one
// step the library's runs of blocks take before they start.
namespace QVcrypt::Processor {

struct Features {
  bool aesNi = false;    // the AES instructions on 128-bit registers (and SSE2)
  bool avx = false;      // AVX, with the system saving its 256-bit registers
  bool vaes256 = false;  // AES-NI and AVX2 with VAES
  bool vaes512 = false;  // vaes256 and AVX-512F, with the 512-bit registers saved
};

// Found on the first call; all false off x86.
const Features& Supported() noexcept;

// Once AVX code has left the upper halves of the vector registers in use
// (Qt's raster painting does), SSE instructions in the legacy encoding pay
// for them until they are cleared, and all of the library but the VAES
// engines is compiled to those: after such code IDEA's CBC decryption (its
// SSE2 lanes) ran at half speed and AES-NI's at 0.8, and built at -O2,
// DES's, Blowfish's and TEA's at 0.3 to 0.7 (the compiler's copies and XORs
// in their loops). So every run of blocks of either generation's modes
// clears them first, whatever ran before it. A no-op without AVX.
void ClearUpperHalves() noexcept;

}  // namespace QVcrypt::Processor
