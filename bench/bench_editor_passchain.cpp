// The pass chain over a 64 MiB document: each pass alone in memory, and the
// whole save and open jobs with it (file on tmpfs when there is one), so the
// job's own share shows beside the sum of its passes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_editor_support.h"
#include "bench/bench_support.h"
#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "tests/support/jobhost.h"

namespace {

constexpr std::size_t DocSize = 64u << 20;

struct Setup {
  std::vector<int> steps;
  int chr = 2048, bit = 128;
};

// The stand-in host with the setup's keys in place and its passes ticked;
// it keeps no trail of the job's progress, which would grow with the document.
struct BenchHost : testsupport::RecorderHost {
  explicit BenchHost(const Setup& s) {
    Record = false;
    Pwd = "benchmark password";
    benchsupport::SetSeededKeys(s.chr, s.bit);
    for (int st : s.steps) Checked.at(static_cast<std::size_t>(st)) = true;
  }
};

const std::string& Document() { return benchsupport::SeededDocument(DocSize); }
const std::string& Folder() { return benchsupport::ScratchFolder(); }

// Resident and peak memory of the process in KiB; the peak can be reset to
// the present size, so one job's high-water mark can be read on its own.
std::int64_t StatusKiB(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  std::int64_t v = -1;
  const std::size_t n = strlen(field);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, field, n) == 0) v = atoll(line + n);
  fclose(f);
  return v;
}
// The peak of one job above the memory in use when Start ran.
struct PeakProbe {
  std::int64_t before = 0;
  void Start() {
    if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
      fputs("5", f);
      fclose(f);
    }
    before = StatusKiB("VmRSS:");
  }
  std::int64_t Rise() const { return StatusKiB("VmHWM:") - before; }
};

// A job on its host, the file it saves to, and the highest memory peak seen
// beyond the document it is handed or hands back.
struct JobBench {
  BenchHost host;
  TVelCryptJob job{host};
  const std::string name = Folder() + "/doc";
  PeakProbe probe;
  std::int64_t extra = 0;
  explicit JobBench(const Setup& s) : host(s) {}
};

void PassAlone(benchmark::State& state, Setup s) {
  JobBench b(s);
  velglobals::CryptText = Document();
  benchsupport::Timed(state, DocSize, [&] {
    for (int st : s.steps) b.job.RunPass(st, true);
  });
  velglobals::CryptText.clear();
}

void Save(benchmark::State& state, Setup s) {
  JobBench b(s);
  benchsupport::Timed(state, DocSize, [&] {
    state.PauseTiming();
    std::string copy = Document();
    b.probe.Start();
    state.ResumeTiming();
    if (!b.job.SaveFile(b.name, std::move(copy))) state.SkipWithError("save failed");
    b.extra = std::max(b.extra, b.probe.Rise());
  });
  // Peak beyond the document the job was handed (which it transforms in place).
  state.counters["extra_peak_KiB"] = static_cast<double>(b.extra);
}

void Load(benchmark::State& state, Setup s) {
  JobBench b(s);
  if (!b.job.SaveFile(b.name, Document())) abort();
  benchsupport::Timed(state, DocSize, [&] {
    std::string text;
    state.PauseTiming();
    b.probe.Start();
    state.ResumeTiming();
    if (!b.job.LoadFile(b.name, text)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(text.data());
    b.extra = std::max(b.extra, b.probe.Rise() - static_cast<std::int64_t>(DocSize / 1024));
  });
  // Peak beyond the document bytes the job hands back.
  state.counters["extra_peak_KiB"] = static_cast<double>(b.extra);
}

// Each runs over 64 MiB: wall time in milliseconds, one job a repetition,
// five repetitions, reported as their minimum and median (and mean, spread).
void Add(const std::string& name, void (*run)(benchmark::State&, Setup), const Setup& s) {
  benchmark::RegisterBenchmark(name.c_str(), run, s)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(5)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->UseRealTime();
}

void Register(const std::string& label, const Setup& s) {
  Add("Pass/" + label, PassAlone, s);
  Add("Save/" + label, Save, s);
  Add("Load/" + label, Load, s);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Add("Save/no pass", Save, Setup{});
  Add("Load/no pass", Load, Setup{});
  std::vector<int> all;
  for (int st = 1; st <= CipherPassCount; ++st) {
    all.push_back(st);
    Register(PassName(st), Setup{{st}});
  }
  Register("CHR 2048", Setup{{psCHR}, 2048, 128});
  Register("BIT 128", Setup{{psBIT}, 2048, 128});
  Register("BIT 32760", Setup{{psBIT}, 2048, 32760});
  all.push_back(psCHR);
  all.push_back(psBIT);
  Register("all " + std::to_string(all.size()), Setup{all, 2048, 128});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
