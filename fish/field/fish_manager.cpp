/*
 * Spawns fish along roads by the room clock, keeps them in a registry by id and gives them back to
 * their pools. Room records, script calls and local line entries all end in MakerFishs, which
 * takes a line object from its pool; the line's CreateFishT then takes fish from theirs as they
 * fall due and registers them. Removal takes a fish out of the registry first and lets DisFish
 * stop and return it. Awake has to run before any of this, as it fills the pools and sets the
 * hooks the model relies on. Lines and manager share FishList, FishLinelist and playerGetNoFish.
 */
#include "fish/field/fish_manager.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/io/log.h"
#include "fish/field/draw_line.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_movers.h"
#include "fish/field/fish_out_local.h"
#include "fish/fish_math.h"
#include "fish/number_text.h"
#include "fish/num_util.h"
#include "framework/lua/lua_calls.h"
#include "framework/pool/pool_ctrl.h"

namespace fish {
namespace {

using engine::Log;
using engine::Ref;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;
using framework::PoolCtrl;

// Far outside the area the target queries accept, so a fish waiting here cannot be picked. New
// fish start at this spot until their movers place them, and returned ones are sent back to it.
const Vector3 kPark{5000, 5000, 5000};

// Handed to SetThePool in this order.
struct PoolRow {
  int limit, cullAbove, cullDelay, cullMaxPerPass;
};
// One row per template letter, a to g, in the order of the list array in Awake: row 4 belongs to
// e. The two must be kept in step.
constexpr PoolRow kRows[7] = {{300, 10, 1, 5}, {300, 10, 1, 5}, {200, 10, 1, 5}, {80, 5, 1, 2},
                              {30, 2, 1, 2},   {20, 1, 1, 1},   {3, 1, 1, 1}};
constexpr PoolRow kLineRow{300, 5, 1, 5};

// Null while there is no pool controller, so each caller tests the result.
engine::pool::SpawnPool* Spawner() {
  PoolCtrl* ctrl = PoolCtrl::Instance.get();
  return ctrl ? ctrl->spawner.get() : nullptr;
}

// Text of a script value as the fish-out reads ids: texts as given, numbers in decimal.
std::optional<std::string> ValueText(const engine::lua::Value& v) {
  // The order of the tests does not matter, as a value holds one type. Doubles print with up to 14
  // digits, enough for a 32-bit id to come out whole and without an exponent: 2000000000.0 gives
  // "2000000000".
  if (auto* s = std::get_if<std::string>(&v.v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v.v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14g", *d);
    return std::string(buf);
  }
  // Nil, booleans, tables and the rest have no text; callers treat that as a missing field or skip
  // the entry.
  return std::nullopt;
}

// Throws instead of returning a default, so a malformed id cannot pass for fish 0. The message
// quotes the text.
int32_t ParseIdText(const std::string& text) {
  auto v = ParseInt32(text);
  if (!v) throw std::invalid_argument("not a 32-bit decimal integer: \"" + text + "\"");
  return *v;
}

// roadId × 300 + k in 64 bits, wrapped to 32 bits on purpose: ids of very large roads wrap
// instead of overflowing.
int32_t LocalFishId(int32_t roadId, int32_t k) {
  // Road 7 with k = 3 gives 2103. Ids of neighbouring roads stay apart while k is below 300, since
  // k = 300 on road 7 equals k = 0 on road 8. Road 10000000 gives 3000000000, which wraps to
  // -1294967296.
  return static_cast<int32_t>(static_cast<uint32_t>(int64_t{roadId} * 300 + k));
}

template <class V>
FishModelT<V>* Model() {
  return FishModelT<V>::Instance.get();
}

}  // namespace

// ---------------------------------------------------------------- the line spawner

template <class V>
void CreateFishT<V>::init(int32_t index, std::vector<protos::fishproto::fishIdInfo> fishIdList, int32_t fishBlood,
                          float delay, FishRoadRef road, bool bInitFish) {
  // The caller must have set fishTime, fishHolder, fishTemplates and fishType already: the
  // catch-up below spawns fish at once and reads them all.
  templateIndex = index;
  fishIdInfo = std::move(fishIdList);
  fishNum = int32_t(fishIdInfo.size());
  blood = fishBlood;
  delayTime = delay;
  m_fishRoad = std::move(road);
  fishLineIndex = 0;
  // Marks the line as live. DesFishline clears the mark, which stops the catch-up loop and turns a
  // second ending into a no-op.
  armed_ = true;
  if (bInitFish) {
    // Catch-up for a line joined midway: fish already due are spawned within this call. With
    // fishTime 1000, delayTime 500 and the room clock at 2200, the fish at 1000, 1500 and 2000
    // come out now and the one at 2500 is left to Update.
    for (int32_t i = 0; armed_ && i < fishNum; ++i) {
      auto* model = Model<V>();
      float now = model ? model->roomTime() : 0.0f;
      if (!(now > fishTime + float(i) * delayTime)) continue;
      // Caught per fish, so one failure does not keep the rest of the catch-up from running.
      try {
        HandleNext();
      } catch (const std::exception& e) {
        Log::Error(std::string("创建鱼报错：") + e.what());
      }
    }
  }
  // A line ended inside its catch-up is back in its pool and stays unarmed.
  if (armed_) bInit = true;
}

// Spawns at most one fish per frame. Fish that fall due during a wave change wait, and afterwards
// come out one frame after another.
template <class V>
void CreateFishT<V>::Update() {
  if (!bInit) return;
  // Reached on the frame after the last fish, and on the first frame for a line with an empty id
  // list.
  if (fishLineIndex >= fishNum) {
    DesFishline();
    return;
  }
  // Reckoned from the index each time, not summed up, so skipped fish do not shift the times of
  // those behind them.
  t = fishTime + float(fishLineIndex) * delayTime;
  auto* model = Model<V>();
  if (model && t <= model->roomTime() && !model->isChangeWave) {
    try {
      HandleNext();
    } catch (const std::exception& e) {
      Log::Error(std::string("创建鱼仔报错：") + e.what());
    }
  }
}

// Handles the fish at fishLineIndex. A dead, already shot or duplicate fish is passed over by
// moving the index on; a wrong template index or an empty pool ends the whole line. Otherwise the
// fish is cloned, reset, set on its road and registered.
template <class V>
void CreateFishT<V>::HandleNext() {
  auto* mgr = FishManagerT<V>::Instance.get();
  if (fishLineIndex < 0 || fishLineIndex >= fishNum) return;
  const auto& info = fishIdInfo[size_t(fishLineIndex)];
  const int32_t id = info.fishid();
  if (info.fishalive() == 0) {
    Log::Info("这条鱼已经死掉了：" + std::to_string(id));
    ++fishLineIndex;
    return;
  }
  if (mgr) {
    // Ids the players shot before the fish appeared. The entry is used up by the skip, so the same
    // id can be spawned again later.
    auto& no = mgr->playerGetNoFish;
    auto it = std::find(no.begin(), no.end(), id);
    if (it != no.end()) {
      Log::Info("这条鱼已经被玩家打死了，就不生成出来了：" + std::to_string(id));
      no.erase(it);
      ++fishLineIndex;
      return;
    }
  }
  // A negative index is as wrong as one past the end.
  if (templateIndex < 0 || size_t(templateIndex) >= fishTemplates.size()) {
    Log::Warning("鱼线有问题：这个鱼下标" + std::to_string(templateIndex) + "在" + fishType + "类型中不存在");
    DesFishline();
    return;
  }
  SceneObject* tmpl = fishTemplates[size_t(templateIndex)].get();
  if (!tmpl) {
    Log::Warning("没有这条鱼的预制件" + fishType + std::to_string(templateIndex));
    return;
  }
  // Tested before a clone is taken; otherwise a second fish with this id would swim about without
  // a place in the registry.
  if (mgr && mgr->FishList.Contains(id)) {
    Log::Info("有相同的鱼ID在鱼列表里面ID是：" + std::to_string(id) + "不创建该条鱼");
    ++fishLineIndex;
    return;
  }
  auto* draw = GetComponent<DrawLineT<V>>();
  auto* tmplFish = tmpl->GetComponent<Fish>();
  // Everything that can fail is checked before a clone is taken, so no clone is lost.
  if (!tmplFish) throw std::runtime_error("template " + tmpl->name() + " has no fish component");
  // The clone's movers are used below without a null test, on the strength of this check on its
  // template.
  if (!tmpl->GetComponent<DrawLineMoveT<V>>() || !tmpl->GetComponent<AutoMoveLineTimeT<V>>())
    throw std::runtime_error("template " + tmpl->name() + " lacks its movers");
  auto* spawner = Spawner();
  // The pool is found by the template's transform, so this must be the very object Awake
  // registered.
  Transform* inst = spawner ? spawner->Spawn(tmpl->transform()) : nullptr;
  if (!inst) {
    Log::Warning("鱼池里面拿出来的这条鱼是空的" + tmpl->name());
    DesFishline();
    return;
  }
  SceneObject* obj = inst->sceneObject();
  obj->SetActive(true);
  auto* fish = obj->GetComponent<Fish>();
  if constexpr (V::is3D) {
    if (tmplFish->IsMeshBake && fish->fishBody) fish->fishBody->SetActive(false);
  }
  // The parent comes first, so that the local values are counted in the holder's frame. All of
  // them are set because a pooled fish still has the pose of its last life.
  inst->SetParent(fishHolder.get(), false);
  inst->set_localPosition(kPark);
  inst->set_localEulerAngles(V::is3D ? Vector3{0, 0, 0} : Vector3{0, 90, 0});
  inst->set_localScale({1, 1, 1});
  if constexpr (V::is3D) {
    if (Transform* pose = inst->Find("Fish")) {
      // Writes both cases out: a pooled fish may have been turned in its last life, so the plain
      // pose has to be restored as well.
      bool turn = mgr && mgr->FishTurnMdoel;
      pose->set_localEulerAngles(turn ? fish->TurnRotaion : Vector3{0, 0, 0});
      pose->set_localPosition(turn ? fish->TurnPostion : Vector3{0, 0, 0});
    }
  }
  // From here the clone takes over the line's data. Whatever is not overwritten keeps the value of
  // the fish that used this clone before.
  fish->fishId = id;
  fish->fishType = fishType;
  fish->templateIndex = templateIndex;
  fish->fishLineIndex = fishLineIndex;
  fish->delayTime = delayTime;
  fish->fishTime = fishTime;
  fish->fishBlood = float(blood);
  // DisFish left this set when the clone went back, and the target queries pass over dead fish.
  fish->IsDie = false;
  fish->IsTarget = false;
  fish->ObjName = tmpl->name();
  fish->InitMessagePos();
  fish->SetBoxes(true);
  if constexpr (V::is3D) {
    if (Transform* mesh = inst->Find("Fish/mesh")) mesh->sceneObject()->SetActive(true);
  }
  const char* big = V::is3D ? "efg" : "efd";
  // The length is tested because the search looks at the first letter only. Type "f" with template
  // index 2 is announced as "f2". The letters differ: 3D announces e, f and g, 2D announces d, e
  // and f.
  if (fishType.size() == 1 && std::string_view(big).find(fishType[0]) != std::string_view::npos && mgr)
    mgr->fishGameEvent({"FishBossCreate", fishType + std::to_string(templateIndex)});
  auto* stepper = obj->GetComponent<DrawLineMoveT<V>>();
  auto* clock = obj->GetComponent<AutoMoveLineTimeT<V>>();
  // DisFish switches both movers off when a fish is returned, so a reused clone needs them back
  // on.
  stepper->set_enabled(true);
  clock->set_enabled(true);
  clock->StartMove(m_fishRoad.points);
  // Without a sampler the line is empty, which below means no heading.
  SharedPolyline line = draw ? draw->line() : std::make_shared<const RoadPolyline>();
  const bool turn = V::is3D || !fish->isUpFish;
  // Fewer than two samples give no heading: the fish keeps its spawn rotation.
  std::optional<glm::quat> heading;
  if (turn && line->samples.size() >= 2) {
    glm::quat q;
    // Faces the fish from the first sample towards the second. If that gives no rotation, heading
    // stays empty and nothing is applied.
    if (LookRotation(line->samples[1] - line->samples[0], q)) heading = q;
  }
  auto applyHeading = [&] {
    if (heading) inst->set_localRotation(engine::Quaternion(heading->x, heading->y, heading->z, heading->w));
  };
  // Applied on both sides of initRoad, so the fish looks along its road whatever rotation initRoad
  // leaves behind.
  applyHeading();
  stepper->initRoad(line, m_fishRoad.points);
  applyHeading();
  // Moved on only when the fish is fully set up.
  ++fishLineIndex;
  if (mgr) {
    mgr->addFish(fish);
    ++mgr->CurFishNum;
  }
  // Called last, so a script that answers by looking for a target already finds the new fish in
  // the registry.
  if (auto* model = Model<V>(); model && model->RecoverTarget) model->RecoverTarget.CallList({});
}

// Returns the line object to its pool and wipes its state for the next user. fishHolder and
// fishTemplates are left alone, as MakerFishs sets both again.
template <class V>
void CreateFishT<V>::DesFishline() {
  // Both the line itself and ClearAllFishLine may end it; only the first call does the work.
  if (!armed_) return;
  armed_ = false;
  if (auto* spawner = Spawner(); spawner && spawner->IsSpawned(transform())) spawner->Despawn(transform());
  fishType.clear();
  fishTime = 0;
  templateIndex = 0;
  fishIdInfo.clear();
  blood = 0;
  m_fishRoad = {};
  fishNum = 0;
  fishLineIndex = 0;
  delayTime = 0;
  t = 0;
  bInit = false;
  set_enabled(false);
  if (auto* mgr = FishManagerT<V>::Instance.get()) {
    auto& list = mgr->FishLinelist;
    // Takes out this line and, on the way, entries whose object is gone. The list changes under
    // the caller, which is why ClearAllFishLine walks a copy.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const Ref<SceneObject>& o) { return !o || o.get() == sceneObject(); }),
               list.end());
  }
}

// ---------------------------------------------------------------- set-up

template <class V>
void FishManagerT<V>::Awake() {
  // Order matters: the hooks below find the manager through Instance, and they are set before the
  // model component is added, so the model has them from its start.
  Instance = this;
  // A sink set beforehand is kept; the script function is only the default.
  if (!fishGameEvent)
    fishGameEvent = [](const engine::lua::ValueList& args) {
      framework::Util::CallGlobalMethod("CsLinkLua/Hub", "FishGameEvent", args);
    };
  auto& hooks = FishModelT<V>::hooks;
  // The hooks ask for Instance when called instead of holding this, so they act on the manager of
  // that moment or do nothing.
  hooks.builtInLines = [] {
    auto* m = Instance.get();
    return m ? &m->FishData : nullptr;
  };
  if constexpr (V::is3D) hooks.afterLineLoad = [] {
      if (auto* m = Instance.get()) m->CreatesFishHolders();
    };
  // Road ends know only the shared base. The cast drops a fish of the other kind.
  FishRoadEnd<V>::removeFish = [](FishAttrBase& f) {
    auto* m = Instance.get();
    auto* fish = dynamic_cast<Fish*>(&f);
    if (m && fish) m->removeFish(fish, 0);
  };
  hooks.startLocalFishOut = [] {
    if (auto* l = FishOutLocal::Instance.get()) l->StartFishOut();
  };
  sceneObject()->template AddComponent<FishModelT<V>>();
  if constexpr (V::is3D) sceneObject()->template AddComponent<FishOutLocal>();  // idle until isLocalFishOut is set
  FishList.Clear();
  FishDieList.clear();
  FishLinelist.clear();
  FishMeshList.clear();
  PoolCtrl* ctrl = PoolCtrl::Instance.get();
  // Without the pool controller no clones are baked and no pools filled; MakerFishs then logs an
  // error and makes no line.
  if (!ctrl) return;
  if constexpr (V::is3D) {
    // Children without a master (the holders, say) are passed over.
    if (!bakeCache_) bakeCache_ = SkinBakeCache::Create();
    // The masters must be gathered before the baking further down, which matches each clone
    // against FishMeshList.
    for (Transform* child : std::vector<Transform*>(transform()->children())) {
      auto* master = child->sceneObject()->template GetComponent<ByMeshSharing>();
      if (!master) continue;
      master->UseCache(bakeCache_);
      master->InitMeshSharing();
      FishMeshList.push_back(master);
    }
  }
  std::vector<Ref<SceneObject>>* lists[7] = {&fishTemplate_a, &fishTemplate_b, &fishTemplate_c, &fishTemplate_d,
                                             &fishTemplate_e, &fishTemplate_f, &fishTemplate_g};
  // Letters a to e are pooled as baked clones. An empty slot throws, so no index is skipped and a
  // clone's position in baked_ equals its template index.
  for (int l = 0; l < 5; ++l) {
    for (auto& tmpl : *lists[l]) {
      if (!tmpl) throw std::runtime_error(std::string("empty fish template of letter ") + char('a' + l));
      SceneObject* clone = FishBake(baked_[size_t(l)], tmpl.get());
      const PoolRow& r = kRows[l];
      ctrl->SetThePool(clone->transform(), r.limit, r.cullAbove, r.cullDelay, r.cullMaxPerPass);
    }
  }
  // Letters f and g are pooled as the templates themselves. Empty slots are allowed and keep their
  // place in the list, so the indices hold here too.
  for (int l = 5; l < 7; ++l) {
    for (auto& tmpl : *lists[l]) {
      if (!tmpl) continue;
      const PoolRow& r = kRows[l];
      ctrl->SetThePool(tmpl->transform(), r.limit, r.cullAbove, r.cullDelay, r.cullMaxPerPass);
    }
  }
  if (FishLine)
    ctrl->SetThePool(FishLine->transform(), kLineRow.limit, kLineRow.cullAbove, kLineRow.cullDelay,
                     kLineRow.cullMaxPerPass);
}

// Only the current manager clears the hooks; one that has been replaced must not take away those
// of its successor.
template <class V>
void FishManagerT<V>::OnDestroy() {
  if (Instance.get() == this) {
    FishRoadEnd<V>::removeFish = nullptr;
    FishModelT<V>::hooks = {};
  }
}

// Makes a hidden copy of a template under the manager, ties a 3D copy to the mesh masters of its
// name and appends it to fishlist. The returned copy is what gets pooled.
template <class V>
SceneObject* FishManagerT<V>::FishBake(std::vector<Ref<SceneObject>>& fishlist, SceneObject* fishobj) {
  if (!fishobj) throw std::invalid_argument("FishBake: no fish object");
  SceneObject* copy = SceneObject::Instantiate(fishobj, nullptr);
  copy->transform()->SetParent(transform(), true);
  // The name must equal the template's: the masters are matched by it just below, and spawned fish
  // take it as ObjName.
  copy->set_name(fishobj->name());
  copy->SetActive(false);
  if constexpr (V::is3D) {
    auto* fish = copy->template GetComponent<FishAttr>();
    if (fish && !fish->IsMeshBake)
      for (auto& master : FishMeshList) {
        ByMeshSharing* m = master.get();
        if (m && m->skinnedMeshRenderer && m->skinnedMeshRenderer->sceneObject()->name() == copy->name())
          m->InitInstance(fish);
      }
  }
  fishlist.push_back(copy);
  return copy;
}

template <class V>
const std::vector<Ref<SceneObject>>& FishManagerT<V>::bakedClones(char letter) const {
  static const std::vector<Ref<SceneObject>> none;
  // Letters without baked clones get one shared empty list, so callers can loop without a test.
  return letter >= 'a' && letter <= 'e' ? baked_[size_t(letter - 'a')] : none;
}

// Lays out 21 holders in depth, 400 apart: holder 0 at z -4000, holder 1 at -3600, holder 20 at
// 4000. Holder 0 is fishHolder itself, the others are copies of it.
template <class V>
void FishManagerT<V>::CreatesFishHolders() {
  Transform* h0 = fishHolder.get();
  if (!h0) {
    Log::Warning(std::string(V::modelName) + ": no fish holder for the depth holders");
    return;
  }
  // Set before p0 is read, because the copies are placed relative to it.
  h0->set_localPosition({0, 0, -4000});
  fishHolders_[0] = h0->sceneObject();
  const Vector3 p0 = h0->localPosition();
  for (int i = 1; i < 21; ++i) {
    SceneObject* copy = SceneObject::Instantiate(h0->sceneObject(), h0->parent());
    // The holders are empty containers: fish living under holder 0 are not copied.
    for (Transform* child : std::vector<Transform*>(copy->transform()->children()))
      if (!child->sceneObject()->GetComponentsInChildren<FishAttrBase>(true).empty())
        engine::Object::DestroyImmediate(child->sceneObject());
    copy->set_name(h0->sceneObject()->name());
    Transform* t = copy->transform();
    t->SetParent(h0->parent(), false);
    t->set_localPosition({p0.x, p0.y, p0.z + 400.0f * float(i)});
    t->set_localRotation(h0->localRotation());
    t->set_localScale({1, 1, 1});
    fishHolders_[size_t(i)] = copy;
  }
}

// Moves a fish two holders deeper, going round after 20, so that fish at the same spot are set
// apart in depth. Far leaves the fish where it is.
template <class V>
void FishManagerT<V>::SeparateTheFishSingle(Fish* fish, bool Far) {
  if (!fish || Far) return;
  // 64-bit, non-negative: the index is writable by scripts.
  int64_t next = ((int64_t{fish->FishHolderIndex} + 2) % 20 + 20) % 20;
  // Index 19 gives 21 % 20 = 1. For -5 the remainder is -3, and adding 20 makes it 17, so the
  // array index lies between 0 and 19.
  SceneObject* holder = fishHolders_[size_t(next)].get();
  if (!holder) {
    Log::Warning(std::string(V::modelName) + ": no depth holder " + std::to_string(next) + " for fish " +
                 std::to_string(fish->fishId));
    return;
  }
  // Stored only once the holder is known to exist, so the index keeps naming the fish's real
  // parent after a failure.
  fish->FishHolderIndex = int32_t(next);
  fish->transform()->SetParent(holder->transform(), false);
}

template <class V>
void FishManagerT<V>::TurnFishHolder(bool isTrun) {
  if (!fishHolder) return;
  // With components in the order x, y, z, w this is a half turn about z; false puts the holder
  // back upright.
  fishHolder->set_localRotation(isTrun ? engine::Quaternion(0, 0, 1, 0) : engine::Quaternion::identity());
}

// ---------------------------------------------------------------- fish-out

template <class V>
const std::vector<Ref<SceneObject>>* FishManagerT<V>::TemplatesOf(const std::string& letter) const {
  // Takes a single letter only. The lists must be the ones Awake pooled, baked clones for a to e
  // and plain templates for the rest; h has no list of its own and uses that of g.
  if (letter.size() != 1) return nullptr;
  char c = letter[0];
  if (c >= 'a' && c <= 'e') return &baked_[size_t(c - 'a')];
  if (c == 'f') return &fishTemplate_f;
  if (c == 'g' || c == 'h') return &fishTemplate_g;
  return nullptr;
}

// Sets up one line and starts it. The fish themselves come later from the line's spawner, except
// those that init asks to catch up at once.
template <class V>
void FishManagerT<V>::MakerFishs(float fishTime, const std::string& fishType, int32_t fishTemplateIndex,
                                 const std::vector<protos::fishproto::fishIdInfo>& fishId_Lish, int32_t fishBlood,
                                 float delayTime, const FishRoadRef& road, bool init) {
  // Only noted in the log; the line is still made.
  if (!road.points || road.points->empty()) Log::Info("point_index: / 0");
  const auto* templates = TemplatesOf(fishType);
  if (!templates) {
    Log::Error("游戏发生错误,未知鱼类型: " + fishType);
    return;
  }
  if (!PoolCtrl::Instance) {
    Log::Error("鱼线还未初始化2");
    return;
  }
  auto* spawner = Spawner();
  if (!spawner || !FishLine) return;
  Transform* lineT = spawner->Spawn(FishLine->transform());
  if (!lineT) return;
  SceneObject* lineObj = lineT->sceneObject();
  lineObj->SetActive(true);
  auto* draw = lineObj->GetComponent<DrawLineT<V>>();
  auto* spawn = lineObj->GetComponent<CreateFishT<V>>();
  if (!draw || !spawn) {
    // Not a usable line object: back to its pool, never left live.
    spawner->Despawn(lineT);
    Log::Error(std::string(V::modelName) + ": the fish line object lacks its sampler or spawner");
    return;
  }
  lineT->SetParent(fishLineHolder.get(), false);
  lineT->set_localScale({1, 1, 1});
  lineT->set_localPosition({0, 0, 0});
  // The points must be in place before Init, and Init must run before the spawner starts, since a
  // fish spawned in the catch-up takes its heading from the sampled line.
  draw->fishPoints = road.points;
  draw->Init();
  spawn->set_enabled(true);
  // Everything the spawner reads during catch-up is set before its init. The template list is the
  // line's own copy.
  spawn->fishTime = fishTime;
  spawn->fishHolder = fishHolder;
  spawn->fishTemplates = *templates;
  spawn->fishType = fishType;
  if (fishType == "g") {
    Log::Info(fishId_Lish.empty() ? std::string("喷火龙开始进行初始化,fishId_Lish:")
                                  : "喷火龙开始进行初始化,fishId_Lish:" + std::to_string(fishId_Lish[0].fishid()));
  }
  // Listed before its catch-up runs, so a line that ends inside it takes itself off the list.
  FishLinelist.push_back(lineObj);
  spawn->init(fishTemplateIndex, fishId_Lish, fishBlood, delayTime, road, init);
}

// Reads each id record from a script table and makes the line for a known road. All ids are
// converted first, so one bad entry means that no fish of the call appears. Exceptions end in the
// log and do not reach the script.
template <class V>
void FishManagerT<V>::MakerFishsFormLua(float fishTime, const std::string& fishType, int32_t fishTemplateIndex,
                                        const engine::lua::ValueList& fishId_Lish, int32_t fishBlood, float delayTime,
                                        int32_t roadId) {
  try {
    std::vector<protos::fishproto::fishIdInfo> ids;
    for (const auto& v : fishId_Lish) {
      auto* table = std::get_if<engine::lua::LuaTableRef>(&v.v);
      if (!table) throw std::invalid_argument("a fish id entry is not a table");
      // Accepts text and numbers alike: "1001" and 1001 give the same id.
      auto field = [&](const char* key) {
        auto text = ValueText(table->Get(std::string(key)));
        if (!text) throw std::invalid_argument(std::string("missing field ") + key);
        return ParseIdText(*text);
      };
      protos::fishproto::fishIdInfo info;
      info.set_fishid(field("dwFishUniqueID"));
      info.set_fishalive(field("cbAlive"));
      ids.push_back(info);
    }
    auto* model = Model<V>();
    SharedPoints points = model ? model->fishlineMgr->getfishPoint(roadId) : nullptr;
    // Also taken when there is no model. A line without points is refused here.
    if (!points) {
      Log::Error("鱼线配置文件错误，鱼线的ID是：" + std::to_string(roadId));
      Log::Error("鱼线配置文件错误，请重新进入房间");
      return;
    }
    Instance->MakerFishs(fishTime, fishType, fishTemplateIndex, ids, fishBlood, delayTime, {roadId, points}, false);
  } catch (const std::exception& e) {
    Log::Error(std::string("Exception:") + e.what());
  }
}

template <class V>
void FishManagerT<V>::MakerFishsFormLuaLocal(int32_t roadId, const std::string& targetFishType) {
  // Ids depend only on road and position, so running the same road again repeats them; the spawner
  // would pass over fish whose ids were still registered.
  FishList.Clear();
  auto* model = Model<V>();
  if (!model) return;
  SharedLineEntry entry = model->fishlineMgr->getfishType(roadId);
  if (!entry) return;
  auto offset = ParseFloat(entry->fishTime);
  auto delay = ParseFloat(entry->delayTime);
  auto count = ParseInt32(entry->fishCount);
  // The entry holds its numbers as text. This throws to the caller, unlike the script form above.
  if (!offset || !delay || !count) throw std::invalid_argument("line entry of road " + std::to_string(roadId) + " does not parse");
  // The offset is scaled by 1000 to the unit of the room clock: 1.5 at room time 20000 gives
  // 21500. The delay is scaled the same way below.
  const float fishTime = model->roomTime() + *offset * 1000.0f;
  const std::string type = targetFishType.empty() ? entry->fishType : targetFishType;
  std::vector<protos::fishproto::fishIdInfo> ids;
  // A count of zero or less gives an empty list, and the line then ends on its first Update.
  for (int32_t k = 0; k < *count; ++k) {
    protos::fishproto::fishIdInfo info;
    info.set_fishid(LocalFishId(roadId, k));
    info.set_fishalive(1);
    ids.push_back(info);
  }
  SharedPoints points = model->fishlineMgr->getfishPoint(roadId);
  if (!points) return;
  if (type.empty()) throw std::invalid_argument("empty fish type of road " + std::to_string(roadId));
  // A local type is one letter directly followed by the index: "b12" means letter b, template 12.
  auto index = ParseInt32(std::string_view(type).substr(1));
  if (!index) throw std::invalid_argument("fish type " + type + " has no template index");
  Instance->MakerFishs(fishTime, type.substr(0, 1), *index, ids, 999, *delay * 1000.0f, {roadId, points}, false);
}

// Rebuilds the lines of a room that is already running, with catch-up on. A bad record throws and
// leaves the remaining ones unmade.
template <class V>
void FishManagerT<V>::initRoomFish() {
  CurFishNum = 0;
  auto* model = Model<V>();
  if (!model || model->roomFishs.empty()) return;
  bool first = true;
  // Walks a copy, because spawning runs script callbacks, which might change the model's list.
  for (const onRoomFishOut& rec : std::vector<onRoomFishOut>(model->roomFishs)) {
    // The clock must be set before any line is made, since the catch-up compares against it. With
    // a first record at 5000, a second one at 3000 with delay 800 spawns its fish of 3000, 3800
    // and 4600 at once.
    if (first) model->set_roomTime(rec.fishtime());
    first = false;
    const int32_t roadId = rec.road().roadid();
    SharedPoints points = model->fishlineMgr->getfishPoint(roadId);
    if (!points) throw std::invalid_argument("road " + std::to_string(roadId) + " is not in the line table");
    const std::string& t = rec.fishtype();
    auto us = t.find('_');
    // Room records separate letter and index by an underscore: "b_12" gives b and 12.
    if (us == std::string::npos) throw std::invalid_argument("fish type " + t + " has no \"_\"");
    auto index = ParseInt32(std::string_view(t).substr(us + 1));
    if (!index) throw std::invalid_argument("fish type " + t + " has no template index");
    std::vector<protos::fishproto::fishIdInfo> ids(rec.fishidlist().begin(), rec.fishidlist().end());
    Instance->MakerFishs(rec.fishtime(), t.substr(0, us), *index, ids, rec.fishblood(), rec.delaytime(),
                         {roadId, points}, true);
  }
}

template <class V>
void FishManagerT<V>::addListPlayerGetNoFish(int32_t fishId) {
  // Each id is kept once, so the single erase in the spawner is enough to use it up.
  if (std::find(playerGetNoFish.begin(), playerGetNoFish.end(), fishId) != playerGetNoFish.end()) return;
  Log::Info("这条鱼添加到PlayerGetNoFishLsit:" + std::to_string(fishId));
  playerGetNoFish.push_back(fishId);
}

// ---------------------------------------------------------------- registry, removal, wave change

template <class V>
void FishManagerT<V>::SendEvent(engine::lua::ValueList args) {
  // Without a sink the event is dropped.
  if (fishGameEvent) fishGameEvent(args);
}

template <class V>
void FishManagerT<V>::addFish(Fish* fish) {
  // A null fish is ignored, and an id the registry refuses is only logged.
  if (!fish) return;
  if (!FishList.Add(fish->fishId, fish)) Log::Info("有相同的鱼ID在鱼列表里面ID是：" + std::to_string(fish->fishId));
}

template <class V>
SceneObject* FishManagerT<V>::getFishByFishId(int32_t fishId) const {
  const auto* h = FishList.Find(fishId);
  // Null both for an unknown id and for an entry whose fish no longer exists.
  return h && *h ? (*h)->sceneObject() : nullptr;
}

template <class V>
void FishManagerT<V>::removeFish(Fish* fish, float reMoveTime) {
  if (!fish) throw std::invalid_argument("removeFish: no fish");
  const int32_t id = fish->fishId;
  const auto* h = FishList.Find(id);
  // A fish that is not registered is still put away, but without an event and without touching the
  // count.
  if (!h) {
    Log::Info("销毁失败!!!!!!!!鱼ID是：" + std::to_string(id));
    DisFish(fish, 0);
    return;
  }
  // A copy of the handle, since h points into the registry and would not outlive the removal.
  Ref<Fish> registered = *h;
  // Out of the registry first: a script answering the event below may look the id up again.
  FishList.Remove(id);
  --CurFishNum;
  if (registered) {
    const std::string& t = fish->fishType;
    // In 3D the event carries the fish object itself, and a zero delay is raised to 1.5 so the
    // object is not returned at once. In 2D it carries text such as "f2" and the delay stays.
    if (t == "d" || t == "e" || t == "f" || t == "g") {
      if constexpr (V::is3D) {
        SendEvent({"FishBossOut", engine::lua::Value(static_cast<engine::Object*>(fish))});
        if (reMoveTime == 0) reMoveTime = 1.5f;
      } else {
        SendEvent({"FishBossOut", t + std::to_string(fish->templateIndex)});
      }
    }
    DisFish(registered.get(), reMoveTime);
  }
}

// Stops a fish and returns it to its pool, now or after reMoveTime. It does not touch the
// registry; the callers take the fish out beforehand.
template <class V>
void FishManagerT<V>::DisFish(Fish* fish, float reMoveTime) {
  if (!fish || fish->IsDestroyed()) return;
  // Watches the fish across the script callback below, which may destroy it; the test after the
  // callback then ends the work before the fish is touched again.
  Ref<Fish> keep = fish;
  // Set before any callback, so a script looking for a new target is not given this fish again.
  fish->IsDie = true;
  fish->DesFishOtherObj();
  if (auto* s = fish->template GetComponent<DrawLineMoveT<V>>()) {
    s->ReSetLineMove();
    s->set_enabled(false);
  }
  if (auto* c = fish->template GetComponent<AutoMoveLineTimeT<V>>()) {
    c->reSetAutoMoveLine();
    c->set_enabled(false);
  }
  if (fish->IsTarget)
    if (auto* model = Model<V>(); model && model->FishDieToFindTarget) model->FishDieToFindTarget.CallList({});
  if (!keep) return;
  fish->ResetFish();
  auto* spawner = Spawner();
  Transform* t = fish->transform();
  if (!spawner || !spawner->IsSpawned(t)) {
    // Not one of the pool's live fish (already returned, or never pooled): put aside in place.
    fish->sceneObject()->SetActive(false);
    return;
  }
  // Zero and negative times return the fish immediately. Either way it goes under the spawner at
  // the parking spot.
  if (reMoveTime > 0)
    spawner->Despawn(t, reMoveTime, spawner->transform(), kPark);
  else
    spawner->Despawn(t, spawner->transform(), kPark);
}

template <class V>
void FishManagerT<V>::ClearAllFish() {
  if (FishList.empty()) return;
  // The registry is emptied before the first fish is put away, so callbacks already see it empty.
  FishList.Snapshot(walk_);
  FishList.Clear();
  CurFishNum = 0;
  // Moved into a local because a callback may start another walk that fills walk_. Handing it back
  // afterwards keeps the memory for the next use.
  auto walk = std::move(walk_);
  for (auto& [id, h] : walk)
    if (h) DisFish(h.get(), 0);
  walk_ = std::move(walk);
}

template <class V>
void FishManagerT<V>::SetFishMoveOut(int32_t FishID) {
  // Found by the fish's own fishId, not the registry key. It is put away only after the walk,
  // since DisFish can call scripts that change the registry.
  Ref<Fish> found;
  FishList.ForEach([&](int32_t, const Ref<Fish>& h) {
    if (h && h->fishId == FishID) found = h;
  });
  FishList.Remove(FishID);
  if (found) DisFish(found.get(), 0);
}

// Switches off both movers and nothing else: the fish stops where it is and stays registered.
template <class V>
void FishManagerT<V>::SetFishScaleDisable(int32_t FishID) {
  FishList.ForEach([&](int32_t, const Ref<Fish>& h) {
    if (!h || h->fishId != FishID) return;
    if (auto* c = h->template GetComponent<AutoMoveLineTimeT<V>>()) c->set_enabled(false);
    if (auto* s = h->template GetComponent<DrawLineMoveT<V>>()) s->set_enabled(false);
  });
}

// Sends one fish off quickly. In 2D the animation is sped up only if the caller asks for it, in 3D
// regardless.
template <class V>
void FishManagerT<V>::FastMoveOutOne(Fish& fish, bool animators) {
  if (auto* c = fish.template GetComponent<AutoMoveLineTimeT<V>>()) c->set_enabled(false);
  if (auto* s = fish.template GetComponent<DrawLineMoveT<V>>()) s->isChangeWave = true;
  if (V::is3D || animators) fish.SetAnimationSpeed(5);
}

template <class V>
void FishManagerT<V>::thisFishFastMoveOut(const std::string& fishID) {
  FishList.Snapshot(walk_);
  // Types g and h do not answer to this call. The text is parsed only when another fish is met, so
  // with none of those present even malformed text raises nothing.
  for (auto& [id, h] : walk_) {
    if (!h || h->fishType == "g" || h->fishType == "h") continue;
    if (ParseIdText(fishID) == h->fishId) {
      FastMoveOutOne(*h, true);
      return;
    }
  }
}

template <class V>
void FishManagerT<V>::thisFishListFastMoveOut(const engine::lua::ValueList& data) {
  FishList.Snapshot(walk_);
  for (auto& [id, h] : walk_) {
    if (!h || h->fishType == "g" || h->fishType == "h") continue;
    for (const auto& v : data) {
      auto text = ValueText(v);
      // Entries that are not numbers are passed over, so they do not spoil the rest of the list.
      if (!text || !NumUtil::IsNumber(*text)) continue;
      if (ParseIdText(*text) == h->fishId) FastMoveOutOne(*h, true);
    }
  }
}

// Hurries all fish, g and h included, then ends the lines so that no new ones follow.
template <class V>
void FishManagerT<V>::FishFastMoveOut() {
  FishList.Snapshot(walk_);
  for (auto& [id, h] : walk_)
    if (h) FastMoveOutOne(*h, false);
  ClearAllFishLine();
}

template <class V>
void FishManagerT<V>::ClearAllFishLine() {
  std::vector<Ref<SceneObject>> lines = FishLinelist;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (SceneObject* o = it->get())
      if (auto* spawn = o->GetComponent<CreateFishT<V>>()) spawn->DesFishline();
  // The ids waiting here belonged to the lines just ended.
  playerGetNoFish.clear();
  FishLinelist.clear();
}

// ---------------------------------------------------------------- target queries

template <class V>
std::vector<typename FishManagerT<V>::Fish*> FishManagerT<V>::Candidates(bool needCanTarget) const {
  // Common filter of the target queries: living fish, in registry order, that are inside the play
  // area and, if asked, may be targeted.
  std::vector<Fish*> out;
  FishList.ForEach([&](int32_t, const Ref<Fish>& h) {
    Fish* f = h.get();
    if (!f || f->IsDie || (needCanTarget && !f->CanTarget)) return;
    const Vector3 p = f->transform()->localPosition();
    // Lower edges count, upper ones do not: x = -960 is in, x = 960 is out. Parked fish at 5000
    // fall outside.
    if (p.x >= -960 && p.x < 960 && p.y >= -540 && p.y < 540) out.push_back(f);
  });
  return out;
}

namespace {
// Highest blood first. The stable sort keeps registry order among equals, so results do not jump
// about between calls.
template <class F>
void BloodOrder(std::vector<F*>& v) {
  std::stable_sort(v.begin(), v.end(), [](const F* a, const F* b) { return a->fishBlood > b->fishBlood; });
}
}  // namespace

template <class V>
typename FishManagerT<V>::Fish* FishManagerT<V>::getMaxFishAttr() const {
  auto c = Candidates(true);
  if (c.empty()) return nullptr;
  // Among equals the first is returned, which is also the first entry of getMaxFishAttrsRange.
  return *std::max_element(c.begin(), c.end(), [](const Fish* a, const Fish* b) { return a->fishBlood < b->fishBlood; });
}

template <class V>
std::shared_ptr<typename FishManagerT<V>::List> FishManagerT<V>::getMaxFishAttrsRange() const {
  auto c = Candidates(true);
  // No candidates means null and not an empty list, so callers must test the pointer.
  if (c.empty()) return nullptr;
  BloodOrder(c);
  auto out = std::make_shared<List>();
  out->items.assign(c.begin(), c.end());
  return out;
}

template <class V>
typename FishManagerT<V>::Fish* FishManagerT<V>::getCanTalkFish() const {
  // The first match in registry order, letters c to g only.
  for (Fish* f : Candidates(true))
    if (f->fishType.size() == 1 && f->fishType[0] >= 'c' && f->fishType[0] <= 'g') return f;
  return nullptr;
}

// Fish with at most Blood_num blood, highest first, whether or not they may be targeted. It is all
// or nothing: with bloods 30, 80, 50 and 10, a limit of 60 and a count of 2 give 50 and 30, while
// a count of 4 gives null.
template <class V>
std::shared_ptr<typename FishManagerT<V>::List> FishManagerT<V>::getListFishInBlood(int32_t Blood_num,
                                                                                    int32_t listCount) const {
  // A negative count has to be refused before the cast to size_t below, which would make it huge.
  // A count of 0 gives an empty list unless the registry is empty.
  if (FishList.empty() || listCount < 0) return nullptr;
  auto c = Candidates(false);
  c.erase(std::remove_if(c.begin(), c.end(), [&](const Fish* f) { return f->fishBlood > float(Blood_num); }), c.end());
  if (c.size() < size_t(listCount)) return nullptr;
  BloodOrder(c);
  auto out = std::make_shared<List>();
  out->items.assign(c.begin(), c.begin() + listCount);
  return out;
}

// The template bodies live in this source file, so every field kind used elsewhere has to be
// instantiated here.
template class CreateFishT<Fish3D>;
template class CreateFishT<Fish2D>;
template class FishManagerT<Fish3D>;
template class FishManagerT<Fish2D>;

}  // namespace fish
