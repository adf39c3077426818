#pragma once
// Script faces of the engine's static services (preferences, time, screen, input, location) and
// of the small engine records beside them, over what the runtime holds. Each registers into the
// registry's current (engine) module.

namespace engine::lua {
class Registry;
}

namespace engine::core_lua {

void RegisterPreferencesLua(lua::Registry& r);      // Preferences, over the process store
void RegisterBehaviourBaseLua(lua::Registry& r);    // BehaviourBase
void RegisterTimeLua(lua::Registry& r);             // Time
void RegisterHash128Lua(lua::Registry& r);          // Hash128
void RegisterScreenLua(lua::Registry& r);           // Screen
void RegisterSleepTimeoutLua(lua::Registry& r);     // SleepTimeout
void RegisterInputLua(lua::Registry& r);            // Input
void RegisterLocationServiceLua(lua::Registry& r);  // LocationService
void RegisterLocationInfoLua(lua::Registry& r);     // LocationInfo

}  // namespace engine::core_lua
