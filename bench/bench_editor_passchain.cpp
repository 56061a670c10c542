// The pass chain over a 64 MiB document: each pass alone in memory, and the
// whole save and open jobs with it (file on tmpfs when there is one), so the
// job's own share shows beside the sum of its passes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "editor/velcryptjob.h"
#include "editor/velglobals.h"
#include "editor/velkeys.h"

namespace {

constexpr std::size_t DocSize = 64u << 20;

struct BenchHost : TVelCryptHost {
  bool Checked[PassCount + 1] = {};
  void SetStatusText(const std::string&) override {}
  void SetProgressMax(std::int64_t) override {}
  void SetProgressPosition(std::int64_t) override {}
  void ProcessMessages() override {}
  void ShowMessage(const std::string& t) override { fprintf(stderr, "%s\n", t.c_str()); }
  bool PassChecked(int s) const override { return Checked[s]; }
  std::string Password() const override { return "benchmark password"; }
};

const std::string& Document() {
  static const std::string doc = [] {
    std::string s(DocSize, '\0');
    std::mt19937_64 rng(1);
    for (std::size_t i = 0; i + 8 <= s.size(); i += 8) {
      const auto v = rng();
      std::memcpy(&s[i], &v, 8);
    }
    return s;
  }();
  return doc;
}

std::string Folder() {
  static const std::string dir = [] {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string t = std::string(base) + "/qvbench-XXXXXX";
    if (!mkdtemp(t.data())) abort();
    return t;
  }();
  return dir;
}

void SetKeys(int chr, int bit) {
  std::mt19937 rng(2);
  for (auto [kind, n] :
       {std::pair{velkeys::TKeyKind::CHR, chr}, std::pair{velkeys::TKeyKind::BIT, bit}}) {
    std::vector<std::uint16_t> k(static_cast<std::size_t>(n));
    std::iota(k.begin(), k.end(), 0);
    std::shuffle(k.begin(), k.end(), rng);
    velkeys::SetKey(kind, k.data(), k.size());
  }
}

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

struct Setup {
  std::vector<int> steps;
  int chr = 2048, bit = 128;
};

void Prepare(BenchHost& host, const Setup& s) {
  SetKeys(s.chr, s.bit);
  for (int k = 0; k <= PassCount; ++k) host.Checked[k] = false;
  for (int st : s.steps) host.Checked[st] = true;
}

void PassAlone(benchmark::State& state, Setup s) {
  BenchHost host;
  Prepare(host, s);
  TVelCryptJob job(host);
  velglobals::CryptText = Document();
  for (auto _ : state) {
    for (int st : s.steps) job.RunPass(st, true);
    benchmark::ClobberMemory();
  }
  velglobals::CryptText.clear();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DocSize));
}

void Save(benchmark::State& state, Setup s) {
  BenchHost host;
  Prepare(host, s);
  TVelCryptJob job(host);
  const std::string name = Folder() + "/doc";
  std::int64_t extra = 0;
  PeakProbe probe;
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = Document();
    probe.Start();
    state.ResumeTiming();
    if (!job.SaveFile(name, std::move(copy))) state.SkipWithError("save failed");
    extra = std::max(extra, probe.Rise());
  }
  // Peak beyond the document the job was handed (which it transforms in place).
  state.counters["extra_peak_KiB"] = static_cast<double>(extra);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DocSize));
}

void Load(benchmark::State& state, Setup s) {
  BenchHost host;
  Prepare(host, s);
  TVelCryptJob job(host);
  const std::string name = Folder() + "/doc";
  {
    if (!job.SaveFile(name, Document())) abort();
  }
  std::int64_t extra = 0;
  PeakProbe probe;
  for (auto _ : state) {
    std::string text;
    state.PauseTiming();
    probe.Start();
    state.ResumeTiming();
    if (!job.LoadFile(name, text)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(text.data());
    extra = std::max(extra, probe.Rise() - static_cast<std::int64_t>(DocSize / 1024));
  }
  // Peak beyond the document bytes the job hands back.
  state.counters["extra_peak_KiB"] = static_cast<double>(extra);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DocSize));
}

void Register(const std::string& label, const Setup& s) {
  benchmark::RegisterBenchmark(("Pass/" + label).c_str(), PassAlone, s)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("Save/" + label).c_str(), Save, s)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("Load/" + label).c_str(), Load, s)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("Save/no pass", Save, Setup{})
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Load/no pass", Load, Setup{})
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2)
      ->UseRealTime();
  std::vector<int> all;
  for (int st = 1; st <= CipherPassCount; ++st) {
    if (!PassAvailable(st)) continue;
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
