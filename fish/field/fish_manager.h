#pragma once
// FishManager / FishManager2D: the single component that owns the fish of a play field. It
// registers the pools of every fish template and of the fish line object, keeps the registry of
// live fish and the list of live fish lines, turns fish-out requests into fish lines and takes
// fish out of play (one by one, all at once, or by the wave-change rush).
//
// CreateFish / CreateFish2D: the spawner on a pooled fish line object, creating the line's fish
// one by one as their start times come on the room clock.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/meta/value.h"
#include "fish/field/fish_aim.h"
#include "fish/field/fish_attr.h"
#include "fish/field/fish_list.h"
#include "fish/field/fish_registry.h"
#include "fish/field/fish_variant.h"
#include "fish/field/skin_bake.h"
#include "fish/line_table_load.h"
#include "fish/road_records.h"

namespace fish {

// A road as the fish-out hands it on: its id and its decoded points, shared with the line table.
struct FishRoadRef {
  int32_t roadID = 0;
  SharedPoints points;
};

template <class V>
class CreateFishT : public engine::Behaviour {
 public:
  using Fish = FishOf<V>;

  engine::Ref<engine::Transform> fishHolder;
  std::vector<engine::Ref<engine::SceneObject>> fishTemplates;
  std::string fishType;
  float fishTime = 0;
  int32_t templateIndex = 0;
  std::vector<protos::fishproto::fishIdInfo> fishIdInfo;
  int32_t blood = 0;
  FishRoadRef m_fishRoad;
  int32_t fishNum = 0;
  int32_t fishLineIndex = 0;
  float delayTime = 0;
  float t = 0;
  bool bInit = false;

  // Takes the line's fish; with bInitFish, creates at once every fish already due (catch-up).
  void init(int32_t templateIndex, std::vector<protos::fishproto::fishIdInfo> fishIdList, int32_t fishBlood,
            float delayTime, FishRoadRef road, bool bInitFish);
  // Returns the line object to its pool and resets the spawner. Once per arming: a line that is
  // not armed is left alone.
  void DesFishline();
  // True between init and the end of the line.
  bool armed() const { return armed_; }

  std::unique_ptr<engine::Component> Clone() const override {
    auto c = std::make_unique<CreateFishT>();
    c->fishHolder = fishHolder;
    c->fishTemplates = fishTemplates;
    c->set_enabled(enabled());
    return c;
  }

 protected:
  void Update() override;

 private:
  // The checks and the creation of the fish at fishLineIndex. Throws for a failure that leaves
  // fishLineIndex where it is.
  void HandleNext();

  bool armed_ = false;
};

template <class V>
class FishManagerT : public engine::Behaviour {
 public:
  using Fish = FishOf<V>;
  using Registry = OrderedRegistry<engine::Ref<Fish>>;

  static inline engine::Ref<FishManagerT> Instance;

  engine::Ref<engine::Transform> fishHolder;
  engine::Ref<engine::Transform> fishLineHolder;
  std::vector<engine::Ref<engine::SceneObject>> fishTemplate_a, fishTemplate_b, fishTemplate_c, fishTemplate_d,
      fishTemplate_e, fishTemplate_f, fishTemplate_g;
  engine::Ref<engine::SceneObject> FishLine;
  engine::Ref<engine::SceneObject> FishMsg;
  engine::Ref<engine::SceneObject> FishTalk;
  engine::Ref<engine::SceneObject> FishHPBar;
  Registry FishList;
  std::vector<int32_t> FishDieList;
  int32_t CurFishNum = 0;
  std::vector<engine::Ref<engine::SceneObject>> FishLinelist;
  std::vector<int32_t> playerGetNoFish;
  bool FishTurnMdoel = false;
  std::vector<FishDataItem> FishData;
  std::vector<engine::Ref<ByMeshSharing>> FishMeshList;  // 3D: the mesh-sharing masters

  // Where the events for the scripts go ("FishBossCreate", "FishBossOut"); the default is the
  // script file call of "CsLinkLua/Hub", "FishGameEvent".
  std::function<void(const engine::lua::ValueList&)> fishGameEvent;

  // Set-up.
  void CreatesFishHolders();
  void SeparateTheFishSingle(Fish* fish, bool Far);
  engine::SceneObject* FishBake(std::vector<engine::Ref<engine::SceneObject>>& fishlist, engine::SceneObject* fishobj);
  void TurnFishHolder(bool isTrun);
  engine::SceneObject* depthHolder(int i) const { return i >= 0 && i < 21 ? fishHolders_[size_t(i)].get() : nullptr; }
  const std::vector<engine::Ref<engine::SceneObject>>& bakedClones(char letter) const;

  // Fish-out.
  void MakerFishs(float fishTime, const std::string& fishType, int32_t fishTemplateIndex,
                  const std::vector<protos::fishproto::fishIdInfo>& fishId_Lish, int32_t fishBlood, float delayTime,
                  const FishRoadRef& road, bool init = false);
  // Each entry a table of the fields "dwFishUniqueID" and "cbAlive", as texts or numbers.
  void MakerFishsFormLua(float fishTime, const std::string& fishType, int32_t fishTemplateIndex,
                         const engine::lua::ValueList& fishId_Lish, int32_t fishBlood, float delayTime, int32_t roadId);
  void MakerFishsFormLuaLocal(int32_t roadId, const std::string& targetFishType = "");
  void initRoomFish();
  void addListPlayerGetNoFish(int32_t fishId);

  // Registry, removal and wave change.
  void addFish(Fish* fish);
  engine::SceneObject* getFishByFishId(int32_t fishId) const;
  void removeFish(Fish* fish, float reMoveTime = 0);
  void DisFish(Fish* fish, float reMoveTime);
  void ClearAllFish();
  void SetFishMoveOut(int32_t FishID);
  void SetFishScaleDisable(int32_t FishID);
  void thisFishFastMoveOut(const std::string& fishID);
  void thisFishListFastMoveOut(const engine::lua::ValueList& data);
  void FishFastMoveOut();
  void ClearAllFishLine();

  // Target queries over the registry's live fish inside the lock area; null for an empty registry.
  using List = FishListT<Fish>;
  Fish* getMaxFishAttr() const;
  std::shared_ptr<List> getMaxFishAttrsRange() const;
  Fish* getCanTalkFish() const;
  // Null when fewer than listCount fish qualify, and for a negative listCount.
  std::shared_ptr<List> getListFishInBlood(int32_t Blood_num, int32_t listCount) const;

  // Touch aiming through the main camera, with the runtime's input and the physics world.
  engine::Vector3 TouchThePos();
  int32_t GetTouchCount();
  engine::Transform* FingerTouchTheFish() const;
  const TouchAim& touchAim() const { return aim_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  const std::vector<engine::Ref<engine::SceneObject>>* TemplatesOf(const std::string& letter) const;
  void FastMoveOutOne(Fish& fish, bool animators);
  // Live fish inside the lock area, in registry order.
  std::vector<Fish*> Candidates(bool needCanTarget) const;
  void SendEvent(engine::lua::ValueList args);

  std::array<std::vector<engine::Ref<engine::SceneObject>>, 5> baked_;  // FishObj_a ... FishObj_e
  std::shared_ptr<SkinBakeCache> bakeCache_;  // 3D: the masters' baked meshes
  std::array<engine::Ref<engine::SceneObject>, 21> fishHolders_;
  std::vector<std::pair<int32_t, engine::Ref<Fish>>> walk_;  // snapshot reused by the walks
  TouchAim aim_;
};

using FishManager = FishManagerT<Fish3D>;
using FishManager2D = FishManagerT<Fish2D>;
using CreateFish = CreateFishT<Fish3D>;
using CreateFish2D = CreateFishT<Fish2D>;

extern template class FishManagerT<Fish3D>;
extern template class FishManagerT<Fish2D>;
extern template class CreateFishT<Fish3D>;
extern template class CreateFishT<Fish2D>;

}  // namespace fish
