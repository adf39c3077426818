/*
 * Decides which C++ types and callback signatures Lua scripts can reach, and under which module
 * path. One ordered list of registrations is used twice: Install runs it without a VM to declare
 * the types, and RegisterAll, stored as the export hook, runs it against a real VM. The hook then
 * adds the hand-written members and rebuilds the delegate table. Keys of that table repeat the
 * module paths of the list, so a module renamed in one place must be renamed in the other.
 */
#include "exports/lua_binder.h"

#include <chrono>
#include <sstream>
#include <type_traits>

#include "engine/audio/audio_lua.h"
#include "engine/core/lua/async_operation_lua.h"
#include "engine/core/async_operation.h"
#include "engine/core/lua/collections.h"
#include "engine/core/lua/core_lua.h"
#include "engine/core/lua/manual_lua.h"
#include "engine/ui/lua/ui_lua.h"
#include "engine/ui/lua/ui_events_lua.h"
#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/lua/logger_lua.h"
#include "engine/lua/reflection.h"
#include "engine/lua/vm.h"
#include "engine/pool/pool_lua.h"
#include "engine/res/res_lua.h"
#include "fish/field/fish_list_lua.h"
#include "fish/field/bomb_reticle_lua.h"
#include "fish/field/fish_attr.h"
#include "fish/field/fish_lua.h"
#include "fish/field/fish_model_lua.h"
#include "fish/field/fish_effects.h"
#include "fish/field/fish_opti_call.h"
#include "bridges/bridges_lua.h"
#include "bridges/sdk_pay.h"
#include "engine/res/assets.h"
#include "framework/core/notification.h"
#include "framework/core/core_lua.h"
#include "framework/lua/lua_calls_lua.h"
#include "framework/pool/pool_lua.h"
#include "framework/panel/panel_lua.h"
#include "framework/scene/scene_lua.h"
#include "framework/skin/skin_lua.h"
#include "framework/sound/sound_lua.h"
#include "framework/startup/startup_lua.h"
#include "net/net_lua.h"
#include "net/web/web_lua.h"
#include "framework/resource/resource_lua.h"
#include "framework/util/util_log.h"
#include "framework/util/util_lua.h"
#include "framework/util/util_services_lua.h"
#include "framework/helpers/helpers_lua.h"
#include "framework/zip/zip_lua.h"
#include "framework/thread/thread_lua.h"
#include "framework/behaviour/behaviour_lua.h"
#include "framework/util_scene/util_scene_lua.h"
#include "presentation/presentation_lua.h"
#include "presentation/effects/effects_lua.h"
#include "presentation/roulette/roulette_lua.h"
#include "engine/anim/lua/animator_lua.h"
#include "engine/web/web_lua.h"
#include "engine/tween/tween_lua.h"
#include "engine/stubs/crash_report.h"
#include "engine/stubs/skeleton.h"
#include "engine/stubs/web_view.h"
#include "engine/anim/lua/animation_types_lua.h"
#include "engine/core/lua/services_lua.h"
#include "engine/physics/physics_lua.h"
#include "engine/render/render_lua.h"
#include "engine/ui/lua/text_mesh_lua.h"
#include "framework/util/engine_facts_lua.h"

namespace exports {

using engine::lua::Registry;
namespace core = engine::core_lua;

namespace {
// The class library's general callback types, in registration order: the module's constructors
// and the delegate table are made from this one list.
template <class F>
void ForEachCoreDelegate(F&& f) {
  // A function type cannot be passed as a value, so each signature travels inside an empty
  // type_identity object and f recovers it with decltype(sig)::type. That is why f must accept a
  // different first argument type on each call. An entry added here reaches both the constructors
  // and the delegate table.
  f(std::type_identity<void()>{}, "Action");
  f(std::type_identity<bool(int)>{}, "Predicate_int");
  f(std::type_identity<void(int)>{}, "Action_int");
  f(std::type_identity<int(int, int)>{}, "Comparison_int");
  f(std::type_identity<int(int)>{}, "Func_int_int");
  f(std::type_identity<uint16_t()>{}, "Func_ushort");
  f(std::type_identity<uint16_t(std::string)>{}, "Func_string_ushort");
  // LuaBytes is a type apart from std::string, so this signature differs from the one above
  // although both take one blob and return a uint16_t.
  f(std::type_identity<uint16_t(engine::lua::LuaBytes)>{}, "Func_LuaBytes_ushort");
  f(std::type_identity<uint16_t(std::shared_ptr<core::StringList>)>{}, "Func_Collections_Generic_List_string_ushort");
  f(std::type_identity<void(bool, std::string)>{}, "Action_bool_string");
  // Held by shared_ptr, so the parameters stay alive for as long as a holder of the pointer
  // remains.
  f(std::type_identity<void(std::shared_ptr<VelmarSDK::SDKPayParams>)>{}, "Action_VelmarSDK_SDKPayParams");
  f(std::type_identity<bool(std::string)>{}, "Predicate_string");
  f(std::type_identity<void(std::string)>{}, "Action_string");
  f(std::type_identity<int(std::string, std::string)>{}, "Comparison_string");
  // The fish callbacks take raw pointers: the argument carries no ownership and does not keep the
  // fish alive.
  f(std::type_identity<bool(fish::FishAttr*)>{}, "Predicate_FishAttr");
  f(std::type_identity<void(fish::FishAttr*)>{}, "Action_FishAttr");
  f(std::type_identity<int(fish::FishAttr*, fish::FishAttr*)>{}, "Comparison_FishAttr");
  // The 2D fish have their own set of three, because a callback on FishAttr2D* has a different
  // signature from one on FishAttr*.
  f(std::type_identity<bool(fish::FishAttr2D*)>{}, "Predicate_FishAttr2D");
  f(std::type_identity<void(fish::FishAttr2D*)>{}, "Action_FishAttr2D");
  f(std::type_identity<int(fish::FishAttr2D*, fish::FishAttr2D*)>{}, "Comparison_FishAttr2D");
  f(std::type_identity<std::map<std::string, std::string>()>{}, "Func_Collections_Generic_Dictionary_string_string");
  f(std::type_identity<void(std::shared_ptr<engine::AsyncOperation>)>{}, "Action_Engine_AsyncOperation");
  // Passed by value, so each callback works on its own NotiData object.
  f(std::type_identity<void(framework::NotiData)>{}, "Action_Skelvarn_NotiData");
  f(std::type_identity<void(engine::res::Font*)>{}, "Action_Engine_Font");
  f(std::type_identity<void(std::shared_ptr<engine::stubs::WebViewNativeResult>)>{}, "Action_WebViewNativeResult");
}
}  // namespace

// The single list behind both Bind and Declare, which keeps the declared types and the exported
// ones in step. It must work for a registry that has no VM, so nothing added here may count on a
// Lua state being present. The group set with SetGroup stays in force for the calls that follow,
// which makes the position of a module in this method matter.
void LuaBinder::Register(Registry& r) {
  // Root module.
  r.Module("", [](Registry& m) {
    // The root module comes before the first SetGroup call, so its types are registered under
    // whatever group the registry starts with.
    framework::RegisterPoolCtrlLua(m);         // PoolCtrl
    fish::RegisterFishModelLua(m);             // FishModel, FishModel2D
    fish::RegisterFishLua(m);                  // FishAttr(2D), FishManager(2D)
    fish::RegisterFishOptiCallLua(m);          // FishOptiCall
    engine::lua::RegisterLoggerLua(m);         // the layer's logger class
    framework::RegisterViewLua(m);             // View, Base, Manager
    framework::RegisterBaseLua(m);
    framework::RegisterManagerLua(m);
    bridges::RegisterNativeLua(m);             // Native
    bridges::RegisterClinkSDKForGameLua(m);    // ClinkSDKForGame
    bridges::RegisterMediaPlayerControlLua(m); // MediaPlayerControl
    bridges::DeclareServicePlaceholders(m);    // SpeexInterface, CrashReportService, IPushService through Cs
    bridges::RegisterOpenCameraOrAlbumLua(m);  // OpenCameraOrAlbum
    bridges::DeclareWeiXinTypes(m);            // WeiXinUtl, QPWX, GameTip through Cs
    net::RegisterNetLua(m);                    // ZelWebsocket, DataStream, DataHolder, SocketHelper, DnsService
    net::web::RegisterDownloadFileLua(m);      // DownloadFile
    framework::RegisterSkinLua(m);             // SkinBehaviour, SkinManager
    framework::RegisterEncryptionLua(m);       // Encryption; AES through Cs
    framework::RegisterZipHelperLua(m);        // ZipHelper
    framework::RegisterLuaEventTriggerLua(m);  // LuaEventTrigger
    presentation::RegisterUIEventLua(m);       // UIEvent
    presentation::RegisterLuaTweenLua(m);      // LuaTween
    presentation::RegisterPointerEventListenerLua(m);
    presentation::RegisterUIDepthLua(m);
    presentation::RegisterGradientColorLua(m);  // GradientColor and its modes
    presentation::RegisterGradientAndOutlineControlLua(m);
    presentation::RegisterScrollViewListenerLua(m);
    presentation::RegisterAnimatorManagerLua(m);  // AnimatorManager
    presentation::RegisterDistortionModelLua(m);  // DistortionModel, MoveType
    presentation::RegisterChangeMaterialsLua(m);  // ChangeMaterials
    presentation::RegisterBallMoveLua(m);         // BallMove
    presentation::RegisterZRouletteLua(m);        // ZRoulette
    engine::stubs::RegisterCrashReportLua(m);     // CrashReportAgent, CrashLogSeverity (stand-ins)
    engine::stubs::RegisterWebViewLua(m);         // WebViewPanel (stand-in)
  });
  // Engine module.
  r.SetGroup(engine::meta::Group::engine);
  // Types are registered through m, the registry handed to the callback, and not through r. A
  // nested Module call on m, such as "Video" below, therefore belongs to the path of the engine
  // module.
  r.Module(kEngineModule, [](Registry& m) {
    core::RegisterObjectLua(m);
    core::RegisterPreferencesLua(m);
    core::RegisterComponentLua(m);
    core::RegisterTransformLua(m);
    engine::RegisterLightLua(m);
    core::RegisterBehaviourLua(m);
    core::RegisterBehaviourBaseLua(m);
    core::RegisterSceneObjectLua(m);
    engine::anim_lua::RegisterTrackedReferenceLua(m);
    // The module a type lands in depends on the registry passed, not on the C++ namespace of the
    // function: the framework and net calls in this block add to the engine module as well.
    framework::RegisterApplicationLua(m);
    engine::physics::RegisterPhysicsLua(m);
    engine::physics::RegisterColliderLua(m);
    core::RegisterTimeLua(m);
    core::RegisterHash128Lua(m);
    engine::RegisterShaderLua(m);
    engine::RegisterRendererLua(m);
    core::RegisterScreenLua(m);
    engine::RegisterCameraClearFlagsLua(m);
    engine::RegisterParticleSystemLua(m);
    engine::RegisterLightTypeLua(m);
    core::RegisterSleepTimeoutLua(m);
    core::RegisterInputLua(m);
    core::RegisterLocationServiceLua(m);
    core::RegisterLocationInfoLua(m);
    framework::RegisterNetworkReachabilityLua(m);
    engine::RegisterSkinnedMeshRendererLua(m);
    engine::anim_lua::RegisterAnimationBlendModeLua(m);
    engine::anim_lua::RegisterQueueModeLua(m);
    engine::anim_lua::RegisterPlayModeLua(m);
    framework::RegisterQualitySettingsLua(m);
    engine::RegisterRenderSettingsLua(m);
    engine::res::RegisterBuiltinResourcesLua(m);
    core::RegisterSpaceLua(m);
    core::RegisterKeyCodeLua(m);
    core::RegisterWrapModeLua(m);
    core::RegisterVector2Lua(m);
    core::RegisterVector3Lua(m);
    core::RegisterVector4Lua(m);
    core::RegisterQuaternionLua(m);
    core::RegisterColorLua(m);
    engine::res::RegisterResLua(m);                 // assets, bundles
    engine::pool::RegisterSpawnPoolLua(m);          // the pooling library's pool component
    core::RegisterAsyncOperationLua(m);
    engine::RegisterAudioSourceLua(m);
    engine::web::RegisterUrlFetchLua(m);            // the handle of Util's form posts
    net::web::RegisterWebFormLua(m);                // WebForm, the fields and files of a post
    engine::anim_lua::RegisterAnimatorLua(m);      // Animator
    engine::ui_lua::RegisterUiEngineLua(m);         // camera, rect transform, canvas, canvas group
    engine::ui_lua::RegisterRectTransformUtilityLua(m);
    engine::anim_lua::RegisterAnimatorCullingModeLua(m);
    engine::ui_lua::RegisterRectOffsetLua(m);
    engine::ui_lua::RegisterTextAnchorLua(m);
    engine::ui_lua::RegisterHorizontalWrapModeLua(m);
    engine::ui_lua::RegisterVerticalWrapModeLua(m);
    framework::RegisterDeviceInfoLua(m);
    engine::ui_lua::RegisterTextMeshLua(m);
    // Events first: the event-system and interface event classes derive from them.
    m.Module("Events", [](Registry& e) { engine::ui_lua::RegisterEngineEventsLua(e); });
    m.Module("EventSystems", [](Registry& e) { engine::ui_lua::RegisterEventSystemLua(e); });
    m.Module("UI", [](Registry& u) { engine::ui_lua::RegisterUiLua(u); });
    // Skelvarn below registers a WebRequest of its own through RegisterWebLua; the module path is
    // what tells the two apart in scripts.
    m.Module("Networking", [](Registry& n) { engine::web::RegisterWebRequestLua(n); });
    // DelegateFactory::Init repeats this path as kEngineModule + ".Video" for the callback types,
    // so the two names have to change together.
    m.Module("Video", [](Registry& v) { engine::RegisterVideoPlayerLua(v); });
    // Init registers the matching callback types with RegisterEngineCallbackTypes under the same
    // kEngineModule.
    engine::ui_lua::RegisterEngineCallbacksLua(m);  // the callback-only nested modules
  });
  // Ends the engine group set before the previous module; the modules from here down are
  // registered as app types.
  r.SetGroup(engine::meta::Group::app);
  // The SDK facade.
  r.Module("VelmarSDK", [](Registry& m) { bridges::RegisterVelmarSDKLua(m); });
  // Skelvarn.
  r.Module("Skelvarn", [](Registry& m) {
    net::web::RegisterWebSocketDelegateLua(m);  // WebSocketDelegate
    net::web::RegisterWWWRequestLua(m);         // WWWRequest
    framework::RegisterAppInfoCfgLua(m);
    framework::RegisterFrameworkCfgLua(m);
    framework::RegisterMainModelIdLua(m);
    // This call and the next four all fill one script class, Util, from different parts of the
    // program. Check a new member name against all five before adding it.
    framework::RegisterUtilFilesLua(m);        // Util
    framework::RegisterUtilServicesLua(m);     //   conversions, device facts, ciphers
    framework::RegisterUtilSceneLua(m);        //   scene and memory helpers
    framework::RegisterUtilLuaCallsLua(m);     //   its script calls
    bridges::RegisterUtilBridgeLua(m);         //   its quit, clipboard, permission forwarders
    framework::RegisterAppConstLua(m);
    framework::RegisterLuaHelperLua(m);
    framework::RegisterStartupLua(m);          // GameManager, LuaManager
    framework::RegisterPanelManagerLua(m);
    framework::RegisterSoundManagerLua(m);
    framework::RegisterResourceManagerLua(m);
    framework::RegisterSceneManagerLua(m);
    framework::RegisterCryptoPrefsLua(m);
    framework::RegisterByteBufferLua(m);
    framework::RegisterThreadManagerLua(m);    // ThreadManager; ThreadEvent through Cs
    framework::RegisterLuaBehaviourLua(m);     // LuaBehaviour
    framework::DeclarePropertiesTypes(m);      // Properties, LineReader through Cs
    net::web::RegisterWebLua(m);               // WebRequest, WebHttp, WebPartial
  });
  // The class library module: general callback constructors.
  r.Module(kCoreModule, [](Registry& m) {
    // Each level of the dotted path takes one Module call, so the lists inside end up under
    // Collections.Generic within the core module.
    m.Module("Collections", [](Registry& c) {
      core::RegisterHashtableLua(c);
      c.Module("Generic", [](Registry& g) {
        core::RegisterStringListLua(g);
        fish::RegisterFishListsLua(g);  // List_FishAttr, List_FishAttr2D
      });
    });
    // The first pass has sig of type type_identity<void()> and name "Action", and so makes
    // DelegateCtor<void()>(m, "Action"). Capturing m by reference is fine because the loop ends
    // before this callback returns.
    ForEachCoreDelegate([&](auto sig, const char* name) {
      engine::lua::DelegateCtor<typename decltype(sig)::type>(m, name);
    });
  });
  // The names Tween, WebSocket, Skeleton2D, CrashReport and WebViewPlugin appear again as literals
  // in DelegateFactory::Init, where they prefix the callback types of these modules. Change both
  // places together.
  r.Module("Tween", [](Registry& m) { engine::tween::RegisterTweenLua(m); });
  r.Module("Tamsyr", [](Registry& m) { presentation::RegisterTamsyrLua(m); });
  r.Module("WebSocket", [](Registry& m) { net::web::RegisterWebSocketLua(m); });
  r.Module("Skeleton2D", [](Registry& m) { engine::skeleton::RegisterSkeletonLua(m); });
  r.Module("CrashReport", [](Registry& m) { engine::stubs::RegisterCrashReportModuleLua(m); });
  r.Module("SocketHelper", [](Registry& m) { net::RegisterSocketHelperModuleLua(m); });
  r.Module("WebViewPlugin", [](Registry& m) { engine::stubs::RegisterWebViewModuleLua(m); });
  // Separate from the RegisterOpenCameraOrAlbumLua call in the root module: that one adds to the
  // root, while this one fills a module named OpenCameraOrAlbum.
  r.Module("OpenCameraOrAlbum", [](Registry& m) { bridges::RegisterOpenCameraOrAlbumModuleLua(m); });
  // Lazy preloads: opened on first require or push.
  const std::string engine_module = kEngineModule;
  // The preloads run outside any Module callback, so the registry they get is the top-level one
  // and each needs the module name as an argument to place its type.
  engine::PreloadMeshRendererLua(r, engine_module);
  engine::physics::PreloadBoxColliderLua(r, engine_module);
  engine::physics::PreloadMeshColliderLua(r, engine_module);
  engine::physics::PreloadSphereColliderLua(r, engine_module);
  engine::physics::PreloadCharacterControllerLua(r, engine_module);
  engine::physics::PreloadCapsuleColliderLua(r, engine_module);
  engine::anim_lua::PreloadAnimationLua(r, engine_module);
  engine::anim_lua::PreloadAnimationClipLua(r, engine_module);
  engine::anim_lua::PreloadAnimationStateLua(r, engine_module);
  engine::anim_lua::PreloadBlendWeightsLua(r, engine_module);
  engine::PreloadRenderTextureLua(r, engine_module);
  engine::physics::PreloadRigidbodyLua(r, engine_module);
}

// Exports the whole list into the given VM and logs the time it took. RegisterAll calls it first,
// since the later steps build on the classes made here.
void LuaBinder::Bind(engine::lua::LuaVm& vm) {
  // A steady clock never jumps when the system time is adjusted, so the difference cannot come out
  // negative.
  const auto t0 = std::chrono::steady_clock::now();
  {
    // The inner block destroys the registry before the clock is read again, so whatever its
    // destructor does is finished and counted in the logged time.
    Registry r(&vm);
    Register(r);
  }
  // duration<float> without a ratio counts in seconds: a run of 250 ms is logged as 0.25.
  const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - t0).count();
  std::ostringstream text;
  text << "Register lua type cost time: " << seconds;
  engine::Log::Info(text.str());
}

// Walks the same list with a null VM, so the types are declared without a Lua state. Install
// relies on this to make them known before a VM is bound.
void LuaBinder::Declare() {
  Registry r(nullptr);
  Register(r);
}

// Rebuilds the delegate table from the shared signature list and then from each module's own
// types. The alias Table is needed because inside this method the plain name DelegateFactory means
// this class, not the one in engine::lua.
void DelegateFactory::Init() {
  using Table = engine::lua::DelegateFactory;
  // RegisterAll runs this for every VM it is called with, while the table takes no VM argument.
  // Emptying it first makes each run start from the same state; it also means a type registered
  // elsewhere beforehand is dropped, so new ones belong in this method.
  Table::Clear();
  ForEachCoreDelegate([](auto sig, const char* name) {
    // The key is module path, dot, name, for example kCoreModule + ".Action". It matches the place
    // where Register puts the constructor of the same signature.
    Table::Register<typename decltype(sig)::type>(std::string(kCoreModule) + "." + name);
  });
  // Takes no prefix, unlike most of the calls below, so the module names of the SDK callbacks are
  // chosen inside the bridge code.
  bridges::RegisterSdkDelegateTypes();
  engine::tween::RegisterTweenDelegateTypes("Tween");
  net::web::RegisterWebSocketDelegateTypes("WebSocket");
  engine::ui_lua::RegisterUiDelegateTypes(kEngineModule);
  engine::RegisterVideoDelegateTypes(std::string(kEngineModule) + ".Video");
  engine::skeleton::RegisterSkeletonDelegateTypes("Skeleton2D");
  // The one module callback type registered directly here instead of through a helper; its prefix
  // must match the CrashReport module in Register.
  Table::Register<void(std::string, std::string, engine::stubs::CrashLogSeverity)>("CrashReport.LogCallback");
  engine::stubs::RegisterWebViewDelegateTypes("WebViewPlugin");
  engine::ui_lua::RegisterEngineCallbackTypes(kEngineModule);
}

// Does the full export for one VM, in an order that matters: Bind creates the classes, the second
// registry adds members to them, and the delegate table is filled last.
void RegisterAll(engine::lua::LuaVm& vm) {
  LuaBinder::Bind(vm);
  {
    // The reflection table and the hand-written members of the engine classes.
    Registry r(&vm);
    // The log function is handed in as a callback, so reflection messages go to the framework's
    // log. The lambda captures nothing and may therefore be kept after this registry is gone.
    engine::lua::RegisterReflection(r, [](const std::string& text) { framework::Util::Log(text); });
    engine::core_lua::RegisterManualLua(r);
    engine::ui_lua::RegisterUiManualLua(r);
    presentation::RegisterPointerMembersLua(r);
  }
  DelegateFactory::Init();
}

// Prepares the export without touching a Lua state: it declares types and stores the hook. Binding
// itself waits until the hook is called with a VM.
void Install() {
  LuaBinder::Declare();
  {
    // Scene component types of the first scene (the root object among them) and the classes
    // scripts reach only through Cs: declared for scene loading and Cs, not exported.
    Registry types(nullptr);
    // Types added to this registry are not part of Register, so Bind does not export them. A type
    // that scripts should require as a module member has to go into Register instead.
    framework::RegisterStartupSceneTypes(types);
    // NotiData is the argument type of the Action_Skelvarn_NotiData callback. The module name
    // places it on the same Skelvarn path that Register uses.
    types.Module("Skelvarn", [](Registry& m) { framework::RegisterNotiDataLua(m); });
    framework::DeclareSceneComponentTypes(types);  // Delay, ss
    presentation::RegisterPresentationSceneTypes(types);
    presentation::RegisterEffectSceneTypes(types);
    fish::RegisterFishSceneTypes(types);             // effect components, mesh-sharing masters
    fish::DeclareBombReticleType(types);           // HeBoomPanelCtrl
  }
  // Installed after the declarations, so they are complete by the time a VM is handed to
  // RegisterAll through the hook.
  engine::lua::SetExportHook(&RegisterAll);
}

}  // namespace exports
