#pragma once
// Shared by the fuzz harnesses: a check that stops the run with its place,
// a scratch folder for the harnesses that go through files, and keys drawn
// from the input.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Unlike assert, stays on in every build type.
#define FUZZ_CHECK(cond)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace fuzzsupport {

// One folder per process, removed at exit: in memory when /dev/shm is there,
// since the saving code syncs every file it writes; else the temporary folder.
inline const std::filesystem::path& Scratch() {
  struct Dir {
    std::filesystem::path Path;
    Dir() {
      std::error_code ec;
      const std::filesystem::path base = access("/dev/shm", W_OK | X_OK) == 0
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path(ec);
      std::string tmpl = (base / "qvfuzz-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) std::abort();
      Path = tmpl;
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(Path, ec);
    }
  };
  static Dir dir;
  return dir.Path;
}

inline std::string ScratchFile(const std::string& name) { return (Scratch() / name).string(); }

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  FUZZ_CHECK(out.good());
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  FUZZ_CHECK(in.good());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A permutation of 0..n-1 shuffled by the input (the identity once it runs out).
inline std::vector<std::uint16_t> Permutation(FuzzedDataProvider& fdp, std::size_t n) {
  std::vector<std::uint16_t> p(n);
  for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<std::uint16_t>(k);
  for (std::size_t i = n; i > 1; --i)
    std::swap(p[i - 1], p[fdp.ConsumeIntegralInRange<std::size_t>(0, i - 1)]);
  return p;
}

// Sizes to cut a buffer into, drawn once per input.
inline std::vector<std::size_t> Cuts(FuzzedDataProvider& fdp, std::size_t count, std::size_t max) {
  std::vector<std::size_t> cuts(count);
  for (auto& c : cuts) c = fdp.ConsumeIntegralInRange<std::size_t>(0, max);
  return cuts;
}

}  // namespace fuzzsupport
