#include "app/script_exports.h"

#include "bridges/bridges_lua.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "exports/lua_binder.h"
#include "framework/lua/lua_calls_lua.h"
#include "framework/startup/startup_lua.h"

namespace app {

void InstallScriptExports() {
  exports::Install();
  {
    engine::lua::Registry types(nullptr);  // fills the type registry only: scene loading
    framework::RegisterStartupSceneTypes(types);
  }
  engine::lua::SetExportHook([](engine::lua::LuaVm& vm) {
    exports::RegisterAll(vm);
    engine::lua::Registry r(&vm);
    r.Module("Skelvarn", [](engine::lua::Registry& m) {
      framework::RegisterUtilLuaCallsLua(m);
      bridges::RegisterUtilBridgeLua(m);
      framework::RegisterStartupLua(m);
    });
    r.Module("VelmarSDK", [](engine::lua::Registry& m) { bridges::RegisterVelmarSDKLua(m); });
    bridges::RegisterNativeLua(r);
  });
}

void ProvideNetworkManagers() {}

}  // namespace app
