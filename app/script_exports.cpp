#include "app/script_exports.h"

#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "bridges/bridges_lua.h"
#include "framework/core/core_lua.h"
#include "framework/lua/lua_calls_lua.h"
#include "framework/util/util_lua.h"
#include "framework/startup/startup_lua.h"

namespace app {

void InstallScriptExports() {
  {
    engine::lua::Registry types(nullptr);  // fills the type registry only: scene loading
    framework::RegisterStartupSceneTypes(types);
  }
  engine::lua::SetExportHook([](engine::lua::LuaVm& vm) {
    engine::lua::Registry r(&vm);
    r.Module("Skelvarn", [](engine::lua::Registry& m) {
      framework::RegisterAppConstLua(m);
      framework::RegisterAppInfoCfgLua(m);
      framework::RegisterFrameworkCfgLua(m);
      framework::RegisterMainModelIdLua(m);
      framework::RegisterLuaHelperLua(m);
      framework::RegisterUtilFilesLua(m);
      framework::RegisterUtilLuaCallsLua(m);
      bridges::RegisterUtilBridgeLua(m);
      framework::RegisterStartupLua(m);
    });
    r.Module("VelmarSDK", [](engine::lua::Registry& m) { bridges::RegisterVelmarSDKLua(m); });
    bridges::RegisterNativeLua(r);
    framework::RegisterBaseLua(r);
    framework::RegisterManagerLua(r);
    framework::RegisterViewLua(r);
  });
}

void ProvideNetworkManagers() {}

}  // namespace app
