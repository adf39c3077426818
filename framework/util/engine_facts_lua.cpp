/*
 * Binds application, network, quality and device classes to the script registry. Most properties
 * are lambdas that ask the current facts or the runtime at each access, so scripts see later
 * changes without a new registration. Properties given only a getter have no write path here;
 * writes go through the frame rate setter, the background flag and SetQualityLevel. Each register
 * function stands alone and fills in one script class or enumeration.
 */
#include "framework/util/engine_facts_lua.h"

#include "engine/core/runtime.h"
#include "engine/lua/bind.h"
#include "framework/core/platform_facts.h"
#include "framework/util/util_device.h"

namespace framework {

using engine::lua::Registry;
using engine::lua::Static;

namespace {
// Gives the registry a C++ type to bind and holds the one flag that is exposed by address; the
// other members come from lambdas.
struct Application {
  static inline bool runInBackground = false;
};
// Empty on purpose: these two serve only as distinct types for Registry::Class, and all their
// script members are static.
struct QualitySettings {};
struct DeviceInfo {};
enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

// Maps the host's enumeration to the script one case by case, so the two may number their values
// differently. Local area leaves the switch for the final return, which also covers a value
// outside the listed cases.
NetworkReachability Reachability() {
  switch (DeviceFacts::Current().reachability) {
    case DeviceFacts::Reachability::NotReachable: return NetworkReachability::NotReachable;
    case DeviceFacts::Reachability::ViaCarrier: return NetworkReachability::ReachableViaCarrierDataNetwork;
    case DeviceFacts::Reachability::ViaLocalArea: break;
  }
  return NetworkReachability::ReachableViaLocalAreaNetwork;
}
}  // namespace

// Paths and platform flags are read from PlatformFacts at each access, while isPlaying is a
// constant true. The frame rate has both directions, and its setter passes the number on to the
// runtime unchecked by this code.
void RegisterApplicationLua(Registry& r) {
  r.Class<Application>("Application")
      .StaticProperty("persistentDataPath", [] { return PlatformFacts::Current().persistentDataPath; })
      .StaticProperty("dataPath", [] { return PlatformFacts::Current().dataPath; })
      .StaticProperty("streamingAssetsPath", [] { return PlatformFacts::Current().packageContentPath; })
      .StaticProperty("isMobilePlatform", [] { return PlatformFacts::Current().isMobile; })
      .StaticProperty("isConsolePlatform", [] { return PlatformFacts::Current().isConsole; })
      .StaticProperty("isEditor", [] { return PlatformFacts::Current().isEditor; })
      .StaticProperty("isPlaying", [] { return true; })
      .StaticProperty("internetReachability", [] { return Reachability(); })
      .StaticProperty("targetFrameRate", [] { return engine::Runtime::Get().targetFrameRate(); },
                      [](int fps) { engine::Runtime::Get().SetTargetFrameRate(fps); })
      .StaticField("runInBackground", &Application::runInBackground)
      .Method("Quit", Static([] { engine::Runtime::Get().Quit(); }));
}

// Supplies the named values that scripts can compare with Application.internetReachability, which
// returns this same enumeration type.
void RegisterNetworkReachabilityLua(Registry& r) {
  r.Enum<NetworkReachability>("NetworkReachability")
      .Value("NotReachable", NetworkReachability::NotReachable)
      .Value("ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork)
      .Value("ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork);
}

// Reads come from QualityLevels and writes go through Util::SetQuality. The two-argument overload
// accepts its bool and ignores it, so both forms do the same.
void RegisterQualitySettingsLua(Registry& r) {
  r.Class<QualitySettings>("QualitySettings")
      .StaticProperty("names", [] { return QualityLevels::Current().names; })
      .Method("GetQualityLevel", Static([] { return QualityLevels::Current().current; }))
      .Overloads("SetQualityLevel", Static([](int level) { Util::SetQuality(level); }),
                 Static([](int level, bool) { Util::SetQuality(level); }));
}

void RegisterDeviceInfoLua(Registry& r) {
  r.Class<DeviceInfo>("DeviceInfo")
      .StaticProperty("deviceModel", [] { return DeviceFacts::Current().deviceModel; })
      .StaticProperty("graphicsDeviceName", [] { return DeviceFacts::Current().graphicsDeviceName; })
      .StaticProperty("deviceUniqueIdentifier", [] { return DeviceFacts::Current().deviceUniqueIdentifier; });
}

}  // namespace framework
