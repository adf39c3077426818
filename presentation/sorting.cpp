/*
 * Sets the drawing order of canvases and renderers, and holds a few independent interface
 * behaviours. UIDepth keeps a branch at its order by checking its canvas every frame, while
 * RenderSorting assigns orders from a list in one pass. The others publish the interface root,
 * show a camera's picture in the interface, shorten text and blink a toggle.
 */
#include "presentation/sorting.h"

#include <stdexcept>
#include <string>

#include "engine/core/scene_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/utf16.h"
#include "framework/startup/main_root.h"

namespace presentation {

using engine::Ref;
namespace ui = engine::ui;

void UIDepth::Awake() {
  // A canvas assigned beforehand is kept; otherwise the object's own is used, or one is added.
  if (!canvas) {
    ui::Canvas* c = sceneObject()->GetComponent<ui::Canvas>();
    if (!c) c = sceneObject()->AddComponent<ui::Canvas>();
    canvas = Ref<ui::Canvas>(c);
  }
  sceneObject()->GetOrAddComponent<ui::GraphicRaycaster>()->ignoreReversedGraphics = false;
  SortOrder();
}

void UIDepth::SortOrder() {
  ui::Canvas* own = canvas.get();
  if (own) {
    own->overrideSorting = true;
    own->sortingOrder = canvasOrder;
  }
  // The lists are filled on the first pass only, so objects added below later are not lifted.
  // Entries destroyed since then are skipped in the loops.
  if (!gathered_) {
    gathered_ = true;
    for (engine::Renderer* r : sceneObject()->GetComponentsInChildren<engine::Renderer>(true))
      renders.emplace_back(r);
    for (ui::Canvas* c : sceneObject()->GetComponentsInChildren<ui::Canvas>(true)) childCanvas.emplace_back(c);
  }
  // With canvasOrder 10, a renderer at 2 moves to 12, and the comparison makes the next pass leave
  // it there.
  for (auto& ref : renders)
    if (engine::Renderer* r = ref.get(); r && r->sortingOrder < canvasOrder) r->sortingOrder += canvasOrder;
  const int lift = own ? own->sortingOrder : canvasOrder;
  for (auto& ref : childCanvas)
    if (ui::Canvas* c = ref.get(); c && c->overrideSorting && c->sortingOrder < canvasOrder) c->sortingOrder += lift;
}

void UIDepth::Update() {
  // Compares with the canvas itself, so a new canvasOrder and an outside change to the canvas both
  // trigger a pass.
  if (ui::Canvas* c = canvas.get(); c && c->sortingOrder != canvasOrder) SortOrder();
}

void UILayer::Awake() {
  framework::Main* main = framework::Main::inst;
  if (!main) return;
  engine::SceneObject* root = UIRoot.get();
  main->UIRoot = Ref<engine::Transform>(root ? root->transform() : nullptr);
  main->UICamera = Ref<engine::Object>(UICamera.get());
  main->rootCanvasRect = Ref<engine::Transform>(canvasRect.get());
}

void RenderSorting::SetLayer() {
  // Checked even for empty renderer slots, so the list must cover them too. Orders assigned before
  // a throw stay in place.
  auto entry = [this](size_t k) {
    if (k >= selfLayerSetting.size())
      throw std::out_of_range("selfLayerSetting has no entry " + std::to_string(k) + " (it holds " +
                              std::to_string(selfLayerSetting.size()) + ")");
    return selfLayerSetting[k];
  };
  for (size_t k = 0; k < meshRenderer.size(); ++k) {
    const int order = baseLayerOrder + entry(k);
    if (engine::Renderer* r = meshRenderer[k].get()) r->sortingOrder = order;
  }
  // Three mesh renderers use entries 0 to 2 and two skinned ones use 2 and 3, so four entries are
  // enough. Without mesh renderers the skinned ones start at 0.
  const size_t start = meshRenderer.empty() ? 0 : meshRenderer.size() - 1;
  for (size_t j = 0; j < skinnmeshRenderer.size(); ++j) {
    const int order = baseLayerOrder + entry(start + j);
    if (engine::Renderer* r = skinnmeshRenderer[j].get()) r->sortingOrder = order;
  }
}

void ScrollView3DObj::Start() {
  ui::RectTransform* a = area.get();
  if (!a) throw std::runtime_error("ScrollView3DObj has no area");
  const engine::Rect r = a->rect();
  // The size is taken once, with fractions dropped. texture_ keeps ownership; the camera and the
  // image are handed its pointer.
  texture_ = std::make_unique<engine::RenderTexture>(static_cast<int>(r.width), static_cast<int>(r.height), 16,
                                                     engine::RenderTextureFormat::ARGB32);
  if (engine::Camera* cam = fishCamera.get()) cam->targetTexture = Ref<engine::RenderTexture>(texture_.get());
  if (ui::RawImage* img = fishRawImage.get()) img->set_texture(texture_.get());
}

// Reads TextCom but writes the Text on its own object, which stays untouched while the source
// fits. If both are the same, limit 5 turns "abcdefgh" into "abcde...", and the next frame's cut
// gives the same string, so nothing is set again.
void Textlenthlimit::Setnamelength(int n) {
  if (n < 0) throw std::out_of_range("length limit " + std::to_string(n) + " is negative");
  ui::Text* source = TextCom.get();
  if (!source) throw std::runtime_error("TextCom is not set");
  const std::u16string units = ui::ToUtf16(source->text);
  if (units.size() <= static_cast<size_t>(n)) return;
  ui::Text* own = sceneObject()->GetComponent<ui::Text>();
  if (!own) throw std::runtime_error(sceneObject()->name() + " has no Text");
  std::string cut = ui::ToUtf8(units.substr(0, static_cast<size_t>(n))) + "...";
  if (own->text != cut) own->set_text(std::move(cut));
}

void ToggleActive::Awake() { toggle = Ref<ui::Toggle>(sceneObject()->GetComponent<ui::Toggle>()); }

namespace {
// The object may be destroyed while the routine waits, so the reference is resolved again after
// each wait. An object without a toggle ends the routine at the first check.
engine::Routine Blink(Ref<ToggleActive> self) {
  co_await engine::Wait::EndOfFrame();
  ToggleActive* t = self.get();
  if (!t || !t->toggle) co_return;
  t->toggle->set_enabled(false);
  co_await engine::Wait::EndOfFrame();
  if (ToggleActive* u = self.get(); u && u->toggle) u->toggle->set_enabled(true);
}
}  // namespace

void ToggleActive::Start() { StartRoutine(Blink(Ref<ToggleActive>(this))); }

}  // namespace presentation
