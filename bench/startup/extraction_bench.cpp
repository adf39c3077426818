// Start-up costs: the extraction of a generated package of 5,000 files (200 MB) from the
// package content folder into the data folder, beside a plain recursive copy of the same tree.
// The host copies one file per frame as the phone does; that pacing is measured separately
// (switched off through GameManager::pacePerFrame for the comparison with the copy).

#include "bench/startup/extraction_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/io/preference_store.h"
#include "framework/core/platform_facts.h"
#include "framework/startup/game_manager.h"
#include "framework/util/util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;
// Decimal units: 200,000,000 / 5,000 gives 40,000 bytes a file, and the summary divides by
// 1,000,000 again to print 200 MB.
constexpr size_t kFileBytes = 200u * 1000 * 1000 / kFiles;  // 40 kB each, 200 MB in all

fs::path BenchRoot() { return fs::temp_directory_path() / "fishhost_extraction_bench"; }
fs::path Content() { return BenchRoot() / "app" / "Content"; }

// The static flag builds the tree once per process, because Extract and the plain copy both call
// this and read the same package. Leftovers of an earlier run are deleted first.
void MakePackage() {
  static bool made = false;
  if (made) return;
  made = true;
  fs::remove_all(BenchRoot());
  fs::create_directories(Content() / "pkg");
  std::vector<char> bytes(kFileBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    // Fifty folders of 100 files each: file 123 becomes d23/f123.bnd and is listed as
    // d23/f123.bnd|md5|40000, where md5 is literal text and not a digest.
    const std::string rel = "d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".bnd";
    fs::create_directories((Content() / "pkg" / rel).parent_path());
    std::ofstream(Content() / "pkg" / rel, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    list += rel + "|md5|" + std::to_string(kFileBytes) + "\n";
  }
  std::ofstream(Content() / "pkg/files.txt") << list;
  std::ofstream(Content() / "mainfiles.txt") << R"({"configList": [{"id": 10, "luaPath": "pkg/files.txt", "resPath": ""}]})";
}

void Extract(benchmark::State& state, bool paced) {
  MakePackage();
  const fs::path root = BenchRoot() / "root";
  framework::PlatformFacts::SetCurrent(*framework::PlatformFacts::ForProfile("windows", root.string(), Content().string()));
  // A static switch that outlives this run, so it is put back to true after the loop.
  framework::GameManager::pacePerFrame = paced;
  for (auto _ : state) {
    // Deleting the 5,000 files of the previous iteration is kept out of the measured time.
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(root);
    engine::PreferenceStore::Global().Open(root / "prefs.json");
    // StepUntil below waits for this flag. Left true by the previous iteration, it would end the
    // wait before anything was extracted.
    framework::GameManager::initialize = false;
    state.ResumeTiming();
    {
      // The inner scope destroys the runtime before the next iteration wipes root, and its
      // teardown counts as measured time.
      engine::TestRuntime rt(1.0 / 45.0);
      engine::SceneObject::Create("GameManager")->AddComponent<framework::GameManager>();
      // The step limit is 2 * 5,000 + 100 = 10,100 frames, about twice what one file per frame
      // needs, so a stalled extraction ends in the error below instead of hanging.
      rt.StepUntil([] { return framework::GameManager::initialize; }, 2 * kFiles + 100);
    }
    if (!framework::GameManager::initialize) state.SkipWithError("the extraction did not finish");
  }
  framework::GameManager::pacePerFrame = true;
}

void BM_Extract_OneFramePerFile(benchmark::State& state) { Extract(state, true); }
void BM_Extract_NoPacing(benchmark::State& state) { Extract(state, false); }

void BM_PlainRecursiveCopy(benchmark::State& state) {
  MakePackage();
  const fs::path target = BenchRoot() / "copy";
  for (auto _ : state) {
    state.PauseTiming();
    // The target has to be gone each time: fs::copy without an overwrite option fails on files
    // that already exist.
    fs::remove_all(target);
    state.ResumeTiming();
    fs::copy(Content(), target, fs::copy_options::recursive);
  }
}

BENCHMARK(BM_Extract_OneFramePerFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Extract_NoPacing)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainRecursiveCopy)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

void PrintExtractionSummary(const std::map<std::string, double>& seconds) {
  // Matches by prefix because the library appends settings such as the iteration count to the run
  // name. A benchmark that was filtered out gives 0, and the checks below then skip its line.
  auto get = [&](const char* name) {
    for (const auto& [k, v] : seconds)
      if (k.rfind(name, 0) == 0) return v;
    return 0.0;
  };
  const double copy = get("BM_PlainRecursiveCopy");
  const double bare = get("BM_Extract_NoPacing");
  const double paced = get("BM_Extract_OneFramePerFile");
  std::printf("\nextraction of %d files (%zu MB) (target: at most 1.5x the plain copy, without pacing)\n", kFiles,
              static_cast<size_t>(kFiles) * kFileBytes / 1000000);
  if (copy > 0 && bare > 0)
    std::printf("  without pacing: %8.0f ms, plain copy %8.0f ms, ratio %.2f%s\n", bare * 1e3, copy * 1e3, bare / copy,
                bare / copy <= 1.5 ? "" : "  (above target)");
  if (copy > 0 && paced > 0)
    std::printf("  one frame per file (frames unthrottled): %8.0f ms, ratio %.2f\n", paced * 1e3, paced / copy);
  // The error_code overload reports a failed delete through ec instead of throwing after the
  // results are printed.
  std::error_code ec;
  fs::remove_all(BenchRoot(), ec);
}
