// Encode plus decode of the framed packet codec beside two memcpy passes over the same bytes
// (the least any codec must do), for bodies from 16 B to the largest that fits a packet.
// After the runs a summary prints MB/s of both and their ratio, and the allocations counted
// per packet in the codec loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "net/data_holder.h"

namespace {
std::atomic<long> g_allocs{0};
}

void* operator new(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

void InstallMaps() {
  // A fixed, non-identity permutation per send table with its inverse as the receive table.
  std::vector<uint8_t> p(256), q(256);
  for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i * 167 + 13);
  for (int i = 0; i < 256; ++i) q[p[i]] = static_cast<uint8_t>(i);
  auto hex = [](const std::vector<uint8_t>& t) {
    std::string s;
    char b[3];
    for (uint8_t v : t) {
      std::snprintf(b, sizeof b, "%02x", v);
      s += b;
    }
    return s;
  };
  net::DataHolder::InstallMaps({hex(p), hex(q), hex(p), hex(q), hex(p), hex(p), hex(q), hex(q)});
}

std::map<int64_t, double> g_codec, g_memcpy;
std::map<int64_t, double> g_allocs_per_packet;

void BM_Codec(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> body(n), packet, out;
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 31);
  net::DataHolder holder;
  // Warm-up: every buffer reaches its size once.
  net::DataHolder::FramePacket(body, 1, 0, packet);
  holder.PushData(packet);
  holder.IsFinished();
  holder.SoketDecryptInto(out);
  holder.RemoveFromHead();
  const long a0 = g_allocs.load();
  for (auto _ : state) {
    net::DataHolder::FramePacket(body, 7, 0, packet);
    holder.PushData(packet);
    if (!holder.IsFinished()) state.SkipWithError("packet not found");
    holder.SoketDecryptInto(out);
    holder.mRecvData.clear();
    holder.RemoveFromHead();
    benchmark::DoNotOptimize(out.data());
  }
  g_allocs_per_packet[state.range(0)] = double(g_allocs.load() - a0) / double(state.iterations());
  if (out != body) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> body(n, 1), packet(n + 5), out(n);
  for (auto _ : state) {
    std::memcpy(packet.data() + 5, body.data(), n);
    benchmark::ClobberMemory();
    std::memcpy(out.data(), packet.data() + 5, n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& r : runs) {
      const std::string name = r.benchmark_name();
      const int64_t size = std::atoll(name.substr(name.find('/') + 1).c_str());
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      (name.rfind("BM_Codec", 0) == 0 ? g_codec : g_memcpy)[size] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_Codec)->RangeMultiplier(4)->Range(16, 16384)->Arg(65530);
BENCHMARK(BM_Memcpy)->RangeMultiplier(4)->Range(16, 16384)->Arg(65530);

int main(int argc, char** argv) {
  InstallMaps();
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%8s %12s %12s %8s %12s\n", "body", "codec MB/s", "memcpy MB/s", "ratio", "allocs/pkt");
  for (auto& [size, codec] : g_codec) {
    double base = g_memcpy.count(size) ? g_memcpy[size] : 0;
    std::printf("%8lld %12.0f %12.0f %8.3f %12.2f\n", static_cast<long long>(size), codec / 1e6,
                base / 1e6, base > 0 ? codec / base : 0.0, g_allocs_per_packet[size]);
  }
  benchmark::Shutdown();
  return 0;
}
