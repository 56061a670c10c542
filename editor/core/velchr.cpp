/*
 * Moves whole bytes of a block to the places velfold::Walk pairs them with under the CHR key,
 * copying Src[s] to Dst[t]. PermuteBytes and UnpermuteBytes differ only in the direction flag
 * passed to Walk.
 */
#include "editor/core/velchr.h"

#include "editor/core/velfold.h"
#include "editor/core/velglobals.h"

namespace velchr {

namespace {
void Transpose(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n, bool Permute) {
  velfold::Walk(velglobals::KeyCHRPerm.data(), velglobals::KeyCHRLen, n, Permute,
                [&](std::size_t s, std::size_t t) { Dst[t] = Src[s]; });
}
}  // namespace

void PermuteBytes(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n) {
  Transpose(Src, Dst, n, true);
}

void UnpermuteBytes(const std::uint8_t* Src, std::uint8_t* Dst, std::uint16_t n) {
  Transpose(Src, Dst, n, false);
}

}  // namespace velchr
