/*
 * Binds the scene, ping and memory helpers to the script class Util. Each entry is a thin lambda
 * that takes general engine objects from scripts and narrows them where the helper needs a certain
 * type.
 */
#include "framework/util_scene/util_scene_lua.h"

#include "engine/lua/bind.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "framework/util/util_lua.h"
#include "framework/util_scene/util_ping.h"
#include "framework/util_scene/util_scene.h"

namespace framework {

using engine::lua::Static;
using engine::lua::Value;

// ClearChild goes through TransformOf, so scripts may pass a scene object or its transform, and
// null clears nothing.
void RegisterUtilSceneLua(engine::lua::Registry& r) {
  r.Reopen<UtilClass>()
      .Method("Child", Static([](engine::Object* go, const std::string& p) { return Util::Child(go, p); }))
      .Method("Peer", Static([](engine::Object* go, const std::string& p) { return Util::Peer(go, p); }))
      .Method("ClearChild", Static([](engine::Object* go, bool flag) { Util::ClearChild(Util::TransformOf(go), flag); }))
      .Method("Ping", Static([](const std::string& ip) { Util::Ping(ip); }))
      .Method("GetPingTime", Static([] { return Util::GetPingTime(); }))
      .Method("ClearMemory", Static([] { Util::ClearMemory(); }))
      .Method("GetUICamera", Static([] { return Util::GetUICamera(); }))
      .Method("GetObjCanvasPos", Static([](engine::Object* rect, engine::Object* trans, engine::Object* camera) {
                // An object of the wrong type becomes null in the cast: for the rectangle or the
                // transform that raises std::invalid_argument, while a null camera is passed on.
                return Util::GetObjCanvasPos(dynamic_cast<engine::ui::RectTransform*>(rect), Util::TransformOf(trans),
                                             dynamic_cast<engine::Camera*>(camera));
              }))
      .Method("UObjectDestroyed", Static([](const Value& o) { return Util::UObjectDestroyed(o); }))
      .Method("IsEngineObject", Static([](const Value& o) { return Util::IsEngineObject(o); }));
}

}  // namespace framework
