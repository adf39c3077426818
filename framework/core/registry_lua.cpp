#include "engine/lua/bind.h"
#include "framework/core/core_lua.h"
#include "framework/core/lua_helper.h"
#include "framework/core/notification.h"

namespace framework {

using engine::lua::Value;

void RegisterLuaHelperLua(engine::lua::Registry& r) {
  r.Class<LuaHelper>("LuaHelper")
      .Method("GetType",
              [](const std::string& name) -> Value {
                const auto* t = LuaHelper::GetType(name);
                return t ? Value(t->name) : Value();
              })
      .Method("GetLuaManager", &LuaHelper::GetLuaManager)
      .Method("GetPanelManager", &LuaHelper::GetPanelManager)
      .Method("GetResManager", &LuaHelper::GetResManager)
      .Method("GetGameManager", &LuaHelper::GetGameManager)
      .Method("GetSoundManager", &LuaHelper::GetSoundManager)
      .Method("GetResourceManager", &LuaHelper::GetResourceManager)
      .Method("GetDnsService", &LuaHelper::GetDnsService)
      .Method("OnCallLuaFunc", &LuaHelper::OnCallLuaFunc)
      .Method("OnJsonCallFunc", &LuaHelper::OnJsonCallFunc);
}

void RegisterNotiDataLua(engine::lua::Registry& r) {
  r.Class<NotiData>("NotiData")
      .Ctor<std::string, Value>()
      .Field("evName", &NotiData::evName)
      .Field("evParam", &NotiData::evParam);
}

void RegisterBaseLua(engine::lua::Registry& r) {
  r.Class<Base>("Base").Base<engine::Behaviour>();
}

void RegisterManagerLua(engine::lua::Registry& r) {
  r.Class<Manager>("Manager").Base<Base>();
}

void RegisterViewLua(engine::lua::Registry& r) {
  r.Class<View>("View").Base<Base>().Method("OnMessage", [](View& v, Value message) {
    // Scripts pass no message object of their own; an empty message stands in.
    // The body is set after construction: built in one step, GCC 12 at -O3 warns falsely that
    // the moved value's bytes are freed from the stack.
    Message m(std::nullopt);
    m.Body(std::move(message));
    v.OnMessage(m);
  });
}

}  // namespace framework
