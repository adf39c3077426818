#include "app/script_exports.h"

#include "exports/lua_binder.h"

namespace app {

void InstallScriptExports() { exports::Install(); }

void ProvideNetworkManagers() {}

}  // namespace app
