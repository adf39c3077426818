/*
 * Adds static functions to the script class UtilClass. Two forward to the host's script calls, and
 * the third opens a bundle from bytes a script supplies and keeps ownership of it on the host
 * side.
 */
#include "framework/lua/lua_calls_lua.h"

#include "engine/lua/bind.h"
#include "framework/lua/lua_calls.h"
#include "framework/lua/lua_loader.h"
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
                // An empty Value means that no call took place; a function that ran without
                // returning anything gives an empty list instead.
                if (!results) return Value();
                return Value(std::move(*results));
              }))
      .Method("DeEnctyAssetBundle", Static([](const engine::lua::LuaBytes& bytes) -> engine::res::ResourceBundle* {
                // Bundles opened by scripts live as long as the process, like the engine's loaded
                // bundles; Unload drops their archive.
                static std::vector<std::unique_ptr<engine::res::ResourceBundle>> opened;
                auto bundle = DeEnctyAssetBundle(bytes.data, "(from bytes)");
                if (!bundle) return nullptr;
                // The vector owns the bundles through pointers, so its growth moves only those
                // pointers and the raw ones handed out earlier stay valid.
                opened.push_back(std::move(bundle));
                return opened.back().get();
              }));
}

}  // namespace framework
