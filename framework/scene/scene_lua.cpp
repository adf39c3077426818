/*
 * Binds scene loads and unloads to the script registry, each by scene name and by build index.
 * Only the load by name hands the operation back; after an asynchronous load by index a script
 * reads it from the async property.
 */
#include "framework/scene/scene_lua.h"

#include "engine/lua/bind.h"
#include "framework/scene/scene_loads.h"

namespace framework {

namespace {
using engine::lua::LuaCallback;

SceneManager::Callback FromLua(LuaCallback cb) {
  // An empty script function must become an empty Callback: the load routine tests for that, and
  // then neither calls anything nor clears async.
  if (!cb) return nullptr;
  return [cb] { cb.Call(); };
}
}  // namespace

void RegisterSceneManagerLua(engine::lua::Registry& r) {
  using engine::lua::Static;
  // The scripts choose the form by the type of the first argument.
  r.Class<SceneManager>("SceneManager")
      .CtorWith([] { return std::make_shared<SceneManager>(); })
      .Overloads("LoadScene",
                 Static([](const std::string& name, bool isAsync, LuaCallback cb) {
                   return SceneManager::LoadScene(name, isAsync, FromLua(std::move(cb)));
                 }),
                 Static([](int index, bool isAsync, LuaCallback cb) {
                   SceneManager::LoadScene(index, isAsync, FromLua(std::move(cb)));
                 }))
      .Overloads("UnLoadScene", Static([](const std::string& name) { SceneManager::UnLoadScene(name); }),
                 Static([](int index) { SceneManager::UnLoadScene(index); }))
      .Method("GetActiveSceneName", Static(&SceneManager::GetActiveSceneName))
      .StaticProperty("async", [] { return SceneManager::async; });
}

}  // namespace framework
