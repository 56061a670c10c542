#pragma once
// What the benchmark programs share: the editor's slice, seeded data, the
// timed loop that counts bytes, and a reporter that keeps each run's rate so
// a program can print its ratios against the peer after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace benchsupport {

using Bytes = std::vector<std::uint8_t>;

// The slice the editor's cipher pass hands a cipher at a time.
constexpr std::size_t kSlice = 8192;

// Seeded, so every run and every peer works on the same bytes.
inline Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}
inline Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  return RandomBytes(rng, n);
}

// A key, an IV and the data to run over, drawn in that order from one
// seeded generator.
struct CipherData {
  Bytes key, iv, data;
  CipherData(unsigned seed, std::size_t keyBytes, std::size_t ivBytes, std::size_t dataBytes) {
    std::mt19937 rng(seed);
    key = RandomBytes(rng, keyBytes);
    iv = RandomBytes(rng, ivBytes);
    data = RandomBytes(rng, dataBytes);
  }
};

// Runs Body once per iteration and counts bytesPerIteration for each.
template <class Body>
void Timed(benchmark::State& state, std::size_t bytesPerIteration, Body body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytesPerIteration));
}

// Each iteration runs Step over the whole buffer (a whole number of slices),
// one slice after another, in place; a chain runs on from slice to slice and
// from one iteration to the next, as it does in the editor.
template <class Step>
void Slices(benchmark::State& state, Bytes& buffer, Step step) {
  Timed(state, buffer.size(), [&] {
    for (std::size_t pos = 0; pos < buffer.size(); pos += kSlice) step(buffer.data() + pos);
    benchmark::DoNotOptimize(buffer.data());
  });
}

// One of our ciphers, already keyed, in CBC as the editor uses it.
template <class Cipher>
void CbcSlices(benchmark::State& state, Cipher& cipher, bool encrypt, Bytes& buffer) {
  Slices(state, buffer, [&](std::uint8_t* p) {
    if (encrypt)
      cipher.EncryptCBC(p, p, kSlice);
    else
      cipher.DecryptCBC(p, p, kSlice);
  });
}

// The state of the vector registers before a slice, as the encryption dialog
// leaves it after a round of events: AfterAvx, the upper halves left in use
// by AVX code (Qt's raster painting), which SSE code after it pays for until
// something clears them; else clear. Either is set through a pointer that
// the compiler cannot see through, so that no caller counts on a register
// surviving the call, and the register is written behind its back, so that
// it adds no vzeroupper of its own on the way out. Only where HasAvx().
#if defined(__x86_64__)
inline bool HasAvx() { return __builtin_cpu_supports("avx"); }
[[gnu::target("avx")]] inline void LeaveUpperHalvesInUse() noexcept {
  __asm__ volatile("vpcmpeqd %ymm8, %ymm8, %ymm8");
}
[[gnu::target("avx")]] inline void LeaveUpperHalvesClear() noexcept {
  __asm__ volatile("vzeroupper");
}
inline void SetUpperHalves(bool AfterAvx) noexcept {
  static void (*volatile const inUse)() noexcept = &LeaveUpperHalvesInUse;
  static void (*volatile const clear)() noexcept = &LeaveUpperHalvesClear;
  (AfterAvx ? inUse : clear)();
}
#else
inline bool HasAvx() { return false; }
inline void SetUpperHalves(bool) noexcept {}
#endif

// Runs Step over the buffer as Slices does, with the vector state set before
// each slice, and leaves it clear for the benchmarks after.
template <class Step>
void SlicesAfter(bool AfterAvx, benchmark::State& state, Bytes& buffer, Step step) {
  Slices(state, buffer, [&](std::uint8_t* p) {
    SetUpperHalves(AfterAvx);
    step(p);
  });
  SetUpperHalves(false);
}

// Keeps each benchmark's bytes per second (the median when repetitions are
// asked for) and its best repetition's, while the console shows the runs.
// With --benchmark_report_aggregates_only no repetition is reported and Best
// stays empty: Rates still holds the medians.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      const std::string& name = r.run_name.function_name;
      Rates[name] = it->second.value;
      if (r.run_type != Run::RT_Aggregate) Best[name] = std::max(Best[name], it->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Rates, Best;
};

// The closing line of a pair timed after AVX code (After) and without it
// (Clean): both rates and their ratio, when both ran.
inline void PrintAfterAvx(const RateReporter& reporter, const char* Label, const std::string& After,
                          const std::string& Clean) {
  const auto dirty = reporter.Rates.find(After), clean = reporter.Rates.find(Clean);
  if (dirty == reporter.Rates.end() || clean == reporter.Rates.end()) return;
  std::printf("%s after AVX code %.1f MB/s, without %.1f MB/s: %.3f\n", Label, dirty->second / 1e6,
              clean->second / 1e6, dirty->second / clean->second);
}

// What BENCHMARK_MAIN does, through Reporter; false on an unknown flag.
inline bool RunBenchmarks(int& argc, char** argv, RateReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}

}  // namespace benchsupport
