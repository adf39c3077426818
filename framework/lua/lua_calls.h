#pragma once
// The two ways host code calls the scripts, for callers that only know the registry.

#include <optional>
#include <string>

#include "engine/meta/value.h"

namespace framework::Util {

// The script file call: runs module + ".lua", then calls the global function with none, one or
// all of the arguments. Dropped without notice while there is no LuaManager or the scripts have
// not started.
void CallGlobalMethod(const std::string& module, const std::string& func,
                      const engine::lua::ValueList& args);

// The dotted name call of module + "." + func: its results, or nothing when there is no
// LuaManager or no such function. It does not wait for the scripts to start.
std::optional<engine::lua::ValueList> CallModuleMethod(const std::string& module, const std::string& func,
                                                       const engine::lua::ValueList& args);

}  // namespace framework::Util
