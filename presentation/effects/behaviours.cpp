/*
 * Animates objects straight from their per-frame updates. Transformer moves, turns or scales its
 * own object, and shows or destroys it through delayed messages that come back by name.
 * CameraShake acts on the main camera instead: enabling it claims the shake for that instance, the
 * next update starts a routine, and the routine ends itself once its time is up or another
 * instance has claimed the shake.
 */
#include "presentation/effects/behaviours.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "engine/render/perlin.h"

namespace presentation {

using engine::Vector3;

namespace {
bool NonZero(Vector3 v) { return v.x != 0 || v.y != 0 || v.z != 0; }
float Dt() { return engine::Runtime::Get().time().deltaTime(); }
}  // namespace

// Both delays count from here, so `life` includes `delay`: with delay 1 and life 3 the object
// shows for 2 seconds.
void Transformer::Start() {
  myTransform = transform();
  tempTimer = randomFrequency != 0 ? 1 / randomFrequency : 0;
  if (delay > 0) {
    sceneObject()->SetActive(false);
    Invoke("DovikCreate", delay);
  }
  if (life > 0) Invoke("DovikDelete", life);
}

void Transformer::DovikCreate() { sceneObject()->SetActive(true); }
void Transformer::DovikDelete() { engine::Object::Destroy(sceneObject()); }

bool Transformer::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method == "DovikCreate") DovikCreate();
  else if (method == "DovikDelete") DovikDelete();
  else return false;
  return true;
}

void Transformer::Update() {
  const float dt = Dt();
  switch (transformType) {
    case transType::randomTransform: {
      // The distribution needs its low bound first, so fabs lets a negative range work like a
      // positive one; a range of 0 gives 0.
      auto draw = [this](float r) { return std::uniform_real_distribution<float>(-std::fabs(r), std::fabs(r))(rng_); };
      const Vector3 p(draw(randomRange.x), draw(randomRange.y), draw(randomRange.z));
      tempTimer -= dt;
      if (NonZero(randomRange) && tempTimer <= 0) {
        myTransform->set_localPosition(p);
        // A frequency of 4 waits 0.25 seconds between jumps; 0 leaves no wait, so it jumps on each
        // update.
        tempTimer = randomFrequency != 0 ? 1 / randomFrequency : 0;
      }
      break;
    }
    case transType::sinTransform:
      if (NonZero(sinRange)) {
        const float t = engine::Runtime::Get().time().time() * sinFrequency;
        myTransform->set_localPosition(Vector3(std::sin(t) * sinRange.x, std::sin(t) * sinRange.y, std::sin(t) * sinRange.z));
      }
      break;
    case transType::Plain:
      if (NonZero(moveSpeed)) {
        myTransform->Translate(moveSpeed * dt);
        break;
      }
      if (NonZero(rotateSpeed)) myTransform->Rotate(rotateSpeed * dt);
      if (NonZero(scaleSpeed)) myTransform->set_localScale(myTransform->localScale() + scaleSpeed);
      break;
  }
}

void CameraShake::OnEnable() {
  isPlaying = true;
  // The search can find this instance too, so its own flag must be set after the loop.
  for (CameraShake* s : engine::SceneObject::FindObjectsOfType<CameraShake>()) s->canUpdate = false;
  canUpdate = true;
}

void CameraShake::Update() {
  if (!isPlaying) return;
  isPlaying = false;
  PlayShake();
}

void CameraShake::PlayShake() {
  StopAllRoutines();
  StartRoutine(Shake(), "Shake");
}

engine::RoutineStep CameraShake::Shake() {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return [] { return std::optional<engine::Wait>(); };
  engine::Ref<engine::Transform> T(cam->transform());
  const Vector3 own = transform()->position();
  Vector3 baseAngles = T->eulerAngles();
  const Vector3 direction = (own - T->position()).normalized();
  const float randomStart = std::uniform_real_distribution<float>(-1000, 1000)(rng_);
  // A camera 25 units away gives 0.75; from 100 units on the shake has no effect.
  distanceDamper = 1 - std::clamp((T->position() - own).magnitude() / 100, 0.0f, 1.0f);
  float elapsed = 0, phase = 0;
  Vector3 lastOffset;
  engine::Ref<CameraShake> self(this);
  // The copied locals live on between passes as the routine's state. `self` is tested first
  // because the members are reached through a bare `this`.
  return [=, this]() mutable -> std::optional<engine::Wait> {
    // The first pass runs at once; each later one a frame on.
    if (!self || !T || !(elapsed < duration) || !canUpdate) return std::nullopt;
    const float dt = Dt();
    elapsed += dt;
    const float progress = duration > 0 ? elapsed / duration : 1;
    const float damper = ShakeCurve.Evaluate(progress) * distanceDamper;
    // The damper scales the phase as well as the amplitude, so a weak shake also swings more
    // slowly.
    phase += dt * damper;
    const float wave = std::sin(phase * frequency);
    T->set_position(T->position() - direction * (dt * wave * damper * strength / 2));
    const float a = randomStart + frequency * progress / 10;
    const float x = 2 * engine::PerlinNoise(a, 0) - 1, y = 2 * engine::PerlinNoise(a + 1000, a + 1000) - 1,
                z = 2 * engine::PerlinNoise(0, a) - 1;
    // A rotation other than the one written last means something else turned the camera, so its
    // angles become the new base. Otherwise the old base stays, which keeps the offsets from
    // piling up.
    if (!(engine::Quaternion::Euler(baseAngles + lastOffset) == T->rotation())) baseAngles = T->eulerAngles();
    lastOffset = Vector3(y + 0.5f, x + 0.3f, z + 0.3f) * (wave * damper * strength * 2);
    T->set_rotation(engine::Quaternion::Euler(baseAngles + lastOffset));
    return engine::Wait::NextFrame();
  };
}

}  // namespace presentation
