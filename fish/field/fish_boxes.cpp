#include "fish/field/fish_boxes.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "fish/field/fish_manager.h"

namespace fish {
namespace {

bool Big(const std::string& t) { return t.size() == 1 && t[0] >= 'c' && t[0] <= 'g'; }

}  // namespace

int TriggerCode(const engine::SceneObject& other) {
  if (other.CompareTag("BorderHigh")) return 1;
  if (other.CompareTag("BorderWidth")) return 2;
  if (other.CompareTag("Fish")) return 3;
  return 0;
}

void FishBoxParent::OnTriggerEnter(engine::physics::Collider& other) {
  FishAttr* mine = FishParent.get();
  if (!mine || !Big(mine->fishType)) return;
  auto* box = other.sceneObject() ? other.sceneObject()->GetComponent<FishBoxParent>() : nullptr;
  FishAttr* theirs = box ? box->FishParent.get() : nullptr;
  if (!Big(theirs ? theirs->fishType : std::string())) return;
  const bool far = other.transform()->position().z > transform()->position().z;
  if (auto* m = FishManager::Instance.get()) m->SeparateTheFishSingle(mine, far);
}

std::unique_ptr<engine::Component> FishBoxParent::Clone() const {
  auto c = std::make_unique<FishBoxParent>();
  c->FishParent = FishParent;
  c->set_enabled(enabled());
  return c;
}

std::unique_ptr<engine::Component> FishBoxParent2D::Clone() const {
  auto c = std::make_unique<FishBoxParent2D>();
  c->FishParent = FishParent;
  c->set_enabled(enabled());
  return c;
}

void BulletTrigger::SetLuaCallback(const engine::lua::LuaCallback& f) {
  luaCallback = f;
  if (!f) {
    TriggerCallback = nullptr;
    return;
  }
  TriggerCallback = [f](int code, engine::SceneObject* other) { f.Call(code, other); };
}

void BulletTrigger::OnTriggerEnter(engine::physics::Collider& other) {
  if (!TriggerCallback || !other.sceneObject()) return;
  // Held by value: the callback may replace itself.
  Callback cb = TriggerCallback;
  cb(TriggerCode(*other.sceneObject()), other.sceneObject());
}

std::unique_ptr<engine::Component> BulletTrigger::Clone() const {
  auto c = std::make_unique<BulletTrigger>();
  c->TriggerCallback = TriggerCallback;
  c->luaCallback = luaCallback;
  c->set_enabled(enabled());
  return c;
}

}  // namespace fish
