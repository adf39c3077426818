#pragma once
// The layer's logger class for scripts (root module): HostLog.Log / LogWarning / LogError write
// to the layer's log; HostLog.IsNull(x) is true for nil and for destroyed host objects (a script
// cannot compare a destroyed object with nil through ==).

namespace engine::lua {
class Registry;
void RegisterLoggerLua(Registry& r);
}  // namespace engine::lua
