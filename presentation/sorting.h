#pragma once
// Drawing order and small behaviours of interface elements.

#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/render/camera.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace presentation {

// Gives a branch its own canvas at `canvasOrder` and lifts the renderers and override-sorting
// canvases gathered (once) below it above that order; re-applied when the order changes.
class UIDepth : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Canvas> canvas;
  int canvasOrder = 0;
  std::vector<engine::Ref<engine::Renderer>> renders;
  std::vector<engine::Ref<engine::ui::Canvas>> childCanvas;
  void SortOrder();

 protected:
  void Awake() override;
  void Update() override;

 private:
  bool gathered_ = false;
};

// Hands the interface root, camera and root canvas area to the application root object.
class UILayer : public engine::Behaviour {
 public:
  engine::Ref<engine::Camera> UICamera;
  engine::Ref<engine::SceneObject> UIRoot;
  engine::Ref<engine::ui::RectTransform> canvasRect;

 protected:
  void Awake() override;
};

// Mesh renderer k at baseLayerOrder + selfLayerSetting[k]; the skinned ones continue from the
// last mesh renderer's entry (sharing it). A short offset list is a checked error.
class RenderSorting : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::MeshRenderer>> meshRenderer;
  std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skinnmeshRenderer;
  std::vector<int> selfLayerSetting;
  int baseLayerOrder = 0;
  void SetLayer();

 protected:
  void Awake() override { SetLayer(); }
};

// A camera rendered into a texture of an interface area's size, shown by a raw image.
class ScrollView3DObj : public engine::Behaviour {
 public:
  engine::Ref<engine::Camera> fishCamera;
  engine::Ref<engine::ui::RectTransform> area;
  engine::Ref<engine::ui::RawImage> fishRawImage;
  engine::RenderTexture* fishRenderTexture() const { return texture_.get(); }

 protected:
  void Start() override;

 private:
  std::unique_ptr<engine::RenderTexture> texture_;
};

// Cuts a text to `namelenth` UTF-16 units followed by "..."; a negative limit is an error.
class Textlenthlimit : public engine::Behaviour {
 public:
  int namelenth = 0;
  engine::Ref<engine::ui::Text> TextCom;
  void Setnamelength(int n);

 protected:
  void Update() override { Setnamelength(namelenth); }
};

// Switches the toggle of its object off at the end of the first frame and on at the next.
class ToggleActive : public engine::Behaviour {
 public:
  engine::Ref<engine::ui::Toggle> toggle;

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace presentation
