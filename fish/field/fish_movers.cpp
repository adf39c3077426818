/*
 * Moves each fish along its road once per frame. Both movers collect the room time and the fish's
 * start time, pass them to the core class they inherit (Step or Tick), and apply only those
 * results that the core has flagged. The stepper writes position and rotation while the clock
 * writes scale and the stepper's isTurn, so they do not overwrite each other's part of the
 * transform. When either core asks for removal, both paths meet in EndFishRoad.
 */
#include "fish/field/fish_movers.h"

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "fish/field/fish_model.h"

namespace fish {
namespace {

glm::vec3 ToGlm(engine::Vector3 v) { return {v.x, v.y, v.z}; }
engine::Vector3 ToEngine(glm::vec3 v) { return {v.x, v.y, v.z}; }
// glm::quat takes w first and the engine's quaternion takes it last, so the reordering in this
// pair of conversions must be kept.
glm::quat ToGlm(engine::Quaternion q) { return glm::quat(q.w, q.x, q.y, q.z); }
engine::Quaternion ToEngine(glm::quat q) { return engine::Quaternion(q.x, q.y, q.z, q.w); }

// Without a model instance the room clock reads 0.
template <class V>
float RoomTime() {
  auto* model = FishModelT<V>::Instance.get();
  return model ? model->roomTime() : 0.0f;
}

}  // namespace

template <class V>
void EndFishRoad(engine::Component& mover) {
  engine::SceneObject* obj = mover.sceneObject();
  auto* fish = obj ? obj->GetComponent<FishAttrBase>() : nullptr;
  if (fish && FishRoadEnd<V>::removeFish) {
    FishRoadEnd<V>::removeFish(*fish);
    // The installed removal deals with the whole fish, so the fallback below must not run after
    // it.
    return;
  }
  if (!obj) return;
  // Both movers are stopped whichever one called; otherwise the other would go on driving a fish
  // whose road is over.
  if (auto* s = obj->GetComponent<DrawLineMoveT<V>>()) {
    s->ReSetLineMove();
    s->set_enabled(false);
  }
  if (auto* c = obj->GetComponent<AutoMoveLineTimeT<V>>()) {
    c->reSetAutoMoveLine();
    c->set_enabled(false);
  }
}

template <class V>
FishAttrBase* DrawLineMoveT<V>::Fish() const {
  // The 3D variant looks the component up on each call. The 2D one uses the reference taken in
  // Start, so before that it finds no fish and startTime() gives 0.
  if constexpr (V::is3D) return GetComponent<FishAttrBase>();
  return fishAttr_.get();
}

template <class V>
float DrawLineMoveT<V>::startTime() const {
  auto* f = Fish();
  return f ? f->startTime() : 0.0f;
}

template <class V>
void DrawLineMoveT<V>::Start() {
  if constexpr (!V::is3D) fishAttr_ = GetComponent<FishAttrBase>();
}

template <class V>
void DrawLineMoveT<V>::Update() {
  FishAttrBase* fish = Fish();
  engine::Transform* t = transform();
  StepperFrame f;
  f.deltaTime = engine::Runtime::Get().time().deltaTime();
  f.roomTime = RoomTime<V>();
  f.startTime = fish ? fish->startTime() : 0.0f;
  f.turnRate = V::turnRate;
  f.rushTurnRate = V::rushTurnRate;
  // Only a 2D fish marked isUpFish skips the heading; in 3D this is false whatever the flag says.
  f.skipHeading = !V::is3D && fish && fish->isUpFish;
  f.position = ToGlm(t->localPosition());
  f.rotation = ToGlm(t->localRotation());
  StepperResult r = Step(f);
  if constexpr (V::is3D) {
    // A negative catchUpPoint means there is no sample to take an animation speed from, so it must
    // be tested before indexing.
    if (r.catchUpPoint >= 0 && fish && points())
      fish->SetAnimationSpeed((*points())[size_t(r.catchUpPoint)].movinfo().moviespeed());
  }
  if (r.rotated) t->set_localRotation(ToEngine(r.rotation));
  if (r.placed) t->set_localPosition(ToEngine(r.position));
  // Kept last because ending the road may remove the fish; nothing after it touches the transform.
  if (r.removeRequested) EndFishRoad<V>(*this);
}

template <class V>
std::unique_ptr<engine::Component> DrawLineMoveT<V>::Clone() const {
  auto c = std::make_unique<DrawLineMoveT>();
  // Only the core's state and the enabled flag are carried over. fishAttr_ is left out because it
  // refers to the original's fish; the copy takes its own in Start.
  static_cast<RoadStepperCore&>(*c) = *this;
  c->set_enabled(enabled());
  return c;
}

template <class V>
std::unique_ptr<engine::Component> AutoMoveLineTimeT<V>::Clone() const {
  auto c = std::make_unique<AutoMoveLineTimeT>();
  static_cast<RoadClockCore&>(*c) = *this;
  c->set_enabled(enabled());
  return c;
}

template <class V>
float AutoMoveLineTimeT<V>::startTime() const {
  auto* f = GetComponent<FishAttrBase>();
  return f ? f->startTime() : 0.0f;
}

template <class V>
void AutoMoveLineTimeT<V>::Update() {
  if (!move) return;
  FishAttrBase* fish = GetComponent<FishAttrBase>();
  RoadClockTick tick = Tick(RoomTime<V>(), fish ? fish->startTime() : 0.0f);
  if (!tick.started) return;
  if (tick.point_index >= 0) {
    const fishPoint& p = (*points())[size_t(tick.point_index)];
    if constexpr (V::is3D) {
      if (fish) {
        fish->SetAnimationSpeed(p.movinfo().moviespeed());
        // The big boss laughs once when a laughing segment (2) begins, again only after a calm one (1).
        if (fish->fishType == "g" && fish->templateIndex == 0) {
          // Starting with isBossSkill false, the ids 2, 2, 1, 2 play the laugh twice: at the first
          // 2 and again at the last, after the 1 has cleared the flag.
          if (p.movinfo().movieid() == 1) {
            isBossSkill = false;
          } else if (p.movinfo().movieid() == 2 && !isBossSkill) {
            isBossSkill = true;
            fish->PlayFishAnimation("Laugh");
          }
        }
      }
    }
    if (auto* stepper = GetComponent<DrawLineMoveT<V>>()) {
      // A value other than 0 or 1 leaves the stepper's current turn flag alone.
      if (p.isturn() == 1) stepper->isTurn = true;
      if (p.isturn() == 0) stepper->isTurn = false;
    }
  }
  if (tick.scaled) transform()->set_localScale(ToEngine(tick.scale));
  if (tick.removeRequested) EndFishRoad<V>(*this);
}

// The template bodies live in this source and the header declares these instantiations extern, so
// a new variant needs its own lines here to link.
template class DrawLineMoveT<Fish3D>;
template class DrawLineMoveT<Fish2D>;
template class AutoMoveLineTimeT<Fish3D>;
template class AutoMoveLineTimeT<Fish2D>;
template void EndFishRoad<Fish3D>(engine::Component&);
template void EndFishRoad<Fish2D>(engine::Component&);

}  // namespace fish
