#include "presentation/effects/effects_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "presentation/effects/animator_manager.h"
#include "presentation/effects/distortion_model.h"
#include "presentation/effects/material_effects.h"

namespace presentation {

using engine::core_lua::AsComponent;
using engine::lua::LuaCallback;
using engine::lua::Static;

void RegisterAnimatorManagerLua(engine::lua::Registry& r) {
  using M = AnimatorManager;
  r.Class<M>("AnimatorManager")
      .Base<engine::Object>()
      .StaticProperty("inst", [] { return M::inst(); }, [](M* m) { M::set_inst(m); })
      .Method("New", Static(&M::New))
      .Method("LoadEffect", &M::LoadEffect)
      // Sort orders arrive as Lua numbers and are truncated.
      .Method("PlayEffect", [](M& m, const std::string& path, LuaCallback start, LuaCallback done, double order) {
        return m.PlayEffect(path, start, done, static_cast<int>(order));
      })
      .Method("PlayEffectKeepAlive",
              [](M& m, const std::string& path, LuaCallback start, LuaCallback done, bool keep, double order) {
                return m.PlayEffectKeepAlive(path, start, done, keep, static_cast<int>(order));
              })
      .Method("IsEffectActive", &M::IsEffectActive)
      .Method("LoadAnimator", &M::LoadAnimator)
      .Method("PlayAnimator", &M::PlayAnimator)
      .Method("PlayAnimator_Complete", &M::PlayAnimator_Complete)
      .Method("StopAnimator", &M::StopAnimator);
}

void RegisterDistortionModelLua(engine::lua::Registry& r) {
  using D = DistortionModel;
  r.Enum<MoveType>("MoveType")
      .Value("UpMove", MoveType::UpMove)
      .Value("DownMove", MoveType::DownMove)
      .Value("LeftMove", MoveType::LeftMove)
      .Value("RightMove", MoveType::RightMove)
      .Value("LeftUpMove", MoveType::LeftUpMove)
      .Value("LeftDownMove", MoveType::LeftDownMove)
      .Value("RightUpMove", MoveType::RightUpMove)
      .Value("RightDownMove", MoveType::RightDownMove);
  r.Class<D>("DistortionModel")
      .Base<engine::Behaviour>()
      .With(AsComponent<D>())
      .Method("SetMaterialBackTexture", &D::SetMaterialBackTexture)
      .Method("SetMaterialFrontTexture", &D::SetMaterialFrontTexture)
      .Field("SelectMoveType", &D::SelectMoveType)
      .Field("V", &D::V)
      .Field("H", &D::H)
      .Field("UnitLength", &D::UnitLength)
      .Field("AddRange", &D::AddRange)
      .Field("AddMaxRange", &D::AddMaxRange)
      .Field("RollingOverHeight", &D::RollingOverHeight)
      .Field("MaxRollingOverHeight", &D::MaxRollingOverHeight);
}

void RegisterChangeMaterialsLua(engine::lua::Registry& r) {
  r.Class<ChangeMaterials>("ChangeMaterials")
      .Base<engine::Behaviour>()
      .With(AsComponent<ChangeMaterials>())
      .Method("SetMaterial", &ChangeMaterials::SetMaterial)
      .Field("Materials", &ChangeMaterials::Materials);
}

void RegisterEffectSceneTypes(engine::lua::Registry& r) {
  r.Class<AnimatorComplete>("AnimatorComplete").Base<engine::Behaviour>().With(AsComponent<AnimatorComplete>());
  r.Class<ActiveSelf>("ActiveSelf")
      .Base<engine::Behaviour>()
      .With(AsComponent<ActiveSelf>())
      .Field("delay", &ActiveSelf::delay)
      .Field("Count_down", &ActiveSelf::Count_down);
}

}  // namespace presentation
