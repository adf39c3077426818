#pragma once
// The reflection table `Cs`: indexing it with a type name registers that host class from the
// run-time type registry on first use (as the global "Cs_" + name) and returns its class table.
// Underscores in the name stand for dots of the full type name.

#include <functional>
#include <string>

#include "engine/lua/bind.h"

namespace engine::lua {

// Where the "register class " + name lines go (the host passes its own switchable log); empty:
// the layer's logger.
using ReflectionLog = std::function<void(const std::string&)>;

// Registers the global `Cs` in the current state.
void RegisterReflection(Registry& r, ReflectionLog log = {});

// Registers the class of `name` (Cs_ + name); false when no host type has that name.
bool RegisterReflectedClass(lua_State* L, const std::string& name, const ReflectionLog& log = {});

}  // namespace engine::lua
