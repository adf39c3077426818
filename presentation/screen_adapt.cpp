/*
 * Fits cameras, the canvas scaler and particle effects to the real screen, and switches the screen
 * orientation. The camera behaviours multiply the field of view they find, so running one twice on
 * a camera would compound its factor. CanvaAdapt and ParticleScale capture their inputs in Awake
 * and act on them in Start. ScreenManager works as a pair of calls: opening a page saves the
 * orientation that closing it puts back.
 */
#include "presentation/screen_adapt.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/particle_system.h"
#include "framework/startup/main_root.h"

namespace presentation {

namespace {
engine::Screen& TheScreen() { return engine::Runtime::Get().screen(); }

// Throws with the object's name instead of returning null, so callers use the result unchecked.
engine::Camera* OwnCamera(engine::Component* c) {
  engine::Camera* cam = c->sceneObject()->GetComponent<engine::Camera>();
  if (!cam) throw std::runtime_error(c->sceneObject()->name() + " has no Camera");
  return cam;
}

constexpr float kReference = 16.0f / 9.0f;
}  // namespace

void CameraModify::Start() {
  engine::Camera* cam = OwnCamera(this);
  if (screenRatioX <= 0 || screenRatioY <= 0) throw std::invalid_argument("the reference ratio needs two positive sides");
  const int w = TheScreen().width(), h = TheScreen().height();
  // A screen without a size leaves the camera as it is and keeps zero out of the divisions below.
  if (w <= 0 || h <= 0) return;
  const float a = static_cast<float>(w) / static_cast<float>(h);
  // The truncated ratio only picks the branch; the factors use the exact sides. With 1280 and 720
  // it is 1, so only screens taller than wide get the band.
  const int r = screenRatioX / screenRatioY;  // whole numbers, as the content is tuned to
  const float d = static_cast<float>(r) - a;
  if (d > 0) {
    // Share of the screen height that a reference-shaped picture fills at full width. A 720 x 1280
    // screen gives about 0.316, centred by a bottom edge at about 0.342.
    const float band = static_cast<float>(w) / static_cast<float>(screenRatioX) * static_cast<float>(screenRatioY) /
                       static_cast<float>(h);
    cam->rect = {0, (1 - band) * 0.5f, 1, band};
    cam->fieldOfView *= band;
  } else if (d < 0) {
    // Reference ratio over screen ratio: 1024 x 768 gives 1.333, 1920 x 1080 gives 1 and 2400 x
    // 1080 gives 0.8.
    cam->fieldOfView *= static_cast<float>(h) / static_cast<float>(screenRatioY) * static_cast<float>(screenRatioX) /
                        static_cast<float>(w);
  }
}

// Wide screens and a zero width keep 1080, hence 1.6875. A 1024 x 768 screen gives 1440 and so
// 2.25.
float CameraScale::Factor(int w, int h) {
  float b = 1080;
  if (w > 0 && static_cast<float>(h) / static_cast<float>(w) > 1080.0f / 1920.0f)
    b = static_cast<float>(std::nearbyint(1920.0 / w * h));  // ties to even
  return b / 640.0f;
}

void CameraScale::Start() {
  engine::Camera* cam = OwnCamera(this);
  cam->fieldOfView *= Factor(TheScreen().width(), TheScreen().height());
}

void CanvaAdapt::Awake() {
  sc = engine::Ref<engine::ui::CanvasScaler>(sceneObject()->GetComponent<engine::ui::CanvasScaler>());
  mainCamera = engine::Ref<engine::Camera>(engine::Camera::main());
  screenHeight = static_cast<float>(TheScreen().height());
  screenWidth = static_cast<float>(TheScreen().width());
}

void CanvaAdapt::Start() {
  engine::ui::CanvasScaler* s = sc.get();
  if (!s) throw std::runtime_error(sceneObject()->name() + " has no CanvasScaler");
  if (screenHeight <= 0) return;
  const float a = screenWidth / screenHeight;
  // A ratio equal to the reference keeps the scaler's configured match.
  if (kReference < a) s->matchWidthOrHeight = 1;
  else if (kReference > a) s->matchWidthOrHeight = 0;
}

void ParticleScale::Awake() {
  for (engine::ParticleSystem* p : sceneObject()->GetComponentsInChildren<engine::ParticleSystem>(true))
    records.push_back({engine::Ref<engine::SceneObject>(p->sceneObject()), p->transform()->localScale()});
}

void ParticleScale::Start() {
  const int w = TheScreen().width(), h = TheScreen().height();
  if (h <= 0) return;
  const float a = static_cast<float>(w) / static_cast<float>(h);
  for (ScaleData& d : records) {
    engine::SceneObject* o = d.obj.get();
    if (!o) continue;
    // Works from the recorded scale, not the current one, so a repeat would not shrink twice. At
    // 4:3 the share is 0.75.
    o->transform()->set_localScale(a < kReference ? d.beginScale * (a / kReference) : d.beginScale);
  }
}

void ScreenCtrl::Start() { TheScreen().set_orientation(Start_Ori); }

void ScreenCtrl::OnDestroy() {
  // Current() may be null here, so the orientation is restored only while a runtime exists.
  if (engine::Runtime* r = engine::Runtime::Current()) r->screen().set_orientation(End_Ori);
}

namespace {
// The scenes where the orientation is left alone.
bool Exempt() {
  engine::Scene* s = engine::Runtime::Get().scenes().GetActiveScene();
  const std::string name = s ? s->name() : std::string();
  return name == "lanch" || name == "Login";
}
}  // namespace

void ScreenManager::OnUrlOpen() {
  // Set before the scene test, so the flag follows the page in exempt scenes too.
  if (framework::Main* m = framework::Main::inst) m->isOpenUrl = true;
  if (Exempt()) return;
  engine::Screen& s = TheScreen();
  temp = s.orientation();
  s.set_orientation(engine::ScreenOrientation::Portrait);
  s.autorotateToLandscapeLeft = false;
  s.autorotateToLandscapeRight = false;
  s.autorotateToPortraitUpsideDown = false;
  s.autorotateToPortrait = true;
}

void ScreenManager::OnUrlClose() {
  if (framework::Main* m = framework::Main::inst) m->isOpenUrl = false;
  if (Exempt()) return;
  engine::Screen& s = TheScreen();
  s.set_orientation(temp);
  s.autorotateToLandscapeLeft = true;
  s.autorotateToLandscapeRight = true;
  s.autorotateToPortraitUpsideDown = false;
  s.autorotateToPortrait = false;
  s.set_orientation(engine::ScreenOrientation::AutoRotation);
}

}  // namespace presentation
