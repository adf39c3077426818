// Downloads from lighttpd on loopback: one large file through DownloadFile and through
// WebPartial, beside the curl program fetching the same file in the same run (the anchor), and
// 1,000 small requests through the frame-pumped driver. The summary prints throughput ratios
// against curl (target >= 0.9), the peak resident growth in chunks (target < 2) and the frame
// time the small requests add. FH_BENCH_DOWNLOAD_MB sets the file size (default 256).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "engine/core/test_runtime.h"
#include "net/web/download_file.h"
#include "net/web/web_partial.h"
#include "tests/temp_dir.h"
#include "tests/web/web_peers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Points at an object on main's stack, as g_server does; both are set before the benchmarks run.
fhtest::TempDir* g_tmp = nullptr;
webtest::Lighttpd* g_server = nullptr;
size_t g_size = 0;
std::map<std::string, double> g_rate;    // bytes per second
std::map<std::string, double> g_growth;  // peak resident growth, bytes

// Takes the field name with its colon, as in "VmHWM:", and returns the value in kB; strtol skips
// the blanks before the number. The result is 0 if the field is not found.
long ResidentKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return 0;
}
// On Linux, writing 5 here sets the peak resident size (VmHWM) back to the current one, so each
// run measures its own peak.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The maps are overwritten on each iteration, so the summary shows the last one, not a mean.
// Growth is the peak minus the size before the run, turned from kB into bytes.
void Record(benchmark::State& state, const std::string& name, double seconds, long rssBefore) {
  state.SetIterationTime(seconds);
  state.counters["MB/s"] = static_cast<double>(g_size) / seconds / 1e6;
  g_rate[name] = static_cast<double>(g_size) / seconds;
  g_growth[name] = static_cast<double>(ResidentKb("VmHWM:") - rssBefore) * 1024.0;
}

void BM_CurlProgram(benchmark::State& state) {
  std::string out = (g_tmp->path() / "curl.bin").string();
  std::string cmd = "curl -s -o '" + out + "' " + g_server->Url("/big.bin");
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
    double s = Seconds(t0);
    // The download happens in a child process, so this process's memory says nothing about it; the
    // summary prints "-" for its growth.
    Record(state, "curl", s, 0);
    fs::remove(out);
  }
}

void BM_DownloadFile(benchmark::State& state) {
  engine::TestRuntime rt;
  engine::web::WebDriver driver;
  // The driver only moves forward inside a frame, so the loop below has to keep stepping the
  // runtime for the download to progress.
  rt.AddHook(engine::FramePhase::Input, [&] { driver.PumpWait(1); });
  for (auto _ : state) {
    std::string save = (g_tmp->path() / "df.bin").string();
    // A marker for "not finished yet". An empty text cannot serve, because that is what the
    // callback delivers on success.
    std::string finished = "-";
    ResetPeak();
    long before = ResidentKb("VmRSS:");
    auto t0 = Clock::now();
    auto* d = net::web::DownloadFile::Create(driver, g_tmp->path().string());
    d->StartDownload(g_server->Url("/big.bin"), save, nullptr, [&](const std::string& t) { finished = t; });
    while (finished == "-") rt.Step();
    double s = Seconds(t0);
    if (!finished.empty() || fs::file_size(save) != g_size) state.SkipWithError("download failed");
    Record(state, "DownloadFile", s, before);
    rt.Step();
    fs::remove(save);
  }
}

void BM_WebPartial(benchmark::State& state) {
  const auto every = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    ResetPeak();
    long before = ResidentKb("VmRSS:");
    auto t0 = Clock::now();
    {
      // The inner block destroys the object before the clock is read, so closing down is part of
      // the measured time.
      net::web::WebPartial w(g_tmp->path().string() + "/");
      w.Url = g_server->Url("/big.bin");
      w.EverySize = every;
      w.Download();
      while (w.Code() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      // As used here, 0 means still running and 100 means done; any other code is reported with
      // its error text.
      if (w.Code() != 100) state.SkipWithError(w.Error().c_str());
      w.Dispose();
    }
    double s = Seconds(t0);
    Record(state, "WebPartial/" + std::to_string(every), s, before);
    // Record has just stored bytes; dividing by the chunk size turns 6291456 bytes at 4194304 a
    // chunk into 1.5 chunks. This must happen once per Record call.
    g_growth["WebPartial/" + std::to_string(every)] /= every;  // in chunks
    fs::remove(g_tmp->path() / "zip" / "big.bin");
  }
}

double g_reqPerSec = 0, g_pumpUs = 0, g_frameUs = 0;

void BM_SmallRequests(benchmark::State& state) {
  webtest::HttpPeer peer;
  peer.server().Get("/s", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
  peer.Start();
  engine::web::WebDriver driver;
  for (auto _ : state) {
    std::vector<std::shared_ptr<engine::web::HttpRequest>> reqs;
    auto t0 = Clock::now();
    // All 1000 requests are handed over before the first pump, so the driver has the whole load at
    // once.
    for (int i = 0; i < 1000; ++i) {
      reqs.push_back(std::make_shared<engine::web::HttpRequest>(peer.Url("/s")));
      driver.Send(reqs.back());
    }
    double pump = 0;
    int64_t frames = 0;
    while (driver.active() > 0) {
      auto p0 = Clock::now();
      driver.Pump();
      // Counts only the time inside Pump; the sleep that stands for the rest of the frame is left
      // out.
      pump += Seconds(p0);
      ++frames;
      std::this_thread::sleep_for(std::chrono::microseconds(500));  // the rest of a frame
    }
    double s = Seconds(t0);
    state.SetIterationTime(s);
    g_reqPerSec = 1000.0 / s;
    // For example, 20 ms of pumping over 400 frames gives 50 us a frame; with 240 ms in total,
    // g_frameUs is 600.
    g_pumpUs = pump / static_cast<double>(frames) * 1e6;
    g_frameUs = s / static_cast<double>(frames) * 1e6;
  }
  state.counters["req/s"] = g_reqPerSec;
}

// Manual time makes the library use the value given to SetIterationTime, which leaves out
// preparation and file removal.
BENCHMARK(BM_CurlProgram)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebPartial)->Arg(110592)->Arg(4 << 20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallRequests)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* mb = std::getenv("FH_BENCH_DOWNLOAD_MB");
  // Megabytes to bytes by shifting: 256 becomes 268435456.
  g_size = static_cast<size_t>(mb ? std::atoi(mb) : 256) << 20;
  fhtest::TempDir tmp("fh_bench_download");
  g_tmp = &tmp;
  fs::create_directories(tmp.path() / "www");
  {
    // The block closes the stream, so the file is completely written before the server starts.
    std::ofstream out(tmp.path() / "www" / "big.bin", std::ios::binary);
    std::string block = webtest::Bytes(1 << 20);
    for (size_t i = 0; i < (g_size >> 20); ++i) out << block;
  }
  webtest::Lighttpd server(tmp.path(), tmp.path() / "www");
  g_server = &server;
  engine::Log::SetLevel(engine::LogLevel::Warning);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Gives 0 if a filter left the curl run out; the ratio column then prints 0 instead of dividing
  // by it.
  double curl = g_rate["curl"];
  std::printf("\n%-22s %10s %12s %14s\n", "path", "MB/s", "vs curl", "peak growth");
  for (const auto& [name, rate] : g_rate) {
    // WebPartial growth is already in chunks, while the other entries are still bytes and are
    // divided into megabytes here.
    std::string growth = name.rfind("WebPartial", 0) == 0 ? std::to_string(g_growth[name]).substr(0, 5) + " chunks"
                                                          : std::to_string(g_growth[name] / 1048576).substr(0, 6) + " MB";
    std::printf("%-22s %10.1f %12.3f %14s\n", name.c_str(), rate / 1e6, curl > 0 ? rate / curl : 0.0,
                name == "curl" ? "-" : growth.c_str());
  }
  std::printf("targets: >= 0.900 of curl; WebPartial peak growth < 2 chunks\n");
  std::printf("1000 small requests: %.0f req/s; pump %.1f us of each %.1f us frame\n", g_reqPerSec, g_pumpUs, g_frameUs);
  benchmark::Shutdown();
  return 0;
}
