// Start-up costs: descrambling bundle bytes beside memcpy of the same bytes. Each bundle file is
// descrambled once as it loads, and only its first 1000 bytes are touched, so the measured
// buffers are the scrambled prefix (and a shorter file). After the runs a summary prints MB/s
// and the ratio to memcpy; the target is at least 1 GB/s.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/startup/extraction_bench.h"
#include "engine/res/scramble.h"

namespace {

constexpr const char* kKey = "Sk7y!x9Q";

void BM_Descramble(benchmark::State& state) {
  std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    engine::res::Scramble(std::span<uint8_t>(buf), kKey);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Key bytes prepared once, as a loader that reads many bundles with one key can.
void BM_DescramblePreparedKey(benchmark::State& state) {
  std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)), 0x5A);
  const std::vector<uint8_t> key = engine::res::ScrambleKeyBytes(kKey);
  for (auto _ : state) {
    engine::res::Scramble(std::span<uint8_t>(buf), std::span<const uint8_t>(key));
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src(static_cast<size_t>(state.range(0)), 0x5A), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Descramble)->Arg(600)->Arg(1000);
BENCHMARK(BM_DescramblePreparedKey)->Arg(600)->Arg(1000);
BENCHMARK(BM_Memcpy)->Arg(600)->Arg(1000);

// Remembers bytes/s per run name for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  std::map<std::string, double> seconds;  // real time per iteration
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0) seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    for (const Run& r : runs)
      if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end())
        rate[r.benchmark_name()] = it->second.value;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nsummary (target: descramble >= 1000 MB/s)\n");
  for (const char* size : {"600", "1000"}) {
    const double base = reporter.rate["BM_Memcpy/" + std::string(size)];
    for (const char* name : {"BM_Descramble", "BM_DescramblePreparedKey"}) {
      const double r = reporter.rate[std::string(name) + "/" + size];
      if (base <= 0 || r <= 0) continue;
      std::printf("%-26s %5s bytes: %9.0f MB/s, memcpy %9.0f MB/s, ratio %.3f%s\n", name, size, r / 1e6, base / 1e6,
                  r / base, r >= 1e9 ? "" : "  (below target)");
    }
  }
  PrintExtractionSummary(reporter.seconds);
  return 0;
}
