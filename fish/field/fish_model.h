#pragma once
// FishModel / FishModel2D: the fish field's shared state — the room clock (ms, advanced every
// frame), the line table and its loaders, the room's fish lines at entry and the scripts'
// callbacks. One component per field; `Instance` is the model that woke last.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"
#include "engine/meta/value.h"
#include "fish/field/fish_variant.h"
#include "fish/line_table.h"
#include "fish/line_table_load.h"
#include "fish/road_records.h"

namespace fish {

// What the model needs of its fish manager, installed by the manager when it wakes.
struct FishModelHooks {
  // The built-in lines asset the manager references; null when there is none.
  std::function<const std::vector<FishDataItem>*()> builtInLines;
  // Run after the built-in and file loads once the callback has run (3D: the depth holders).
  std::function<void()> afterLineLoad;
  // Run after a test load once the callback has run (local fish-out).
  std::function<void()> startLocalFishOut;
};

template <class V>
class FishModelT : public engine::Behaviour {
 public:
  static inline engine::Ref<FishModelT> Instance;
  static inline FishModelHooks hooks;
  // Address of the test line table server ("http://host:port"); a setting, empty by default,
  // which leaves the test loader inert.
  static inline std::string testLineServer;

  std::shared_ptr<FishOutLine> fishlineMgr = std::make_shared<FishOutLine>();
  std::vector<onRoomFishOut> roomFishs;
  // The scripts' own table of the records above, handed back as it was set.
  engine::lua::LuaTableRef roomFishsTable;
  int32_t userId = 0;
  bool isChangeWave = false;
  engine::lua::LuaCallback LoadFishLineCallBack;
  engine::lua::LuaCallback FishDieToFindTarget;
  engine::lua::LuaCallback RecoverTarget;
  engine::lua::LuaCallback HeBoomDown;

  float roomTime() const { return roomTime_; }
  // Refuses NaN and infinities: every road and spawn is timed by this clock.
  void set_roomTime(float ms);

  // Name of the package content folder.
  std::string assetDir() const;
  // Address of the package content folder for the URL fetch, ending in "/".
  static std::string AppContentPath();

  void Init();
  engine::Routine LoadFishData();
  engine::Routine LoadFishOutLine();
  engine::Routine LoadTestFishLine();
  void StartLoadTestFishLine();

  // The wake step (scripts may call it too): becomes Instance and starts the built-in loader.
  void Awake() override;

 protected:
  void Update() override;

 private:
  engine::Routine RunFileLoad(std::string url, const char* errorLine, const char* doneLine, bool testLoad);

  float roomTime_ = 0;
};

using FishModel = FishModelT<Fish3D>;
using FishModel2D = FishModelT<Fish2D>;

extern template class FishModelT<Fish3D>;
extern template class FishModelT<Fish2D>;

}  // namespace fish
