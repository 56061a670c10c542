#pragma once
// Fills that must survive the optimiser: key material is overwritten when a
// cipher or hash is done with it, even if the memory is never read again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace QVsecure {

inline void Fill(void* Target, std::uint8_t Value, std::size_t Count) noexcept {
  std::memset(Target, Value, Count);
  // The empty asm claims to read the memory, so the store above is kept.
  __asm__ __volatile__("" : : "r"(Target) : "memory");
}

// Fills Target, an array or a contiguous container, with Value however the
// scope is left; a container is filled at the size it has by then.
template <class Range>
class WipeGuard {
 public:
  WipeGuard(Range& Target, std::uint8_t Value) noexcept : FTarget(Target), FValue(Value) {}
  WipeGuard(const WipeGuard&) = delete;
  WipeGuard& operator=(const WipeGuard&) = delete;
  ~WipeGuard() {
    const std::size_t count = std::size(FTarget) * sizeof(*std::data(FTarget));
    if (count != 0) Fill(std::data(FTarget), FValue, count);
  }

 private:
  Range& FTarget;
  std::uint8_t FValue;
};

}  // namespace QVsecure
