/*
 * Runs script functions when buttons are clicked or pointer events arrive. A click goes from the
 * button's listener through a weak handle to the callback held in the map, and does nothing once
 * that entry is gone. Pointer events go straight to one stored callback each. Destroying the panel
 * empties the map before the Lua state is asked to collect.
 */
#include "framework/behaviour/lua_behaviour.h"

#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/res/bundle.h"
#include "engine/ui/controls.h"
#include "framework/core/notification.h"
#include "framework/lua/lua_manager.h"

namespace framework {

void LuaBehaviour::AddClick(engine::SceneObject* go, const engine::lua::LuaCallback& luafunc) {
  if (!go || go->IsDestroyed() || !luafunc) return;
  const std::string name = go->name();
  // emplace does not overwrite, so a second bind under one name fails here, even from another
  // object with that name.
  if (!buttons.emplace(name, std::make_shared<engine::lua::LuaCallback>(luafunc)).second)
    throw std::runtime_error("LuaBehaviour.AddClick: a button named " + name + " is bound already");
  auto* button = go->GetComponent<engine::ui::Button>();
  if (!button) throw std::runtime_error("LuaBehaviour.AddClick: " + name + " has no button");
  // The map is the only lasting owner. After a remove and a new bind, the old listener's handle
  // has expired, so one click still makes one call.
  std::weak_ptr<engine::lua::LuaCallback> handle = buttons[name];
  engine::Ref<engine::SceneObject> target(go);
  button->onClick.AddListener([handle, target] {
    auto cb = handle.lock();
    if (cb && *cb) cb->Call(engine::lua::Value(static_cast<engine::Object*>(target.get())));
  });
}

void LuaBehaviour::RemoveClick(engine::SceneObject* go) {
  if (!go) return;
  auto it = buttons.find(go->name());
  if (it == buttons.end()) return;
  // Released before the erase, because a click running now holds a second owner from lock() and
  // would keep the callback alive.
  if (it->second) it->second->Release();
  buttons.erase(it);
}

void LuaBehaviour::ClearClick() {
  for (auto& [name, cb] : buttons)
    if (cb) cb->Release();
  buttons.clear();
}

void LuaBehaviour::OnDestroy() {
  // Clicks go first so that the collection below can reclaim the functions they held.
  ClearClick();
  engine::res::UnloadUnusedAssets();
  // Host memory needs no collection here; the Lua state does.
  if (auto* lua = facade().GetManager<LuaManager>(ManagerName::Lua); lua && lua->lua()) lua->LuaGC();
}

namespace {
// Each event has one callback: a second listener replaces the first rather than joining it.
void SetIfGiven(LuaEventTrigger::Action& field, const LuaEventTrigger::Action& action) {
  if (action) field = action;
}
void Fire(const LuaEventTrigger::Action& action) {
  if (action) action();
}
}  // namespace

void LuaEventTrigger::AddDownAddListener(const Action& action) { SetIfGiven(DownCallback, action); }
void LuaEventTrigger::AddUpAddListener(const Action& action) { SetIfGiven(UpCallback, action); }
void LuaEventTrigger::AddDragAddListener(const Action& action) { SetIfGiven(DragCallback, action); }
void LuaEventTrigger::AddBeginDragAddListener(const Action& action) { SetIfGiven(BeginDragCallback, action); }
void LuaEventTrigger::AddEndDragAddListener(const Action& action) { SetIfGiven(EndDragCallback, action); }

void LuaEventTrigger::OnPointerDown(engine::ui::PointerEventData&) { Fire(DownCallback); }
void LuaEventTrigger::OnPointerUp(engine::ui::PointerEventData&) { Fire(UpCallback); }
void LuaEventTrigger::OnDrag(engine::ui::PointerEventData&) { Fire(DragCallback); }
void LuaEventTrigger::OnBeginDrag(engine::ui::PointerEventData&) { Fire(BeginDragCallback); }
void LuaEventTrigger::OnEndDrag(engine::ui::PointerEventData&) { Fire(EndDragCallback); }

}  // namespace framework
