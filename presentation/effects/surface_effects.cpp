/*
 * Drives surface looks from scene components: tint and scrolling, a flow-light set-up for UI
 * graphics, a particle swirl and the hook-up of baked lightmaps. The first and third work each
 * frame, while the other two set values up once. The flow-light part needs its Awake before its
 * Start, because Awake measures the sprite's place in its texture and Start sends those rates to
 * the material. The components share no state with each other.
 */
#include "presentation/effects/surface_effects.h"

#include <charconv>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/render/material_props.h"

namespace presentation {

using engine::Vector3;
using engine::Vector4;
namespace render = engine::render;

namespace {

// Floats in log lines: the shortest text that reads back the same.
std::string FloatText(float v) {
  // to_chars writes no terminator, so the end pointer sets the length; 32 bytes exceed the longest
  // shortest-form float.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A material without the entry counts as unscaled and unshifted.
Vector4 MainTexST(const engine::res::Material& m) {
  return render::HasProperty(m, "_MainTex_ST") ? render::GetVector(m, "_MainTex_ST") : Vector4(1, 1, 0, 0);
}

}  // namespace

void BaseMaterial::Start() {
  // A life of 0 or less schedules nothing, and the object stays. The name must be the one
  // ReceiveMessage answers to.
  if (life > 0) Invoke("DovikDelete", life);
  myRender = engine::Ref<engine::Renderer>(sceneObject()->GetComponent<engine::Renderer>());
}

void BaseMaterial::DovikDelete() { engine::Object::Destroy(sceneObject()); }

// Returns false for other names, so the caller can tell that nothing was handled.
bool BaseMaterial::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method != "DovikDelete") return false;
  DovikDelete();
  return true;
}

void BaseMaterial::Update() {
  if (!myRender) return;
  engine::res::Material* m = myRender->material();
  const engine::Time& time = engine::Runtime::Get().time();
  // The curve reads the game's clock, not the effect's age.
  const float a = _TintColor.a * alphaCurve.Evaluate(time.time());
  // Only the alpha follows the curve: a tint alpha of 0.5 and a curve value of 0.5 give 0.25.
  render::SetVector(*m, "_TintColor", {_TintColor.r, _TintColor.g, _TintColor.b, a});
  // A tile of (1, 1) means no override, so the material keeps its own scale.
  const bool tiled = UVTile.x != 1 || UVTile.y != 1;
  const bool scrolls = UVSpeed.x != 0 || UVSpeed.y != 0;
  if (!tiled && !scrolls) return;
  // The offset is read back from the material and added to, so the material itself holds the
  // scroll position. A speed of 0.5 moves it by 0.01 in a frame of 0.02 seconds.
  Vector4 st = MainTexST(*m);
  if (tiled) st.x = UVTile.x, st.y = UVTile.y;
  if (scrolls) st.z += UVSpeed.x * time.deltaTime(), st.w += UVSpeed.y * time.deltaTime();
  render::SetVector(*m, "_MainTex_ST", st);
}

void SetFlowTexMaterial::Awake() {
  auto* g = sceneObject()->GetComponent<engine::ui::Graphic>();
  maskableGraphic = engine::Ref<engine::ui::Graphic>(g);
  if (auto* image = dynamic_cast<engine::ui::Image*>(g); image && image->material()) {
    engine::res::Sprite* s = image->sprite();
    engine::res::Texture* tex = s ? s->texture.get() : nullptr;
    // Without a sprite on a sized texture there is no rectangle to measure: the rates keep
    // their values rather than turning into infinities.
    if (tex && tex->width > 0 && tex->height > 0) {
      const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
      // Turns the pixel rectangle into fractions of the texture: a sprite 64 wide at x = 128 in a
      // texture 256 wide gives 0.25 and 0.5.
      widthRate = s->rect[2] / w;
      heightRate = s->rect[3] / h;
      xOffsetRate = s->rect[0] / w;
      yOffsetRate = s->rect[1] / h;
    }
  }
  engine::Log::Info(" widthRate" + FloatText(widthRate) + ", heightRate" + FloatText(heightRate) + "， xOffsetRate" +
                    FloatText(xOffsetRate) + "， yOffsetRate" + FloatText(yOffsetRate));
}

void SetFlowTexMaterial::Start() {
  if (!maskableGraphic || !maskableGraphic->material()) return;
  // The graphic's own material, not a copy: every graphic sharing it sees the change.
  engine::res::Material& m = *maskableGraphic->material();
  render::SetFloat(m, "_WidthRate", widthRate);
  render::SetFloat(m, "_HeightRate", heightRate);
  render::SetFloat(m, "_XOffset", xOffsetRate);
  render::SetFloat(m, "_YOffset", yOffsetRate);
  render::SetTexture(m, "_FlowTex", flowTex ? flowTex->name() : std::string());
  render::SetVector(m, "_FlowlightColor", {tintCol.r, tintCol.g, tintCol.b, tintCol.a});
  render::SetFloat(m, "_MoveSpeed", speed);
  render::SetVector(m, "_Tiling", {tiling.x, tiling.y, 0, 0});
  render::SetFloat(m, "_AmScale", amScale);
  render::SetFloat(m, "_Width", width);
  render::SetFloat(m, "_ClipSoftX", 10);
  render::SetFloat(m, "_ClipSoftY", 10);
}

// Replaces each live particle's velocity with a swirl around the axis plus the part it already had
// along the axis; motion towards or away from the axis is dropped.
void Vortex::LateUpdate() {
  auto* ps = sceneObject()->GetComponent<engine::ParticleSystem>();
  if (!ps || !ps->isPlaying() || strength == 0) return;
  const Vector3 axis = direction.normalized();
  // A zero axis has nothing to swirl about; the particles are left as they are rather than
  // having their velocity wiped out.
  if (axis == Vector3()) return;
  const size_t alive = static_cast<size_t>(ps->particleCount());
  // The buffer grows but never shrinks, so only the first n entries are current.
  if (m_Particles.size() < alive) m_Particles.resize(alive);
  const int n = ps->GetParticles(m_Particles);
  for (int i = 0; i < n; ++i) {
    engine::Particle& p = m_Particles[static_cast<size_t>(i)];
    const float d = p.position.magnitude();
    // A particle exactly at the origin has no radial direction, and dividing by d would fail; it
    // keeps its velocity.
    if (d == 0) continue;
    const Vector3 radial = p.position / d;
    const Vector3 along = axis * Vector3::Dot(p.velocity, axis);
    // Normalising the cross product leaves the speed to distance and strength alone: 2 away with
    // strength 3 gives 6.
    Vector3 swirl = Vector3::Cross(radial, axis).normalized() * (d * strength);
    if (useCurve) {
      // Age runs from 0 at birth to 1 at the end: a lifetime of 5 with 2 left gives 0.6. A
      // lifetime of 0 or less counts as fully aged.
      const float age = p.startLifetime > 0 ? 1 - p.remainingLifetime / p.startLifetime : 1;
      swirl = swirl * vortexOverLifetime.Evaluate(age);
    }
    p.velocity = swirl + along;
  }
  ps->SetParticles(m_Particles, n);
}

void TemplateLightmapData::Start() {
  // Without renderers nothing is added, and the probes are left alone too.
  if (m_RendererInfo.empty()) return;
  std::vector<render::LightmapData>& scene = render::LightmapSettings::lightmaps();
  // Stored indices count from this component's own first lightmap, so they shift by the number
  // already in the scene: with 3 present, index 1 becomes 4.
  const int before = static_cast<int>(scene.size());
  std::vector<render::LightmapData> list = scene;
  for (const auto& tex : m_Lightmaps) list.push_back({tex});
  // Probes and their textures pair by index; a probe without a texture keeps its own.
  for (size_t i = 0; i < m_RPComponent.size() && i < m_RPmaps.size(); ++i)
    if (m_RPComponent[i]) m_RPComponent[i]->bakedTexture = m_RPmaps[i];
  for (const RendererInfo& info : m_RendererInfo) {
    if (!info.renderer) continue;
    info.renderer->lightmapIndex = info.lightmapIndex + before;
    info.renderer->lightmapScaleOffset = info.lightmapOffsetScale;
  }
  // The extended list is built aside and put in place in one step at the end.
  scene = std::move(list);
}

}  // namespace presentation
