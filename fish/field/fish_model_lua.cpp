#include "fish/field/fish_model_lua.h"

#include "engine/lua/bind.h"
#include "fish/field/fish_model.h"

namespace fish {
namespace {

template <class V>
void RegisterModel(engine::lua::Registry& r, const char* name) {
  using M = FishModelT<V>;
  r.Class<M>(name)
      .template Base<engine::Behaviour>()
      .Method("Awake", &M::Awake)
      .Method("Init", &M::Init)
      .Method("StartLoadTestFishLine", &M::StartLoadTestFishLine)
      .Method("AppContentPath", engine::lua::Static(&M::AppContentPath))
      .Field("fishlineMgr", &M::fishlineMgr)
      .Property("roomTime", &M::roomTime, &M::set_roomTime)
      .Field("userId", &M::userId)
      .Field("isChangeWave", &M::isChangeWave)
      .Field("LoadFishLineCallBack", &M::LoadFishLineCallBack)
      .Field("FishDieToFindTarget", &M::FishDieToFindTarget)
      .Field("RecoverTarget", &M::RecoverTarget)
      .Field("HeBoomDown", &M::HeBoomDown)
      .Property("assetDir", &M::assetDir)
      .StaticProperty("Instance", [] { return M::Instance.get(); });
}

}  // namespace

void RegisterFishModelLua(engine::lua::Registry& r) {
  r.Class<FishOutLine>("FishOutLine")
      .Overloads("InitFishLine",
                 [](FishOutLine& t, int32_t id, const std::string& road) { t.InitFishLine(id, road); },
                 [](FishOutLine& t, int32_t id, const std::string& road, const std::string& fishType,
                    const std::string& delayTime, const std::string& fishCount, const std::string& roomId,
                    const std::string& waveId, const std::string& callNum, const std::string& fishTime) {
                   t.InitFishLine(id, road, fishType, delayTime, fishCount, roomId, waveId, callNum, fishTime);
                 });
  RegisterModel<Fish3D>(r, "FishModel");
  RegisterModel<Fish2D>(r, "FishModel2D");
}

}  // namespace fish
