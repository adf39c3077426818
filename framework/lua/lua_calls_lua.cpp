#include "framework/lua/lua_calls_lua.h"

#include "engine/lua/bind.h"
#include "framework/lua/lua_calls.h"
#include "framework/util/util_lua.h"

namespace framework {

void RegisterUtilLuaCallsLua(engine::lua::Registry& r) {
  using engine::lua::Static;
  using engine::lua::Value;
  using engine::lua::ValueList;
  r.Reopen<UtilClass>()
      .Method("CallGlobalMethod", Static([](std::string module, std::string func, ValueList args) {
                Util::CallGlobalMethod(module, func, args);
              }))
      .Method("CallModuleMethod", Static([](std::string module, std::string func, ValueList args) -> Value {
                auto results = Util::CallModuleMethod(module, func, args);
                if (!results) return Value();
                return Value(std::move(*results));
              }));
}

}  // namespace framework
