/*
 * Registers script functions that pass one formatted message to the log at a fixed level, plus a
 * null test, on an empty tag type.
 */
#include "engine/lua/logger_lua.h"

#include "engine/lua/bind.h"

namespace engine::lua {

namespace {
struct HostLogClass {};
}  // namespace

void RegisterLoggerLua(Registry& r) {
  r.Class<HostLogClass>("HostLog")
      .Manual("Log", [](ManualCall& c) { Log::Write(LogLevel::Info, c.Vstring(1)); }, true)
      .Manual("LogWarning", [](ManualCall& c) { Log::Write(LogLevel::Warning, c.Vstring(1)); }, true)
      .Manual("LogError", [](ManualCall& c) { Log::Write(LogLevel::Error, c.Vstring(1)); }, true)
      .Manual("IsNull", [](ManualCall& c) {
        // Values that are not host objects count as null only when nil or absent, so IsNull(5) is
        // false.
        detail::Box* b = detail::ToBox(c.L, 1);
        c.Out(b ? b->Live() == nullptr : lua_isnoneornil(c.L, 1) != 0);
      }, true);
}

}  // namespace engine::lua
