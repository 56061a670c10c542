#pragma once
// Words from and to bytes in a fixed order at any alignment, whatever the
// host's. Each is one plain access of the whole word (and a bswap where the
// orders differ): assembled from single bytes, the compiler sometimes keeps
// the bytes apart and rebuilds the word with shifts on the CBC chain.
#include <bit>
#include <cstdint>
#include <cstring>

namespace QVcrypt {

namespace WordBytesDetail {

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

inline std::uint16_t Swap(std::uint16_t v) noexcept { return __builtin_bswap16(v); }
inline std::uint32_t Swap(std::uint32_t v) noexcept { return __builtin_bswap32(v); }
inline std::uint64_t Swap(std::uint64_t v) noexcept { return __builtin_bswap64(v); }

template <class T, std::endian Order>
inline T Load(const std::uint8_t* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (Order != std::endian::native) v = Swap(v);
  return v;
}

template <class T, std::endian Order>
inline void Store(std::uint8_t* p, T v) noexcept {
  if constexpr (Order != std::endian::native) v = Swap(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace WordBytesDetail

inline std::uint16_t LoadLE16(const std::uint8_t* p) noexcept {
  return WordBytesDetail::Load<std::uint16_t, std::endian::little>(p);
}
inline void StoreLE16(std::uint8_t* p, std::uint16_t v) noexcept {
  WordBytesDetail::Store<std::uint16_t, std::endian::little>(p, v);
}

inline std::uint32_t LoadBE32(const std::uint8_t* p) noexcept {
  return WordBytesDetail::Load<std::uint32_t, std::endian::big>(p);
}
inline void StoreBE32(std::uint8_t* p, std::uint32_t v) noexcept {
  WordBytesDetail::Store<std::uint32_t, std::endian::big>(p, v);
}

// A block's two big-endian halves in one access: a store the next load can
// forward from, which matters on the CBC chain.
inline std::uint64_t LoadBE64(const std::uint8_t* p) noexcept {
  return WordBytesDetail::Load<std::uint64_t, std::endian::big>(p);
}
inline void StoreBE64(std::uint8_t* p, std::uint64_t v) noexcept {
  WordBytesDetail::Store<std::uint64_t, std::endian::big>(p, v);
}

inline std::uint32_t LoadLE32(const std::uint8_t* p) noexcept {
  return WordBytesDetail::Load<std::uint32_t, std::endian::little>(p);
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) noexcept {
  WordBytesDetail::Store<std::uint32_t, std::endian::little>(p, v);
}

inline std::uint64_t LoadLE64(const std::uint8_t* p) noexcept {
  return WordBytesDetail::Load<std::uint64_t, std::endian::little>(p);
}
inline void StoreLE64(std::uint8_t* p, std::uint64_t v) noexcept {
  WordBytesDetail::Store<std::uint64_t, std::endian::little>(p, v);
}

}  // namespace QVcrypt
