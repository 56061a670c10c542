/*
 * Runs the CBC, 8-bit and full-block CFB, OFB and CTR modes over any cipher with a B-byte block,
 * through EncryptECB and DecryptECB. FIV keeps the starting vector and FChainBlock the running
 * state that each mode reads and advances, so consecutive calls continue one stream until Reset or
 * SetIV copies FIV back. Init must come first: every mode checks for it and clears the upper
 * vector halves before its loop. Input and output may be the same buffer.
 */
#include "crypto/QVblockciphers.h"

#include <cstring>

#include "crypto/Processor.h"
#include "crypto/SecureFill.h"

namespace QVcrypt2 {

namespace {

// XORs exactly B bytes; Out may be A, as the modes pass the chain block as both.
template <std::uint32_t B>
inline void Xor(std::uint8_t* Out, const std::uint8_t* A, const std::uint8_t* K) noexcept {
  for (std::uint32_t j = 0; j < B; ++j) Out[j] = A[j] ^ K[j];
}

}  // namespace

template <std::uint32_t B>
TQV_blockcipherB<B>::~TQV_blockcipherB() {
  QVsecure::Fill(FIV.data(), 0xFF, B);
  QVsecure::Fill(FChainBlock.data(), 0xFF, B);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::Init(const void* Key, std::uint32_t Size, const void* InitVector) {
  TQV_cipher::Init(Key, Size, InitVector);
  InitKey(Key, Size);
  if (InitVector == nullptr) {
    FIV.fill(0);
    EncryptECB(FIV.data(), FIV.data());
  } else {
    std::memcpy(FIV.data(), InitVector, B);
  }
  Reset();
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::Wipe() noexcept {
  QVsecure::Fill(FIV.data(), 0xFF, B);
  QVsecure::Fill(FChainBlock.data(), 0xFF, B);
  TQV_blockcipher::Wipe();
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::Reset() {
  CheckInitialized();
  FChainBlock = FIV;
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::SetIV(const void* Value) {
  CheckInitialized();
  std::memcpy(FIV.data(), Value, B);
  Reset();
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::GetIV(void* Value) {
  CheckInitialized();
  std::memcpy(Value, FChainBlock.data(), B);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::StepCounter() noexcept {
  // Adds one to the block as a big-endian number, carrying toward byte 0: with B = 8, ...00 FF
  // becomes ...01 00, and all FF wraps to all zero.
  for (std::uint32_t i = B; i-- > 0;)
    if (++FChainBlock[i] != 0) break;
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::Tail(const std::uint8_t* In, std::uint8_t* Out, std::uint32_t R) {
  // Handles the final R bytes, R below B: the chain is encrypted in place and its first R bytes
  // mask the data, so the chain still advances by one block.
  EncryptECB(FChainBlock.data(), FChainBlock.data());
  for (std::uint32_t j = 0; j < R; ++j) Out[j] = In[j] ^ FChainBlock[j];
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::EncryptCBC(const void* InData, void* OutData, std::uint32_t Size) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  std::uint8_t* chain = FChainBlock.data();
  for (std::uint32_t i = Size / B; i > 0; --i, in += B, out += B) {
    // The chain becomes the ciphertext block, which the next block XORs in; in is read before out
    // is written.
    Xor<B>(chain, chain, in);
    EncryptECB(chain, chain);
    std::memcpy(out, chain, B);
  }
  if (Size % B) Tail(in, out, Size % B);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::DecryptBlocks(const std::uint8_t* In, std::uint8_t* Out,
                                        std::uint32_t Count) {
  for (; Count > 0; --Count, In += B, Out += B) DecryptECB(In, Out);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::DecryptCBC(const void* InData, void* OutData, std::uint32_t Size) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  std::uint8_t* chain = FChainBlock.data();
  // The blocks' decryptions do not depend on each other: up to Step of them
  // at a time, from a copy of their ciphertext, as out may be in.
  constexpr std::uint32_t Step = 8;
  std::uint8_t c[Step * B];
  const QVsecure::WipeGuard wipeC(c, 0);
  for (std::uint32_t n = Size / B; n > 0;) {
    const std::uint32_t m = n < Step ? n : Step;
    std::memcpy(c, in, m * B);
    DecryptBlocks(c, out, m);
    // The first block XORs with the chain, and each later block with the ciphertext before it in
    // c: with m = 3 and B = 8, out bytes 8 to 23 take c bytes 0 to 15.
    Xor<B>(out, out, chain);
    for (std::uint32_t j = B; j < m * B; ++j) out[j] ^= c[j - B];
    // The chain ends as the group's last ciphertext block, read from c because out may already
    // have overwritten in.
    std::memcpy(chain, c + (m - 1) * B, B);
    n -= m;
    in += m * B;
    out += m * B;
  }
  if (Size % B) Tail(in, out, Size % B);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::CFB8(const void* InData, void* OutData, std::uint32_t Size,
                               bool Decrypting) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  std::uint8_t* chain = FChainBlock.data();
  std::uint8_t t[B];
  const QVsecure::WipeGuard wipeT(t, 0);
  for (std::uint32_t i = 0; i < Size; ++i) {
    const std::uint8_t c = in[i];  // before out, which may be in, is written
    EncryptECB(chain, t);
    out[i] = c ^ t[0];
    // Shifts the register left by one byte and appends the ciphertext byte: the input when
    // decrypting, the output when encrypting. Each byte costs a whole block encryption, so no
    // partial tail arises.
    std::memmove(chain, chain + 1, B - 1);
    chain[B - 1] = Decrypting ? c : out[i];
  }
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::EncryptCFB8(const void* InData, void* OutData, std::uint32_t Size) {
  CFB8(InData, OutData, Size, false);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::DecryptCFB8(const void* InData, void* OutData, std::uint32_t Size) {
  CFB8(InData, OutData, Size, true);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::CFBblock(const void* InData, void* OutData, std::uint32_t Size,
                                   bool Decrypting) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  std::uint8_t* chain = FChainBlock.data();
  std::uint8_t c[B];
  const QVsecure::WipeGuard wipeC(c, 0);
  for (std::uint32_t i = Size / B; i > 0; --i, in += B, out += B) {
    // Copies the input first, because when decrypting in place, writing out would destroy the
    // ciphertext that the chain needs.
    std::memcpy(c, in, B);
    EncryptECB(chain, chain);
    Xor<B>(out, c, chain);
    std::memcpy(chain, Decrypting ? c : out, B);
  }
  if (Size % B) Tail(in, out, Size % B);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::EncryptCFBblock(const void* InData, void* OutData, std::uint32_t Size) {
  CFBblock(InData, OutData, Size, false);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::DecryptCFBblock(const void* InData, void* OutData, std::uint32_t Size) {
  CFBblock(InData, OutData, Size, true);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::EncryptOFB(const void* InData, void* OutData, std::uint32_t Size) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  std::uint8_t* chain = FChainBlock.data();
  for (std::uint32_t i = Size / B; i > 0; --i, in += B, out += B) {
    // The keystream depends only on the chain and never on the data, so decryption is the same
    // operation.
    EncryptECB(chain, chain);
    Xor<B>(out, in, chain);
  }
  if (Size % B) Tail(in, out, Size % B);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::DecryptOFB(const void* InData, void* OutData, std::uint32_t Size) {
  TQV_blockcipherB::EncryptOFB(InData, OutData, Size);
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::EncryptCTR(const void* InData, void* OutData, std::uint32_t Size) {
  CheckInitialized();
  QVcrypt::Processor::ClearUpperHalves();
  auto in = static_cast<const std::uint8_t*>(InData);
  auto out = static_cast<std::uint8_t*>(OutData);
  std::uint8_t t[B];
  const QVsecure::WipeGuard wipeT(t, 0);
  for (std::uint32_t i = Size / B; i > 0; --i, in += B, out += B) {
    EncryptECB(FChainBlock.data(), t);
    StepCounter();
    Xor<B>(out, in, t);
  }
  // A partial block still takes a whole keystream block and steps the counter, and its unused
  // bytes are dropped. Calls whose sizes are not multiples of B therefore do not produce the
  // stream of one joined call.
  if (const std::uint32_t r = Size % B) {
    EncryptECB(FChainBlock.data(), t);
    StepCounter();
    for (std::uint32_t j = 0; j < r; ++j) out[j] = in[j] ^ t[j];
  }
}

template <std::uint32_t B>
void TQV_blockcipherB<B>::DecryptCTR(const void* InData, void* OutData, std::uint32_t Size) {
  TQV_blockcipherB::EncryptCTR(InData, OutData, Size);
}

template class TQV_blockcipherB<8>;
template class TQV_blockcipherB<16>;

}  // namespace QVcrypt2
