#pragma once
// What the editor's benchmark programs share: the seeded document, a scratch
// folder on tmpfs, the CHR and BIT keys, and the environment of a program
// that runs the real windows offscreen.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "editor/core/velkeys.h"

namespace benchsupport {

// size random bytes, the same in every run (the first call's size holds).
inline const std::string& SeededDocument(std::size_t size) {
  static const std::string doc = [size] {
    std::string s(size, '\0');
    std::mt19937_64 rng(1);
    for (std::size_t i = 0; i + 8 <= s.size(); i += 8) {
      const auto v = rng();
      std::memcpy(&s[i], &v, 8);
    }
    return s;
  }();
  return doc;
}

// A folder of the program's own on tmpfs where there is one; the program
// removes it at its end.
inline const std::string& ScratchFolder() {
  static const std::string dir = [] {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string t = std::string(base) + "/qvbench-XXXXXX";
    if (!mkdtemp(t.data())) abort();
    return t;
  }();
  return dir;
}

// Seeded CHR and BIT keys of the given lengths.
inline void SetSeededKeys(int chr, int bit) {
  std::mt19937 rng(2);
  for (auto [kind, n] :
       {std::pair{velkeys::TKeyKind::CHR, chr}, std::pair{velkeys::TKeyKind::BIT, bit}}) {
    std::vector<std::uint16_t> k(static_cast<std::size_t>(n));
    std::iota(k.begin(), k.end(), 0);
    std::shuffle(k.begin(), k.end(), rng);
    velkeys::SetKey(kind, k.data(), k.size());
  }
}

// Offscreen unless a display is named, and a HOME of the benchmark's own:
// the windows make their settings folder there, not in the user's.
inline void PrepareOffscreenWindows() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "quorvan-bench-home";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
}

}  // namespace benchsupport
