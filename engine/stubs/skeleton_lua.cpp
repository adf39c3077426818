// Script face of the skeletal animation stand-in.
#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "engine/stubs/skeleton.h"

namespace engine::skeleton {

namespace lua = engine::lua;

namespace {

// The module's callback types: f(signature, sub-module, name, names the type).
template <class F>
void ForEachSkeletonDelegate(F&& f) {
  // Each signature travels as an empty std::type_identity value, so that a generic lambda can
  // recover the type with decltype. Both the constructors and the type registration walk this one
  // table, which keeps them in step.
  f(std::type_identity<void(Component*)>{}, "Engine", "UpdateBonesDelegate", true);
  f(std::type_identity<void(SkeletonRenderer*, int32_t)>{}, "Engine", "MeshGeneratorDelegate", true);
  f(std::type_identity<void(SkeletonRenderer*)>{}, "Engine", "SkeletonRendererDelegate", true);
  // Same signature as MeshGeneratorDelegate, hence false: the two aliases are one C++ type, and
  // the type is registered under the first name only.
  f(std::type_identity<void(SkeletonRenderer*, int32_t)>{}, "Engine", "InstructionDelegate", false);
  f(std::type_identity<void(std::shared_ptr<TrackEntry>)>{}, "AnimationState", "TrackEntryDelegate", true);
  f(std::type_identity<void(std::shared_ptr<TrackEntry>, std::string)>{}, "AnimationState",
    "TrackEntryEventDelegate", true);
}

void Ctors(lua::Registry& r, const char* sub) {
  ForEachSkeletonDelegate([&](auto sig, const char* module, const char* name, bool names) {
    // The comparison goes through std::string because comparing two char pointers would compare
    // addresses, not text. Rows of other sub-modules are skipped, so this runs once for each
    // sub-module.
    if (std::string(module) == sub) lua::DelegateCtor<typename decltype(sig)::type>(r, name, names);
  });
}

// The pointer is to a member of Animated, while the bound class T only derives from it, so the
// lambdas apply it to a T object. They capture it by value because the parameter is gone by the
// time a script uses the property.
template <class T, class V>
void AnimatedVar(lua::ClassBuilder<T>& b, const char* name, V Animated::*m) {
  b.Property(name, [m](T& t) { return t.*m; }, [m](T& t, V v) { t.*m = std::move(v); });
}

template <class T>
void AnimatedMembers(lua::ClassBuilder<T>& b) {
  // AnimationState gets only a getter, since Build alone replaces it. Writing AnimationName goes
  // through SetName and so starts the animation or, for an empty name, clears track 0. A script
  // should therefore set loop before the name.
  b.Property("AnimationState", [](T& t) { return t.state; })
      .Property("AnimationName", [](T& t) { return t.animationName; }, [](T& t, const std::string& n) { t.SetName(n); })
      .Method("Initialize", [](T& t, bool overwrite) { t.Initialize(overwrite); });
  // Plain assignments with no further effect at the time: loop is read by the next SetName,
  // timeScale and freeze by the next Step.
  AnimatedVar(b, "loop", &Animated::loop);
  AnimatedVar(b, "timeScale", &Animated::timeScale);
  AnimatedVar(b, "freeze", &Animated::freeze);
  AnimatedVar(b, "UpdateLocal", &Animated::UpdateLocal);
  AnimatedVar(b, "UpdateWorld", &Animated::UpdateWorld);
  AnimatedVar(b, "UpdateComplete", &Animated::UpdateComplete);
}

}  // namespace

void RegisterSkeletonLua(lua::Registry& r) {
  r.Class<Animation>("Animation").Field("Name", &Animation::Name, true).Field("Duration", &Animation::Duration);
  r.Class<SkeletonData>("SkeletonData")
      .Field("Name", &SkeletonData::Name, true)
      .Field("Animations", &SkeletonData::Animations, true)
      .Method("FindAnimation", &SkeletonData::FindAnimation);
  // Mix times are looked up when one entry replaces another, so SetMix has to come before the
  // switch it is meant for.
  r.Class<AnimationStateData>("AnimationStateData")
      .Ctor<std::shared_ptr<SkeletonData>>()
      .Field("SkeletonData", &AnimationStateData::skeletonData, true)
      .Field("DefaultMix", &AnimationStateData::DefaultMix)
      .Method("SetMix", &AnimationStateData::SetMix)
      .Method("GetMix", &AnimationStateData::GetMix);
  // No constructor is bound, so scripts get entries from the animation state or its callbacks.
  // Setting TrackTime back does not reset CompletedLoops: after two loops of a 1 s animation, the
  // next Complete comes at 3 s, not at 1 s.
  r.Class<TrackEntry>("TrackEntry")
      .Field("Animation", &TrackEntry::animation, true)
      .Field("TrackIndex", &TrackEntry::TrackIndex, true)
      .Field("Loop", &TrackEntry::Loop)
      .Field("Delay", &TrackEntry::Delay)
      .Field("TrackTime", &TrackEntry::TrackTime)
      .Field("TimeScale", &TrackEntry::TimeScale)
      .Field("MixDuration", &TrackEntry::MixDuration)
      .Property("IsComplete", &TrackEntry::IsComplete)
      .Property("CompletedLoops", &TrackEntry::CompletedLoops)
      .Field("Start", &TrackEntry::Start)
      .Field("Complete", &TrackEntry::Complete)
      .Field("End", &TrackEntry::End);
  // A script can construct a state of its own, and must then call Update itself. A component's
  // state is already advanced by Step, so an extra Update moves it further within the same frame.
  r.Class<AnimationState>("AnimationState")
      .Ctor<std::shared_ptr<AnimationStateData>>()
      .Field("Data", &AnimationState::Data, true)
      .Field("TimeScale", &AnimationState::TimeScale)
      .Field("Start", &AnimationState::Start)
      .Field("Complete", &AnimationState::Complete)
      .Field("End", &AnimationState::End)
      .Field("Event", &AnimationState::Event)
      .Method("SetAnimation", &AnimationState::SetAnimation)
      .Method("AddAnimation", &AnimationState::AddAnimation)
      .Method("GetCurrent", &AnimationState::GetCurrent)
      .Method("ClearTrack", &AnimationState::ClearTrack)
      .Method("ClearTracks", &AnimationState::ClearTracks)
      .Method("Update", &AnimationState::Update);
  // The sub-module has the same name as the class above and holds the constructors of the two
  // track entry callbacks.
  r.Module("AnimationState", [](lua::Registry& a) { Ctors(a, "AnimationState"); });

  r.Module("Engine", [](lua::Registry& e) {
    // GetSkeletonData ignores its flag and parses the JSON on each call, so two calls return
    // separate objects.
    e.Class<res::SkeletonDataAsset>("SkeletonDataAsset")
        .Base<res::JsonAsset>()
        .Method("GetSkeletonData", [](res::SkeletonDataAsset& a, bool) { return SkeletonData::FromAsset(a); })
        .Method("GetAnimationStateData", [](res::SkeletonDataAsset& a) {
          // The result has its own skeleton data and mixes. Mixes set on it do not reach a
          // component, whose Build creates another AnimationStateData; for that, a script goes
          // through the Data of the component's state.
          return std::make_shared<AnimationStateData>(SkeletonData::FromAsset(a));
        });
    // Initialize is virtual, so calling it through this binding on a SkeletonAnimation builds the
    // animation state as well.
    e.Class<SkeletonRenderer>("SkeletonRenderer")
        .Base<Behaviour>()
        .With(core_lua::AsComponent<SkeletonRenderer>())
        .Field("skeletonDataAsset", &SkeletonRenderer::skeletonDataAsset)
        .Field("initialSkinName", &SkeletonRenderer::initialSkinName)
        .Field("OnRebuild", &SkeletonRenderer::OnRebuild)
        .Field("OnPostProcessVertices", &SkeletonRenderer::OnPostProcessVertices)
        .Field("OnInstructionsPrepared", &SkeletonRenderer::OnInstructionsPrepared)
        .Property("Skeleton", &SkeletonRenderer::Skeleton)
        .Property("valid", &SkeletonRenderer::valid)
        .Method("Initialize", [](SkeletonRenderer& s, bool overwrite) { s.Initialize(overwrite); });
    {
      // The builder needs a name because AnimatedMembers takes it by non-const reference.
      auto b = e.Class<SkeletonAnimation>("SkeletonAnimation");
      b.Base<SkeletonRenderer>().With(core_lua::AsComponent<SkeletonAnimation>());
      AnimatedMembers<SkeletonAnimation>(b);
    }
    {
      // This class does not derive from SkeletonRenderer, so the asset field and Skeleton are
      // bound again here. The starting values are read only by Initialize; after a skeleton
      // exists, a change to them needs Initialize(true) to take effect.
      auto b = e.Class<SkeletonGraphic>("SkeletonGraphic");
      b.Base<Behaviour>()
          .With(core_lua::AsComponent<SkeletonGraphic>())
          .Field("skeletonDataAsset", &SkeletonGraphic::skeletonDataAsset)
          .Field("startingAnimation", &SkeletonGraphic::startingAnimation)
          .Field("startingLoop", &SkeletonGraphic::startingLoop)
          .Property("Skeleton", &SkeletonGraphic::Skeleton);
      AnimatedMembers<SkeletonGraphic>(b);
    }
    Ctors(e, "Engine");
  });
}

void RegisterSkeletonDelegateTypes(const char* module) {
  ForEachSkeletonDelegate([&](auto sig, const char* sub, const char* name, bool names) {
    // With module "M" the first row becomes "M.Engine.UpdateBonesDelegate". Five of the six rows
    // are registered, one for each distinct signature.
    if (names) lua::DelegateFactory::Register<typename decltype(sig)::type>(std::string(module) + "." + sub + "." + name);
  });
}

}  // namespace engine::skeleton
