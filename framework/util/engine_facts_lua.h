#pragma once
// Script faces of the engine module's application, quality, reachability and device classes,
// over the platform and device facts the host holds (and the runtime's frame rate and quit).

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterApplicationLua(engine::lua::Registry& r);          // Application
void RegisterNetworkReachabilityLua(engine::lua::Registry& r);  // NetworkReachability
void RegisterQualitySettingsLua(engine::lua::Registry& r);      // QualitySettings
void RegisterDeviceInfoLua(engine::lua::Registry& r);           // DeviceInfo

}  // namespace framework
