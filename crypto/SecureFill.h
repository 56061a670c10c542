#pragma once
// Fills that must survive the optimiser: key material is overwritten when a
// cipher or hash is done with it, even if the memory is never read again.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QVsecure {

inline void Fill(void* Target, std::uint8_t Value, std::size_t Count) noexcept {
  std::memset(Target, Value, Count);
  // The empty asm claims to read the memory, so the store above is kept.
  __asm__ __volatile__("" : : "r"(Target) : "memory");
}

}  // namespace QVsecure
