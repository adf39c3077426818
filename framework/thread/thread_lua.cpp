/*
 * Declares ThreadManager to scripts and wraps a script function as the C++ callback that AddEvent
 * takes, handing it a shared copy of each note.
 */
#include "framework/thread/thread_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "framework/thread/thread_manager.h"

namespace framework {

using engine::lua::LuaCallback;
using engine::lua::Value;

void RegisterThreadManagerLua(engine::lua::Registry& r) {
  r.Class<ThreadManager>("ThreadManager")
      .Base<Manager>()
      .With(engine::core_lua::AsComponent<ThreadManager>())
      .Method("AddEvent", [](ThreadManager& m, std::shared_ptr<ThreadEvent> ev, const LuaCallback& fn) {
        std::function<void(const NotiData&)> callback;
        // Without a function the callback stays empty, and ThreadManager's Update then skips it.
        if (fn)
          callback = [fn](const NotiData& note) {
            fn.Call(Value(engine::lua::HostObject::Of(std::make_shared<NotiData>(note),
                                                      engine::meta::TypeOf<NotiData>())));
          };
        m.AddEvent(std::move(ev), std::move(callback));
      });
  // ThreadEvent goes through a registry made with null, under the same module path as r.
  engine::lua::Registry meta_only(nullptr);
  meta_only.BeginModule(r.ModulePath());
  meta_only.Class<ThreadEvent>("ThreadEvent")
      .Ctor<>()
      .Field("Key", &ThreadEvent::Key)
      .Field("evParams", &ThreadEvent::evParams);
  meta_only.EndModule();
}

}  // namespace framework
