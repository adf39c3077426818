/*
 * Binds the effect components to script names in a registry, so that scripts can reach their
 * methods and fields. Each function chains one or more class declarations, and nothing here keeps
 * state. Most entries point straight at C++ members; small lambdas step in where an argument has
 * to be converted or a static accessor wrapped. The names in quotes are what scripts use, so they
 * must stay the same when a C++ member is renamed.
 */
#include "presentation/effects/effects_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "presentation/effects/animator_manager.h"
#include "presentation/effects/distortion_model.h"
#include "presentation/effects/camera_components.h"
#include "presentation/effects/material_effects.h"
#include "presentation/effects/surface_effects.h"
#include "presentation/effects/view_behaviours.h"

namespace presentation {

using engine::core_lua::AsComponent;
using engine::lua::LuaCallback;
using engine::lua::Static;

// Scripts can both read and replace the shared instance, since the property has a getter and a
// setter.
void RegisterAnimatorManagerLua(engine::lua::Registry& r) {
  using M = AnimatorManager;
  r.Class<M>("AnimatorManager")
      .Base<engine::Object>()
      .StaticProperty("inst", [] { return M::inst(); }, [](M* m) { M::set_inst(m); })
      .Method("New", Static(&M::New))
      .Method("LoadEffect", &M::LoadEffect)
      // Sort orders arrive as Lua numbers and are truncated.
      .Method("PlayEffect", [](M& m, const std::string& path, LuaCallback start, LuaCallback done, double order) {
        // The cast drops the fraction towards zero: 3.9 becomes 3 and -1.5 becomes -1. The result
        // of the C++ call is passed back to the script.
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

// Scripts drive the card by writing V and H, not by calling the deformation methods, which are not
// bound; the effect shows at the next Update. UnitLength is read only in Start, so a later write
// does not rebuild the grid. The ranges and heights are read again at each peel, but a new peel
// needs a change of V.
void RegisterDistortionModelLua(engine::lua::Registry& r) {
  using D = DistortionModel;
  // Bound by name, one entry per enumerator; a new enumerator stays unknown to scripts until it
  // gets a line here.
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

// SetMaterial takes the zero-based index of the C++ list, so 0 picks the first material.
void RegisterChangeMaterialsLua(engine::lua::Registry& r) {
  r.Class<ChangeMaterials>("ChangeMaterials")
      .Base<engine::Behaviour>()
      .With(AsComponent<ChangeMaterials>())
      .Method("SetMaterial", &ChangeMaterials::SetMaterial)
      .Field("Materials", &ChangeMaterials::Materials);
}

// Declares fields only, no methods. Each type names its base and its component adapter, and a type
// without fields is still registered so that it is known by name.
void RegisterEffectSceneTypes(engine::lua::Registry& r) {
  r.Class<AnimatorComplete>("AnimatorComplete").Base<engine::Behaviour>().With(AsComponent<AnimatorComplete>());
  r.Class<ActiveSelf>("ActiveSelf")
      .Base<engine::Behaviour>()
      .With(AsComponent<ActiveSelf>())
      .Field("delay", &ActiveSelf::delay)
      .Field("Count_down", &ActiveSelf::Count_down);
  r.Class<LookAt>("LookAt").Base<engine::Behaviour>().With(AsComponent<LookAt>()).Field("lockY", &LookAt::lockY);
  r.Class<LookAtCamera>("LookAtCamera")
      .Base<engine::Behaviour>()
      .With(AsComponent<LookAtCamera>())
      .Field("lookOnlyOnAwake", &LookAtCamera::lookOnlyOnAwake);
  using S = SoundPlayTime;
  r.Class<S>("SoundPlayTime")
      .Base<engine::Behaviour>()
      .With(AsComponent<S>())
      .Field("playOnAwake", &S::playOnAwake)
      .Field("loopCheck", &S::loopCheck)
      .Field("waitTime", &S::waitTime)
      .Field("loopWaitTime", &S::loopWaitTime)
      .Field("flag", &S::flag);
  r.Class<Replay>("Replay")
      .Base<engine::Behaviour>()
      .With(AsComponent<Replay>())
      .Field("AutoReplay", &Replay::AutoReplay)
      .Field("replayTimer", &Replay::replayTimer)
      .Field("playSpeed", &Replay::playSpeed);
  using O = SmoothCameraOrbit;
  r.Class<O>("SmoothCameraOrbit")
      .Base<engine::Behaviour>()
      .With(AsComponent<O>())
      .Field("distance", &O::distance)
      .Field("maxDistance", &O::maxDistance)
      .Field("minDistance", &O::minDistance)
      .Field("xSpeed", &O::xSpeed)
      .Field("ySpeed", &O::ySpeed)
      .Field("zoomDampening", &O::zoomDampening)
      .Field("autoRotate", &O::autoRotate)
      .Field("autoRotateSpeed", &O::autoRotateSpeed);
  // life is read once, in Start, to schedule the deletion, so a script has to set it before then.
  r.Class<BaseMaterial>("BaseMaterial").Base<engine::Behaviour>().With(AsComponent<BaseMaterial>()).Field("life", &BaseMaterial::life);
  using F = SetFlowTexMaterial;
  // These three are copied into the material in Start; a later write changes the component but not
  // the picture. The texture, tint and tiling are not exposed.
  r.Class<F>("SetFlowTexMaterial")
      .Base<engine::Behaviour>()
      .With(AsComponent<F>())
      .Field("speed", &F::speed)
      .Field("amScale", &F::amScale)
      .Field("width", &F::width);
  // Both are read each LateUpdate, so a write works from the next pass on, and a strength of 0
  // switches the swirl off.
  r.Class<Vortex>("Vortex")
      .Base<engine::Behaviour>()
      .With(AsComponent<Vortex>())
      .Field("strength", &Vortex::strength)
      .Field("useCurve", &Vortex::useCurve);
  // Has no fields for scripts; it does its work in its own Start.
  r.Class<TemplateLightmapData>("TemplateLightmapData").Base<engine::Behaviour>().With(AsComponent<TemplateLightmapData>());
  using P = PlanarReflection;
  r.Class<P>("PlanarReflection")
      .Base<engine::Behaviour>()
      .With(AsComponent<P>())
      .Field("_reflectSkybox", &P::_reflectSkybox)
      .Field("_clipPlaneOffset", &P::_clipPlaneOffset)
      .Field("_blurOn", &P::_blurOn)
      .Field("_blurSize", &P::_blurSize)
      .Field("_blurIterations", &P::_blurIterations)
      .Field("_downsample", &P::_downsample);
  r.Class<CommandBufferBlurRefraction>("CommandBufferBlurRefraction")
      .Base<engine::Behaviour>()
      .With(AsComponent<CommandBufferBlurRefraction>())
      .Field("m_BlurShader", &CommandBufferBlurRefraction::m_BlurShader);
}

}  // namespace presentation
