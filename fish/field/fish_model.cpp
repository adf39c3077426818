/*
 * Keeps the room clock running and fills the fish line table, either from the built-in list or
 * from fetched XML. Both loads are routines that feed records through a BatchedLineLoad, pausing
 * between steps so the work is spread over time. A file load first installs a new table, while the
 * built-in load adds to the current one. Only a load that reaches Done runs the script callback,
 * and the matching hook follows it.
 */
#include "fish/field/fish_model.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/web/web_request.h"
#include "engine/io/log.h"
#include "framework/core/platform_facts.h"

namespace fish {

template <class V>
void FishModelT<V>::set_roomTime(float ms) {
  // Update keeps adding to this value, so a NaN or infinity let in here would stay in the clock on
  // later frames.
  if (!std::isfinite(ms)) throw std::invalid_argument("roomTime must be a finite number of milliseconds");
  roomTime_ = ms;
}

template <class V>
std::string FishModelT<V>::assetDir() const {
  return framework::PlatformFacts::Current().contentFolderName;
}

template <class V>
std::string FishModelT<V>::AppContentPath() {
  auto f = framework::PlatformFacts::Current();
  using K = framework::PlatformFacts::Kind;
  if (f.kind == K::IPhone) return "file://" + f.dataPath + "/Raw/";
  if (f.kind == K::Android) return "jar:file://" + f.dataPath + "!/assets/";
  return f.dataPath + "/" + f.contentFolderName + "/";
}

template <class V>
void FishModelT<V>::Awake() {
  Instance = this;
  StartRoutine(LoadFishData());
}

template <class V>
void FishModelT<V>::Update() {
  // The frame time is in seconds and the clock in milliseconds: a 0.02 s frame adds 20.
  roomTime_ = roomTime_ + engine::Runtime::Get().time().deltaTime() * 1000.0f;
}

template <class V>
void FishModelT<V>::Init() {
  // The table is not cleared first, so calling this after Awake submits the built-in records
  // again.
  StartRoutine(LoadFishData());
}

template <class V>
void FishModelT<V>::StartLoadTestFishLine() {
  StartRoutine(LoadTestFishLine());
}

template <class V>
engine::Routine FishModelT<V>::LoadFishData() {
  const std::vector<FishDataItem>* items = hooks.builtInLines ? hooks.builtInLines() : nullptr;
  if (!items) {
    engine::Log::Error(std::string(V::modelName) + ": no built-in fish lines to load");
    co_return;
  }
  // Adds to whatever table is current when each record goes in; a file load may replace it.
  BatchedLineLoad load(ToRecords(*items), 16, false, [this]() -> FishOutLine& { return *fishlineMgr; });
  for (;;) {
    auto s = load.Step();
    if (s == BatchedLineLoad::State::Failed) {
      engine::Log::Error(std::string(V::modelName) + ": " + load.error());
      co_return;
    }
    if (s == BatchedLineLoad::State::Done) break;
    co_await engine::Wait::Seconds(0.01);
  }
  if (LoadFishLineCallBack) {
    LoadFishLineCallBack.Call();
    if (hooks.afterLineLoad) hooks.afterLineLoad();
  }
}

template <class V>
engine::Routine FishModelT<V>::LoadFishOutLine() {
  return RunFileLoad(AppContentPath() + "t_fish_out_line.xml", "[预加载鱼线配置错误]：", "[鱼线配置加载完毕]", false);
}

template <class V>
engine::Routine FishModelT<V>::LoadTestFishLine() {
  return RunFileLoad(testLineServer.empty() ? std::string() : testLineServer + "/t_fish_out_line.xml",
                     "[加载鱼线配置错误]：", "鱼线更新完成", true);
}

template <class V>
engine::Routine FishModelT<V>::RunFileLoad(std::string url, const char* errorLine, const char* doneLine,
                                           bool testLoad) {
  // Replaced before the address check and the fetch, so readers see a table that starts empty,
  // even when the load then fails. Holders of the old shared pointer keep the old table.
  fishlineMgr = std::make_shared<FishOutLine>();
  if (url.empty()) {
    engine::Log::Error(std::string(errorLine) + "no test line table server is set");
    co_return;
  }
  auto request = engine::web::WebRequest::Get(url);
  while (!request->isDone()) co_await engine::Wait::NextFrame();
  if (!request->error().empty()) {
    engine::Log::Error(std::string(errorLine) + request->error() + url);
    co_return;
  }
  std::vector<LineRecordText> records;
  const std::string text = request->text();
  // Turns a parse failure into a log line, ending the load before any record is added.
  try {
    records = ParseLineTableXml(text);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(V::modelName) + ": " + e.what());
    co_return;
  }
  // The text is already copied and parsed, so the request need not live through the batched load.
  request.reset();
  BatchedLineLoad load(std::move(records), 51, V::fileLinesWithWaves,
                       [this]() -> FishOutLine& { return *fishlineMgr; });
  for (;;) {
    auto s = load.Step();
    if (s == BatchedLineLoad::State::Failed) {
      engine::Log::Error(std::string(V::modelName) + ": " + load.error());
      co_return;
    }
    if (s == BatchedLineLoad::State::Done) break;
    co_await engine::Wait::Seconds(0.01);
  }
  engine::Log::Info(doneLine);
  if (LoadFishLineCallBack) {
    LoadFishLineCallBack.Call();
    // A test load starts local fish-out instead of running afterLineLoad.
    if (testLoad) {
      if (hooks.startLocalFishOut) hooks.startLocalFishOut();
      else engine::Log::Error("local fish-out is not available");
    } else if (hooks.afterLineLoad) {
      hooks.afterLineLoad();
    }
  }
}

// The template bodies live here and the header declares these instantiations extern, so a new
// variant needs a line in both places.
template class FishModelT<Fish3D>;
template class FishModelT<Fish2D>;

}  // namespace fish
