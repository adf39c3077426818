/*
 * Alternates between two phases in Update: while the current wave holds lines, each frame takes
 * one road id and spawns it, and once the wave is empty the timer decides when to fetch the next.
 * Nothing happens unless isLocalFishOut is set.
 */
#include "fish/field/fish_out_local.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/io/log.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_model.h"

namespace fish {

void FishOutLocal::Awake() { Instance = this; }

void FishOutLocal::StartFishOut() {
  auto* model = FishModel2D::Instance.get();
  if (!model) {
    engine::Log::Error("FishOutLocal: no FishModel2D to take a wave from");
    return;
  }
  curFishLineWave = model->fishlineMgr->GetFishLineByWave();
  // With no wave left the optional is empty, and Update stays idle until a later StartFishOut
  // finds one.
  if (!curFishLineWave) return;
  engine::Log::Warning("获取新的鱼线，波数：" + std::to_string(curFishLineWave->size()));
  timer = 0;
  for (const auto& [id, entry] : *curFishLineWave) roadIds.push_back(id);
}

void FishOutLocal::Update() {
  if (!curFishLineWave || !isLocalFishOut) return;
  timer += engine::Runtime::Get().time().deltaTime();
  auto* mgr = FishManager2D::Instance.get();
  if (!curFishLineWave->empty()) {
    if (roadIds.empty()) {
      // Lines without a queued id could never be spawned; clearing them lets the timer phase
      // begin.
      curFishLineWave->clear();
      return;
    }
    const int32_t id = roadIds.front();
    roadIds.erase(roadIds.begin());
    auto& wave = *curFishLineWave;
    wave.erase(std::remove_if(wave.begin(), wave.end(), [id](const auto& l) { return l.first == id; }), wave.end());
    engine::Log::Warning("本地出鱼，RoadID：" + std::to_string(id));
    if (mgr) mgr->MakerFishsFormLuaLocal(id, "");
  } else if (timer > 300.0f) {
    // Reset here as well because StartFishOut can return before its own reset; without a model,
    // the next try then comes after another 300 seconds, not on the next frame.
    timer = 0;
    if (mgr) mgr->FishFastMoveOut();
    StartFishOut();
  }
}

}  // namespace fish
