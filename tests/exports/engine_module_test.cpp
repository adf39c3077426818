// The engine module's services, records, enumerations, callback constructors and lazy preloads,
// driven from Lua in a state the export list registered.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_types.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/io/preference_store.h"
#include "engine/lua/delegate.h"
#include "engine/lua/vm.h"
#include "engine/lua/vm_impl.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "exports/lua_binder.h"
#include "framework/util/util_device.h"
#include "tests/temp_dir.h"

extern "C" {
#include <lua.h>
}

namespace {

using engine::lua::LuaError;

// Gives each test its own runtime and a Lua state with the exports registered. Tests run Lua text
// through the state, then compare with native objects, or go the other way round.
class EngineModuleTest : public testing::Test {
 protected:
  EngineModuleTest() {
    exports::Install();
    engine::lua::GetExportHook()(vm);
  }
  // The conversion happens in Lua, so the result is a string for any value: nil becomes "nil" and
  // a boolean "true" or "false". The argument must be an expression; statements have to be wrapped
  // in a function that is called.
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return *res.at(0).get_if<std::string>();
  }
  // Whether a table sits at the dotted name (raw steps: nothing is opened by looking).
  bool HasTable(const std::string& dotted) {
    lua_State* L = vm.L();
    engine::lua::detail::PushDotted(L, dotted);
    const bool is = lua_istable(L, -1);
    // Pops the one pushed value, table or not, so the stack ends as it began.
    lua_pop(L, 1);
    return is;
  }

  // Declared before vm and so destroyed after it: the Lua state closes while the runtime still
  // exists.
  engine::TestRuntime rt;
  engine::lua::LuaVm vm;
};

TEST_F(EngineModuleTest, PreloadsOpenOnFirstRequireAndNotBefore) {
  const std::vector<std::string> names = {"MeshRenderer", "BoxCollider", "MeshCollider", "SphereCollider",
                                          "CharacterController", "CapsuleCollider", "Animation", "AnimationClip",
                                          "AnimationState", "BlendWeights", "RenderTexture", "Rigidbody"};
  for (const auto& n : names) {
    const std::string full = "Engine." + n;
    SCOPED_TRACE(full);
    // Has to come before the lookups below, because they open the class and the check could no
    // longer tell whether it was closed.
    EXPECT_FALSE(HasTable(full));
    EXPECT_EQ(Eval("package.loaded['" + full + "']"), "nil");
    // Arguments are evaluated left to right, so require opens the class before the dotted name is
    // read. rawequal compares identity and bypasses any metamethod.
    EXPECT_EQ(Eval("rawequal(require('" + full + "'), " + full + ")"), "true");
    EXPECT_TRUE(HasTable(full));
    EXPECT_EQ(Eval("rawequal(require('" + full + "'), " + full + ")"), "true");
  }
}

TEST_F(EngineModuleTest, PushingAnObjectOfAPreloadedClassOpensIt) {
  auto* o = engine::SceneObject::Create("crate");
  auto* box = o->AddComponent<engine::physics::BoxCollider>();
  EXPECT_FALSE(HasTable("Engine.BoxCollider"));
  // The pointer is passed as the base Object, so the class to open has to be found from the object
  // itself. No require has run at this point.
  vm.SetGlobal("box", engine::lua::Value(static_cast<engine::Object*>(box)));
  EXPECT_TRUE(HasTable("Engine.BoxCollider"));
  vm.DoString("box.size = Engine.Vector3.New(2, 3, 4); box.isTrigger = true");
  EXPECT_EQ(box->size.y, 3.0f);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_EQ(Eval("rawequal(require('Engine.BoxCollider'), Engine.BoxCollider)"), "true");
}

TEST_F(EngineModuleTest, EnumerationsAndConstantsHaveTheirValues) {
  // BlendWeights is one of the preloaded names, so its table has to be opened before the loop
  // indexes it.
  vm.DoString("require('Engine.BlendWeights')");
  struct Case {
    const char* type;
    const char* name;
    int value;
  };
  const Case cases[] = {
      {"LightType", "Spot", 0},
      {"LightType", "Directional", 1},
      {"LightType", "Point", 2},
      {"LightType", "Area", 3},
      {"CameraClearFlags", "Skybox", 1},
      {"CameraClearFlags", "SolidColor", 2},
      {"CameraClearFlags", "Depth", 3},
      {"CameraClearFlags", "Nothing", 4},
      {"NetworkReachability", "NotReachable", 0},
      {"NetworkReachability", "ReachableViaCarrierDataNetwork", 1},
      {"NetworkReachability", "ReachableViaLocalAreaNetwork", 2},
      {"AnimationBlendMode", "Blend", 0},
      {"AnimationBlendMode", "Additive", 1},
      {"QueueMode", "CompleteOthers", 0},
      {"QueueMode", "PlayNow", 2},
      {"PlayMode", "StopSameLayer", 0},
      {"PlayMode", "StopAll", 4},
      {"AnimatorCullingMode", "AlwaysAnimate", 0},
      {"AnimatorCullingMode", "CullUpdateTransforms", 1},
      {"AnimatorCullingMode", "CullCompletely", 2},
      {"TextAnchor", "UpperLeft", 0},
      {"TextAnchor", "MiddleCenter", 4},
      {"TextAnchor", "LowerRight", 8},
      {"HorizontalWrapMode", "Wrap", 0},
      {"HorizontalWrapMode", "Overflow", 1},
      {"VerticalWrapMode", "Truncate", 0},
      {"VerticalWrapMode", "Overflow", 1},
      {"BlendWeights", "OneBone", 1},
      {"BlendWeights", "TwoBones", 2},
      {"BlendWeights", "FourBones", 4},
  };
  for (const auto& c : cases) {
    const std::string e = std::string("Engine.") + c.type;
    // IntToEnum must give back the very object stored under the name, not an equal copy. Values
    // can have gaps, as with PlayMode's 0 and 4, so they are not positions in a list.
    EXPECT_EQ(Eval("rawequal(" + e + ".IntToEnum(" + std::to_string(c.value) + "), " + e + "." + c.name + ")"), "true")
        << e << "." << c.name;
    EXPECT_EQ(Eval(e + "." + c.name), c.name);
  }
  EXPECT_EQ(Eval("Engine.SleepTimeout.NeverSleep .. ',' .. Engine.SleepTimeout.SystemSetting"), "-1,-2");
}

TEST_F(EngineModuleTest, StaticServicesReadAndWriteWhatTheRuntimeHolds) {
  rt.screen().SetResolution(1920, 1080);
  rt.Step(3);
  // Compared with the runtime's own counter rather than a literal, so frames stepped elsewhere
  // would not matter.
  EXPECT_EQ(Eval("Engine.Time.frameCount"), std::to_string(rt.time().frameCount()));
  EXPECT_EQ(Eval("Engine.Screen.width .. 'x' .. Engine.Screen.height"), "1920x1080");

  vm.DoString(
      "Engine.Screen.sleepTimeout = Engine.SleepTimeout.NeverSleep\n"
      "Engine.Application.targetFrameRate = 45\n"
      "Engine.Time.timeScale = 0.5\n"
      "Engine.QualitySettings.SetQualityLevel(99)");
  // The settings written from Lua are read back on the native side, which shows that the module
  // keeps no separate copy.
  EXPECT_EQ(rt.screen().sleepTimeout(), -1);
  EXPECT_EQ(rt.targetFrameRate(), 45);
  EXPECT_EQ(rt.time().timeScale(), 0.5f);
  const auto& quality = framework::QualityLevels::Current();
  EXPECT_EQ(quality.current, static_cast<int>(quality.names.size()) - 1);  // clamped to the list
  EXPECT_EQ(Eval("Engine.QualitySettings.GetQualityLevel()"), std::to_string(quality.current));
  EXPECT_EQ(Eval("Engine.DeviceInfo.deviceModel"), framework::DeviceFacts::Current().deviceModel);

  rt.input().PressKey(engine::KeyCode::A);
  rt.Step();
  // The and expression yields its last operand when the first is true, so one result covers both
  // properties.
  EXPECT_EQ(Eval("Engine.Input.GetKeyDown(Engine.KeyCode.A) and Engine.Input.anyKey"), "true");
  // The key is never released, yet GetKeyDown must turn false: it reports the frame of the press,
  // not the held state.
  rt.Step();
  EXPECT_EQ(Eval("Engine.Input.GetKeyDown(Engine.KeyCode.A)"), "false");

  // Quit only raises a request that the host reads; the test keeps running after it.
  vm.DoString("Engine.Application.Quit()");
  EXPECT_TRUE(rt.quitRequested());
}

TEST_F(EngineModuleTest, PreferencesGoToTheProcessStore) {
  fhtest::TempDir dir("fh_engine_prefs");
  // This store is shared by the whole process, so the test points it at a temporary file and
  // empties it at the end to keep its keys from later tests.
  auto& prefs = engine::PreferenceStore::Global();
  prefs.Open(dir.path() / "prefs.json");
  vm.DoString(
      "local P = Engine.Preferences\n"
      "P.SetInt('coins', 12); P.SetString('name', '渔夫'); P.SetFloat('vol', 0.25)\n"
      "P.Save()");
  EXPECT_EQ(prefs.GetInt("coins"), 12);
  EXPECT_EQ(Eval("Engine.Preferences.GetString('name') .. Engine.Preferences.GetFloat('vol')"), "渔夫0.25");
  EXPECT_EQ(Eval("Engine.Preferences.GetInt('missing', 7)"), "7");
  vm.DoString("Engine.Preferences.DeleteKey('coins')");
  EXPECT_EQ(Eval("Engine.Preferences.HasKey('coins')"), "false");
  // A second store reads the file afresh, so finding the name proves that Save wrote it and that
  // it was not just held in memory.
  engine::PreferenceStore reread(dir.path() / "prefs.json");
  EXPECT_EQ(reread.GetString("name"), "渔夫");
  prefs.DeleteAll();
}

TEST_F(EngineModuleTest, RecordsAndStandInsKeepWhatScriptsSet) {
  // Malformed hashes give an invalid value instead of an error, and upper-case digits are printed
  // in lower case. RectOffset takes left, right, top, bottom: 1 + 2 = 3 across and 3 + 4 = 7 down.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Engine.Hash128.Parse('00112233445566778899aabbccddeeff'):ToString()", "00112233445566778899aabbccddeeff"},
      {"Engine.Hash128.Parse('00112233445566778899AABBCCDDEEFF'):ToString()", "00112233445566778899aabbccddeeff"},
      {"Engine.Hash128.Parse('0011').isValid", "false"},
      {"Engine.Hash128.Parse('zz112233445566778899aabbccddeeff').isValid", "false"},
      {"Engine.Hash128.New().isValid", "false"},
      {"Engine.RectOffset.New(1, 2, 3, 4).horizontal .. ',' .. Engine.RectOffset.New(1, 2, 3, 4).vertical", "3,7"},
      {"Engine.Shader.Find('UI/Default').name", "UI/Default"},
      {"Engine.Input.location.isEnabledByUser", "false"},
      {"Engine.BuiltinResources.Load('versionInfo')", "nil"},  // no set open in a test
      {"(function() local l = Engine.Input.location; l:Start(); return l.status end)()", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.first), c.second) << c.first;

  auto* o = engine::SceneObject::Create("walker");
  vm.SetGlobal("o", engine::lua::Value(static_cast<engine::Object*>(o)));
  // Moves add up and apply without a frame step: x is 1 + 1 = 2 and z is 2 + 0 = 2.
  vm.DoString(
      "require('Engine.CharacterController')\n"
      "local cc = o:AddComponent('CharacterController')\n"
      "cc:Move(Engine.Vector3.New(1, 0, 2))\n"
      "cc:Move(Engine.Vector3.New(1, 0, 0))");
  EXPECT_EQ(o->transform()->position().x, 2.0f);
  EXPECT_EQ(o->transform()->position().z, 2.0f);
}

TEST_F(EngineModuleTest, LegacyAnimationPlaysAClipToItsEnd) {
  auto* o = engine::SceneObject::Create("diver");
  auto owned = std::make_unique<engine::AnimationClip>();  // the test owns its asset
  auto* clip = owned.get();
  clip->length = 0.5f;
  vm.SetGlobal("o", engine::lua::Value(static_cast<engine::Object*>(o)));
  vm.SetGlobal("clip", engine::lua::Value(static_cast<engine::Object*>(clip)));
  // anim is a global so that the later Eval calls, each a chunk of its own, can still see it. Play
  // returns false for a name that was not added.
  vm.DoString(
      "require('Engine.Animation')\n"
      "anim = o:AddComponent('Animation')\n"
      "anim:AddClip(clip, 'swim')\n"
      "assert(anim:Play('swim') and not anim:Play('none'))\n"
      "anim:SetSpeed('swim', 2)");
  EXPECT_EQ(Eval("anim:IsPlaying('swim') and anim.isPlaying"), "true");
  // The two numbers are joined as text: speed 2, then length 0.5. The length stays that of the
  // clip and is not shortened by the speed.
  EXPECT_EQ(Eval("anim:GetState('swim').speed .. anim:GetState('swim').length"), "20.5");
  EXPECT_EQ(Eval("anim:GetState('none')"), "nil");
  int frames = 0;
  // The condition doubles as a frame counter, since it runs once for each check.
  ASSERT_TRUE(rt.StepUntil([&] {
    ++frames;
    return Eval("anim.isPlaying") == "false";
  }));
  // The bound leaves one frame to spare for the step on which the end is noticed.
  EXPECT_LE(frames, 16);  // 0.5 s at twice the speed is 15 frames of 1/60 s
  engine::Object::DestroyImmediate(clip);
}

TEST_F(EngineModuleTest, CallbackConstructorsMakeDelegatesTheHostCalls) {
  const std::vector<std::string> ctors = {
      "Engine.Camera.CameraCallback",        "Engine.Application.LowMemoryCallback",
      "Engine.Application.AdvertisingIdentifierCallback", "Engine.Application.LogCallback",
      "Engine.AudioClip.PCMReaderCallback",  "Engine.AudioClip.PCMSetPositionCallback",
      "Engine.RectTransform.ReapplyDrivenProperties", "Engine.Canvas.WillRenderCanvases",
      "Engine.Font.FontTextureRebuildCallback"};
  // This shows only that each constructor accepts a function and returns something; two of them
  // are called for real below.
  for (const auto& c : ctors) EXPECT_EQ(Eval(c + "(function() end) ~= nil"), "true") << c;

  vm.DoString(
      "seen = ''\n"
      "log = Engine.Application.LogCallback(function(text, stack, kind) seen = seen .. text .. '/' .. kind end)\n"
      "cam = Engine.Camera.CameraCallback(function(c) seen = seen .. '|' .. c.name end)");
  lua_State* L = vm.L();
  // Each getglobal leaves its value on top, where Get reads it at -1. Both values are popped
  // together afterwards, so the delegates are called without their stack slots.
  lua_getglobal(L, "log");
  auto log = engine::lua::Traits<engine::lua::Delegate<void(std::string, std::string, int)>>::Get(L, -1);
  lua_getglobal(L, "cam");
  auto cam = engine::lua::Traits<engine::lua::Delegate<void(engine::Camera*)>>::Get(L, -1);
  lua_pop(L, 2);
  log("lost", "", 3);
  auto* eye = engine::SceneObject::Create("eye")->AddComponent<engine::Camera>();
  cam(eye);
  // The empty stack argument is ignored, so the log call adds "lost/3". The camera call adds
  // "|eye", the name of the object that carries the component.
  EXPECT_EQ(Eval("seen"), "lost/3|eye");
}

}  // namespace
