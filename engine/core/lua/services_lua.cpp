/*
 * Gives scripts access to preferences, time, screen, input and location, along with delayed calls
 * on behaviours and a hash value type. Most of the service members are static: their lambdas fetch
 * the current service through the small accessors below at the moment of the call, so nothing is
 * captured at registration. BehaviourBase, Hash128 and the location types work on an instance
 * instead. Each function registers one class and can be called by itself, but the classes refer to
 * each other, as Input hands out the location service.
 */
#include "engine/core/lua/services_lua.h"

#include "engine/core/behaviour.h"
#include "engine/core/device_services.h"
#include "engine/core/input.h"
#include "engine/core/runtime.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/io/preference_store.h"
#include "engine/lua/bind.h"

namespace engine::core_lua {

using lua::Registry;
using lua::Static;

namespace {
// An empty type that serves as the C++ side of the script class; the data lives in the global
// PreferenceStore.
struct Preferences {};
PreferenceStore& Prefs() { return PreferenceStore::Global(); }
// Clock, Display and Keys look the runtime up on each use. Keeping the returned reference in a
// static would tie scripts to the object that existed at the first call.
Time& Clock() { return Runtime::Get().time(); }
Screen& Display() { return Runtime::Get().screen(); }
// Covers mouse and touch as well as keys.
Input& Keys() { return Runtime::Get().input(); }
}  // namespace

// Every function is wrapped in Static, since none takes a Preferences object, and no constructor
// is offered. The getters come in two forms: with one argument the store's own default applies,
// with two the script's d is passed along, so GetInt("level", 3) calls the store with 3. The
// setters only forward the value; Save is a separate call that scripts make themselves.
void RegisterPreferencesLua(Registry& r) {
  r.Class<Preferences>("Preferences")
      .Overloads("GetInt", Static([](const std::string& k) { return Prefs().GetInt(k); }),
                 Static([](const std::string& k, int d) { return Prefs().GetInt(k, d); }))
      .Overloads("GetFloat", Static([](const std::string& k) { return Prefs().GetFloat(k); }),
                 Static([](const std::string& k, float d) { return Prefs().GetFloat(k, d); }))
      .Overloads("GetString", Static([](const std::string& k) { return Prefs().GetString(k); }),
                 Static([](const std::string& k, const std::string& d) { return Prefs().GetString(k, d); }))
      .Method("SetInt", Static([](const std::string& k, int v) { Prefs().SetInt(k, v); }))
      .Method("SetFloat", Static([](const std::string& k, float v) { Prefs().SetFloat(k, v); }))
      .Method("SetString", Static([](const std::string& k, const std::string& v) { Prefs().SetString(k, v); }))
      .Method("HasKey", Static([](const std::string& k) { return Prefs().HasKey(k); }))
      .Method("DeleteKey", Static([](const std::string& k) { Prefs().DeleteKey(k); }))
      .Method("DeleteAll", Static([] { Prefs().DeleteAll(); }))
      .Method("Save", Static([] { Prefs().Save(); }));
}

// Delayed calls are addressed by method name, so m must be the text under which the behaviour
// knows the method. CancelInvoke and IsInvoking have two forms: without a name they go to the C++
// overload for the behaviour as a whole, with one to the overload for that method. InvokeRepeating
// takes the first delay and then the rate, in that order.
void RegisterBehaviourBaseLua(Registry& r) {
  r.Class<BehaviourBase>("BehaviourBase")
      .Base<Behaviour>()
      .Method("Invoke", [](BehaviourBase& b, const std::string& m, float delay) { b.Invoke(m, delay); })
      .Method("InvokeRepeating",
              [](BehaviourBase& b, const std::string& m, float delay, float rate) { b.InvokeRepeating(m, delay, rate); })
      .Overloads("CancelInvoke", [](BehaviourBase& b) { b.CancelInvoke(); },
                 [](BehaviourBase& b, const std::string& m) { b.CancelInvoke(m); })
      .Overloads("IsInvoking", [](const BehaviourBase& b) { return b.IsInvoking(); },
                 [](const BehaviourBase& b, const std::string& m) { return b.IsInvoking(m); });
}

// All members are static, so scripts read Time.deltaTime without an instance. Only fixedDeltaTime,
// timeScale and maximumDeltaTime have setters; the rest is read-only to scripts. frameCount is
// turned into a double, which holds whole numbers exactly up to 9007199254740992, so the count
// stays exact for any realistic run.
void RegisterTimeLua(Registry& r) {
  r.Class<Time>("Time")
      .StaticProperty("deltaTime", [] { return Clock().deltaTime(); })
      .StaticProperty("unscaledDeltaTime", [] { return Clock().unscaledDeltaTime(); })
      .StaticProperty("fixedDeltaTime", [] { return Clock().fixedDeltaTime(); },
                      [](float v) { Clock().set_fixedDeltaTime(v); })
      .StaticProperty("timeScale", [] { return Clock().timeScale(); }, [](float v) { Clock().set_timeScale(v); })
      .StaticProperty("maximumDeltaTime", [] { return Clock().maximumDeltaTime(); },
                      [](float v) { Clock().set_maximumDeltaTime(v); })
      .StaticProperty("frameCount", [] { return static_cast<double>(Clock().frameCount()); })
      .StaticProperty("time", [] { return Clock().time(); })
      .StaticProperty("unscaledTime", [] { return Clock().unscaledTime(); })
      .StaticProperty("fixedTime", [] { return Clock().fixedTime(); })
      .StaticProperty("realtimeSinceStartup", [] { return Clock().realtimeSinceStartup(); });
}

// Equals compares the two hashes with the C++ operator, so separately parsed hashes can be equal.
// Parse is static and makes a hash from text; ToString is the instance's way back to text.
void RegisterHash128Lua(Registry& r) {
  r.Class<Hash128>("Hash128")
      .Ctor<>()
      .Property("isValid", &Hash128::isValid)
      .Method("ToString", &Hash128::ToString)
      .Method("Parse", Static([](const std::string& s) { return Hash128::Parse(s); }))
      .Method("Equals", [](const Hash128& a, const Hash128& b) { return a == b; });
}

// Width, height and dpi have no setters; a script changes the size through SetResolution.
// orientation crosses as a plain integer and is cast back without a range test, so scripts must
// pass a number that ScreenOrientation defines. orientation and sleepTimeout go through setters,
// while fullScreen and the autorotate flags are written straight into the Screen object's fields,
// so code that must react to a change there has to read the field.
void RegisterScreenLua(Registry& r) {
  r.Class<Screen>("Screen")
      .StaticProperty("width", [] { return Display().width(); })
      .StaticProperty("height", [] { return Display().height(); })
      .StaticProperty("dpi", [] { return Display().dpi(); })
      .StaticProperty("orientation", [] { return static_cast<int>(Display().orientation()); },
                      [](int o) { Display().set_orientation(static_cast<ScreenOrientation>(o)); })
      .StaticProperty("sleepTimeout", [] { return Display().sleepTimeout(); },
                      [](int t) { Display().set_sleepTimeout(t); })
      .StaticProperty("fullScreen", [] { return Display().fullScreen; }, [](bool v) { Display().fullScreen = v; })
      .StaticProperty("autorotateToPortrait", [] { return Display().autorotateToPortrait; },
                      [](bool v) { Display().autorotateToPortrait = v; })
      .StaticProperty("autorotateToPortraitUpsideDown", [] { return Display().autorotateToPortraitUpsideDown; },
                      [](bool v) { Display().autorotateToPortraitUpsideDown = v; })
      .StaticProperty("autorotateToLandscapeLeft", [] { return Display().autorotateToLandscapeLeft; },
                      [](bool v) { Display().autorotateToLandscapeLeft = v; })
      .StaticProperty("autorotateToLandscapeRight", [] { return Display().autorotateToLandscapeRight; },
                      [](bool v) { Display().autorotateToLandscapeRight = v; })
      .Overloads("SetResolution", Static([](int w, int h) { Display().SetResolution(w, h); }),
                 Static([](int w, int h, bool full) {
                   // The two-argument form does not touch fullScreen itself. Here the flag is
                   // written last, so it ends up as full whatever SetResolution leaves in it.
                   Display().SetResolution(w, h);
                   Display().fullScreen = full;
                 }));
}

// Constants alone, with no constructor: scripts read them from the class.
void RegisterSleepTimeoutLua(Registry& r) {
  r.Class<SleepTimeout>("SleepTimeout")
      .Const("NeverSleep", SleepTimeout::NeverSleep)
      .Const("SystemSetting", SleepTimeout::SystemSetting);
}

// Key functions take a KeyCode, the enum that RegisterKeyCodeLua exposes, while the mouse button
// functions take a plain button number. The state itself is kept by the runtime's Input object, so
// these calls only ask it. multiTouchEnabled is the one property with a setter. location returns
// the current LocationService, whose members are bound by RegisterLocationServiceLua, so both
// classes need registering for scripts to use it.
void RegisterInputLua(Registry& r) {
  r.Class<Input>("Input")
      .Method("GetKey", Static([](KeyCode k) { return Keys().GetKey(k); }))
      .Method("GetKeyDown", Static([](KeyCode k) { return Keys().GetKeyDown(k); }))
      .Method("GetKeyUp", Static([](KeyCode k) { return Keys().GetKeyUp(k); }))
      .Method("GetMouseButton", Static([](int b) { return Keys().GetMouseButton(b); }))
      .Method("GetMouseButtonDown", Static([](int b) { return Keys().GetMouseButtonDown(b); }))
      .Method("GetMouseButtonUp", Static([](int b) { return Keys().GetMouseButtonUp(b); }))
      .StaticProperty("anyKey", [] { return Keys().anyKey(); })
      .StaticProperty("anyKeyDown", [] { return Keys().anyKeyDown(); })
      .StaticProperty("mousePosition", [] { return Keys().mousePosition(); })
      .StaticProperty("touchCount", [] { return Keys().touchCount(); })
      .StaticProperty("multiTouchEnabled", [] { return Keys().multiTouchEnabled; },
                      [](bool v) { Keys().multiTouchEnabled = v; })
      .StaticProperty("touchSupported", [] { return Keys().touchSupported; })
      .StaticProperty("location", [] { return LocationService::Current(); })
      .Method("ResetInputAxes", Static([] { Keys().ResetInputAxes(); }));
}

// status is converted to an integer, so scripts compare it with numbers and not with enum names.
// The lastData lambda returns by value: a script that wants newer readings must read the property
// again. Start and Stop act on the instance that Input.location returned.
void RegisterLocationServiceLua(Registry& r) {
  r.Class<LocationService>("LocationService")
      .Field("isEnabledByUser", &LocationService::isEnabledByUser, true)
      .Property("status", [](const LocationService& l) { return static_cast<int>(l.status()); })
      .Property("lastData", [](const LocationService& l) { return l.lastData; })
      .Method("Start", &LocationService::Start)
      .Method("Stop", &LocationService::Stop);
}

// The record a script gets from lastData. It has fields only, bound with the same extra flag as
// isEnabledByUser, and no constructor, so scripts receive these records from the engine and do not
// build them.
void RegisterLocationInfoLua(Registry& r) {
  r.Class<LocationInfo>("LocationInfo")
      .Field("latitude", &LocationInfo::latitude, true)
      .Field("longitude", &LocationInfo::longitude, true)
      .Field("altitude", &LocationInfo::altitude, true)
      .Field("horizontalAccuracy", &LocationInfo::horizontalAccuracy, true)
      .Field("verticalAccuracy", &LocationInfo::verticalAccuracy, true)
      .Field("timestamp", &LocationInfo::timestamp, true);
}

}  // namespace engine::core_lua
