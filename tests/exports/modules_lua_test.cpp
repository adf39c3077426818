// The modules of the export list beyond the root, engine and own ones, driven from Lua in a
// state the export hook filled: the class library's collections and callback types.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/core/async_operation.h"
#include "engine/core/lua/collections.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/delegate.h"
#include "engine/lua/vm.h"
#include "engine/core/scene_object.h"
#include "engine/res/assets.h"
#include "engine/stubs/crash_report.h"
#include "engine/stubs/skeleton.h"
#include "engine/stubs/web_view.h"
#include "exports/lua_binder.h"
#include "tests/exports/lua_eval.h"
#include "framework/core/notification.h"
#include "engine/core/scene_object.h"
#include "engine/meta/type_info.h"
#include "fish/field/bomb_reticle.h"
#include "fish/field/fish_attr.h"

namespace {

namespace lua = engine::lua;
using lua::LuaError;
using lua::Value;
using testing::HasSubstr;

// Fixture for the module tests. Each test gets its own runtime and Lua state, and the constructor
// body fills that state once both exist, so globals left by one test's script are not seen by the
// next. Tests drive the modules with script text, then read results back as text through Eval, as
// error messages through Error, or as typed C++ callables through Make.
class ModulesTest : public testing::Test {
 protected:
  ModulesTest() {
    exports::Install();
    // Taken after Install() and applied to this test's own state; the scripts below count on
    // globals such as Core, Tween and CrashReportAgent being there afterwards.
    lua::GetExportHook()(vm);
  }
  std::string Eval(const std::string& expr) { return exports_test::Eval(vm, expr); }
  std::string Error(const std::string& code) { return exports_test::Error(vm, code); }
  // The delegate a Lua expression makes.
  template <class S>
  lua::Delegate<S> Make(const std::string& expr) {
    // The "return " prefix turns the expression into a chunk that yields a value, which is then
    // read as the first result.
    auto res = vm.DoString("return " + expr);
    // S has to match the signature of the typed constructor named in the expression, since the
    // caller alone picks it. Arguments and results are converted when the delegate is called, not
    // here.
    return lua::Traits<lua::Delegate<S>>::From(res.at(0));
  }
  // Declared before vm, so the runtime is built first and is still alive while the Lua state is
  // torn down.
  engine::TestRuntime rt;
  lua::LuaVm vm;
};

TEST_F(ModulesTest, HashtableKeysCompareByValue) {
  // Three writes leave two entries: set_Item with 1.0 lands on the entry added under 1 and
  // replaces 'one' with 'uno'.
  vm.DoString("h = Core.Collections.Hashtable.New(); h:Add(1, 'one'); h:Add('k', true); h:set_Item(1.0, 'uno')");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"h.Count", "2"},
      {"h:get_Item(1)", "uno"},        // 1 and 1.0 are one key
      {"h:get_Item('k')", "true"},
      {"h:get_Item('missing')", "nil"},
      {"h:ContainsKey('k')", "true"},
      {"h:ContainsValue('uno')", "true"},
      {"h.Keys[1] .. '|' .. h.Keys[2]", "1|k"},  // in the order added
  };
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  // Unlike set_Item, Add refuses a key that is already present.
  EXPECT_THAT(Error("h:Add('k', 1)"), HasSubstr("An item with the same key has already been added."));
  EXPECT_THAT(Error("h:Add(nil, 1)"), HasSubstr("Key cannot be null."));
  EXPECT_THAT(Error("h:Add({}, 1)"), HasSubstr("key must be a number, text, boolean or host object"));
  // Removing a key that isn't there raises no error. The count goes from 2 to 1, which also shows
  // that the three refused Add calls left nothing behind.
  vm.DoString("h:Remove('k'); h:Remove('never')");
  EXPECT_EQ(Eval("h.Count"), "1");
}

TEST_F(ModulesTest, ListOfTextsKeepsOrderAndChecksIndices) {
  // Insert(1, 'b') pushes 'c' from index 1 to 2. Removing a text that isn't in the list answers
  // false and changes nothing.
  vm.DoString(
      "l = Core.Collections.Generic.List_string.New(); l:Add('a'); l:Add('c'); l:Insert(1, 'b');"
      "removed = l:Remove('zz')");
  EXPECT_EQ(Eval("l.Count .. l:get_Item(0) .. l:get_Item(1) .. l:get_Item(2)"), "3abc");
  EXPECT_EQ(Eval("l:IndexOf('c') .. '|' .. l:IndexOf('x') .. '|' .. tostring(removed)"), "2|-1|false");
  // Indices start at 0, so with three entries 2 is the last valid one and 3 the first to be
  // refused.
  EXPECT_THAT(Error("l:get_Item(3)"), HasSubstr("index out of range"));
  EXPECT_THAT(Error("l:Insert(-1, 'x')"), HasSubstr("index out of range"));
  // The list counts from 0, but ToArray gives a plain Lua sequence counting from 1, which is what
  // table.concat needs.
  EXPECT_EQ(Eval("table.concat(l:ToArray(), ',')"), "a,b,c");
}

TEST_F(ModulesTest, ClassLibraryCallbacksMadeInLuaRunFromTheHost) {
  // 65535 is the largest value a uint16_t holds, so the top of the range must come through
  // unchanged.
  EXPECT_EQ(Make<uint16_t()>("Core.Func_ushort(function() return 65535 end)")(), 65535);
  EXPECT_EQ(Make<uint16_t(std::string)>("Core.Func_string_ushort(function(s) return #s end)")("abcd"), 4);
  // byte(2) counts from 1 and so reads the second byte. 200 lies above 127, so a signed reading of
  // the byte would show up here.
  EXPECT_EQ(Make<uint16_t(lua::LuaBytes)>("Core.Func_LuaBytes_ushort(function(b) return b:byte(2) end)")(
                lua::LuaBytes(std::vector<uint8_t>{1, 200})),
            200);
  auto list = std::make_shared<engine::core_lua::StringList>();
  list->items = {"x", "y", "z"};
  EXPECT_EQ((Make<uint16_t(std::shared_ptr<engine::core_lua::StringList>)>(
                "Core.Func_Collections_Generic_List_string_ushort(function(l) return l.Count end)")(list)),
            3);
  // Text entries only: the number value becomes its text, the table value is left out.
  auto map = Make<std::map<std::string, std::string>()>(
      "Core.Func_Collections_Generic_Dictionary_string_string(function() return {a = 'x', n = 2, t = {}} end)")();
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", "x"}, {"n", "2"}}));

  // The callbacks below return nothing, so each leaves its finding in this global table for the
  // final check.
  vm.DoString("seen = {}");
  Make<void(framework::NotiData)>("Core.Action_Skelvarn_NotiData(function(d) seen.note = d.evName end)")(
      framework::NotiData("ev", Value(3)));
  auto op = std::make_shared<engine::AsyncOperation>();
  Make<void(std::shared_ptr<engine::AsyncOperation>)>(
      "Core.Action_Engine_AsyncOperation(function(o) seen.op = tostring(o ~= nil) end)")(op);
  // A null host pointer must reach the script as nil, hence the text "nil" at the end of the
  // expected line.
  Make<void(engine::res::Font*)>("Core.Action_Engine_Font(function(f) seen.font = tostring(f) end)")(nullptr);
  EXPECT_EQ(Eval("seen.note .. '|' .. seen.op .. '|' .. seen.font"), "ev|true|nil");
}

// A result that doesn't fit the C++ return type raises an error instead of being cut down: 70000
// reduced to 16 bits would pass silently as 4464. Making the delegate succeeds, and only the call
// throws, because the result isn't known before then.
TEST_F(ModulesTest, NumericCallbackResultsAreChecked) {
  auto tooWide = Make<uint16_t()>("Core.Func_ushort(function() return 70000 end)");
  EXPECT_THROW(tooWide(), LuaError);
  auto text = Make<uint16_t(std::string)>("Core.Func_string_ushort(function() return 'many' end)");
  EXPECT_THROW(text("x"), LuaError);
}

TEST_F(ModulesTest, TweenRunsALuaGetterAndSetterPairOverFrames) {
  vm.DoString(R"(
    v, sets, events = 0, 0, {}
    t = Tween.Tweens.To(Tween.Core.Getter_float(function() return v end),
                        Tween.Core.Setter_float(function(x) v = x; sets = sets + 1 end), 10, 0.5)
    same = t:SetEase(Tween.Ease.Linear):SetDelay(0):OnStart(function() events[#events + 1] = 'start' end)
            :OnComplete(function() events[#events + 1] = 'complete' end)
  )");
  // Each setter in the chain hands back the very handle it was called on; rawequal compares
  // identity and bypasses any __eq.
  EXPECT_EQ(Eval("rawequal(same, t) and t:IsPlaying()"), "true");
  // The runtime steps 60 frames a second here, so 15 frames are 0.25 s of the 0.5 s tween.
  rt.Step(15);  // half way
  const double half = std::stod(Eval("v"));
  // Linear easing puts the value near 5 at this point; the bounds of 3 and 7 leave room for a
  // frame more or less.
  EXPECT_GT(half, 3.0);
  EXPECT_LT(half, 7.0);
  // A finished tween is killed by default, so IsActive() turning false marks its end. The limit of
  // 120 frames is far above the 30 it needs.
  ASSERT_TRUE(rt.StepUntil([&] { return Eval("t:IsActive()") == "false"; }, 120));
  EXPECT_EQ(Eval("v .. '|' .. table.concat(events, ',')"), "10|start,complete");
  EXPECT_EQ(Eval("t:IsPlaying()"), "false");  // killed handle: queries read false, calls do nothing
  // Both calls on the dead handle must pass without an error, and Play() must still return
  // something that Kill() can be called on.
  vm.DoString("t:Play():Kill()");
}

TEST_F(ModulesTest, TweenFormsFollowTheValueKind) {
  // Plain Lua functions take the first form whose end value fits; typed callbacks pick theirs.
  vm.DoString(R"(
    u, i, p = 10, 0, Engine.Vector3.New(0, 0, 0)
    C = Tween.Core
    tu = Tween.Tweens.To(C.Getter_uint(function() return u end), C.Setter_uint(function(x) u = x end), 2, 0.1)
    ti = Tween.Tweens.To(function() return i end, function(x) i = x end, 4, 0.1)
    tp = Tween.Tweens.To(C.Getter_Engine_Vector3(function() return p end),
                         C.Setter_Engine_Vector3(function(x) p = x end), Engine.Vector3.New(3, 0, 0), 0.1)
    tu:SetEase(Tween.Ease.Linear); tp:SetEase(1)
  )");
  EXPECT_EQ(Eval("tp.endValue.x"), "3");
  // Three frames are 0.05 s, half of the 0.1 s tween, so u should be near 6 on its way from 10 to
  // 2. The step is -8, which would wrap to a huge number if it were computed as unsigned.
  rt.Step(3);
  // A falling unsigned value passes through the numbers between, not through its maximum.
  EXPECT_EQ(Eval("u >= 2 and u <= 10"), "true");
  // The wait names tp and tu only; ti has the same 0.1 s length and its end value is checked
  // below.
  ASSERT_TRUE(rt.StepUntil([&] { return Eval("tp:IsActive() or tu:IsActive()") == "false"; }, 120));
  EXPECT_EQ(Eval("u .. '|' .. i .. '|' .. p.x"), "2|4|3");
}

TEST_F(ModulesTest, SequencesPlaceTweensAndCallbacks) {
  // The second Append(ta) runs under pcall, since a tween already placed in the sequence is
  // refused; ok and err keep the outcome for the checks, and the sequence must still play normally
  // afterwards.
  vm.DoString(R"(
    log = {}
    a, b = 0, 0
    s = Tween.Tweens.Sequence()
    ta = Tween.Tweens.To(function() return a end, function(x) a = x end, 1, 0.1)
    tb = Tween.Tweens.To(function() return b end, function(x) b = x end, 1, 0.1)
    s:Append(ta):AppendCallback(Tween.TweenCallback(function() log[#log + 1] = 'a=' .. a .. ',b=' .. b end))
     :Append(tb):OnComplete(function() log[#log + 1] = 'done' end)
    ok, err = pcall(function() s:Append(ta) end)
  )");
  EXPECT_EQ(Eval("ok"), "false");
  EXPECT_THAT(Eval("err"), HasSubstr("Append: the tween cannot be placed in this sequence"));
  // The two entries are the appended callback and OnComplete, so this waits for the whole
  // sequence.
  ASSERT_TRUE(rt.StepUntil([&] { return Eval("#log") == "2"; }, 240));
  // "a=1,b=0" places the callback exactly: ta has reached its end and tb has not begun to move.
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "a=1,b=0 done");
  // The scripts' tween helper hands out the library's handles of what it wraps.
  vm.DoString("h = LuaTween.Sequence(); h.sequence:AppendInterval(0.1)");
  // The helper wraps a sequence here, so its tweener is nil, and the appended interval of 0.1
  // gives the sequence a duration above zero.
  EXPECT_EQ(Eval("h.tweener == nil and h.sequence:IsActive() and h.sequence:Duration() > 0"), "true");
}

TEST_F(ModulesTest, TweenEnumerationsHaveTheirValues) {
  struct Case {
    const char* name;
    int value;
  } cases[] = {
      {"LoopType.Restart", 0},   {"LoopType.Yoyo", 1},        {"LoopType.Incremental", 2}, {"Ease.Unset", 0},
      {"Ease.Linear", 1},        {"Ease.InSine", 2},          {"Ease.InOutQuad", 7},       {"Ease.OutCubic", 9},
      {"Ease.InElastic", 23},    {"Ease.InOutBack", 28},      {"Ease.OutBounce", 30},      {"Ease.Flash", 32},
      {"Ease.InOutFlash", 35},   {"PathMode.Ignore", 0},      {"PathMode.Full3D", 1},      {"PathMode.Sidescroller2D", 3},
      {"PathType.Linear", 0},    {"PathType.CatmullRom", 1},  {"RotateMode.Full", 0},      {"RotateMode.Shortest", 1},
  };
  for (auto& c : cases) {
    const std::string e = std::string("Tween.") + c.name;
    // Cuts at the last dot to get the enumeration's own table: "Tween.LoopType.Yoyo" gives
    // "Tween.LoopType", and the check then reads Tween.LoopType.IntToEnum(1) ==
    // Tween.LoopType.Yoyo.
    const std::string type = e.substr(0, e.rfind('.'));
    EXPECT_EQ(Eval(type + ".IntToEnum(" + std::to_string(c.value) + ") == " + e), "true") << c.name;
  }
  // The library keeps 36 and 37 to itself.
  EXPECT_THAT(Error("Tween.Tweens.To(function() return 0 end, function() end, 1, 1):SetEase(36)"),
              HasSubstr("unknown ease 36"));
}

TEST_F(ModulesTest, TweenDefaultsAreReadAndSet) {
  // Set before the tween below is created, which then takes its auto-kill setting from here.
  vm.DoString("Tween.Tweens.defaultEaseType = Tween.Ease.InQuad; Tween.Tweens.defaultAutoKill = false");
  EXPECT_EQ(Eval("Tween.Tweens.defaultEaseType == Tween.Ease.InQuad and not Tween.Tweens.defaultAutoKill"), "true");
  vm.DoString("x = 0; t = Tween.Tweens.To(function() return x end, function(v) x = v end, 1, 0.05)");
  // Waits on IsComplete(), because with auto-kill off the tween stays active and a wait for
  // IsActive() to turn false would run out.
  ASSERT_TRUE(rt.StepUntil([&] { return Eval("t:IsComplete()") == "true"; }, 60));
  EXPECT_EQ(Eval("t:IsActive()"), "true");  // not killed on completion
  vm.DoString("Tween.Tweens.KillAll()");
  // "false" needs both halves to be false: the tween is no longer active and no tween is still
  // playing.
  EXPECT_EQ(Eval("t:IsActive() or Tween.Tweens.TotalPlayingTweens() ~= 0"), "false");
}

TEST_F(ModulesTest, SkeletonStandInPlaysTracksFromItsDataAsset) {
  engine::res::SkeletonDataAsset asset;
  asset.set_name("fish_boss");
  // A clip may be written as an object with a duration or as a bare number of seconds; both forms
  // count, so two animations are expected below.
  asset.data = nlohmann::json::parse(R"({"animations": {"idle": {"duration": 0.25}, "hit": 0.1}})");
  auto* o = engine::SceneObject::Create("Boss");
  auto* anim = o->AddComponent<engine::skeleton::SkeletonAnimation>();
  vm.SetGlobal("asset", Value(&asset));
  vm.SetGlobal("sa", Value(anim));
  // The asset, loop flag and animation name are set before Initialize, and the state is read after
  // it. The event handlers are attached later still, yet "start idle" reaches the log, so that
  // event must not be raised during Initialize.
  vm.DoString(R"(
    log, frames = {}, 0
    sa.skeletonDataAsset = asset; sa.loop = true; sa.AnimationName = 'idle'
    sa.UpdateComplete = Skeleton2D.Engine.UpdateBonesDelegate(function(c) frames = frames + 1 end)
    sa:Initialize(false)
    local D = Skeleton2D.AnimationState.TrackEntryDelegate
    state = sa.AnimationState
    local function note(what) return D(function(e) log[#log + 1] = what .. ' ' .. e.Animation.Name end) end
    state.Start, state.Complete, state.End = note('start'), note('complete'), note('end')
  )");
  EXPECT_EQ(Eval("state.Data.SkeletonData.Name .. ' ' .. #state.Data.SkeletonData.Animations"), "fish_boss 2");
  // The next completion of idle would come at 0.5 s, so the log holds just one at this point.
  rt.Step(20);  // 0.33 s: the looping idle has completed once
  vm.DoString("hit = state:AddAnimation(0, 'hit', false, 0)");
  ASSERT_TRUE(rt.StepUntil([&] { return Eval("hit.IsComplete") == "true"; }, 120));
  // The order matters: the outgoing animation ends before the queued one starts, and idle logs no
  // second completion before giving way.
  EXPECT_EQ(Eval("table.concat(log, ',')"), "start idle,complete idle,end idle,start hit,complete hit");
  // UpdateComplete ran on more than the first 20 frames, and a finished animation that doesn't
  // loop stays the current one on its track.
  EXPECT_EQ(Eval("frames > 20 and state:GetCurrent(0) == hit"), "true");
  EXPECT_THAT(Error("state:SetAnimation(0, 'swim', true)"), HasSubstr("Animation not found: swim"));
  // Clearing raises End for the animation still on the track and leaves track 0 empty.
  vm.DoString("state:ClearTracks()");
  EXPECT_EQ(Eval("log[#log] .. ' ' .. tostring(state:GetCurrent(0))"), "end hit nil");
}

TEST_F(ModulesTest, CrashReportStandInRecordsAndMasks) {
  using engine::stubs::CrashReportAgent;
  // The agent's records are static and shared by the whole process, so they are cleared before the
  // test and again at its end.
  CrashReportAgent::Reset();
  vm.DoString(R"(
    got = {}
    CrashReportAgent.RegisterLogCallback(CrashReport.LogCallback(function(m, st, sev) got[#got + 1] = m .. '/' .. sev end))
    CrashReportAgent.Init('app-7', false)
    CrashReportAgent.PutUserData('token', 'abc123')
    CrashReportAgent.Log(CrashLogSeverity.Warning, 'net', 'retry password=hunter2')
  )");
  // The callback gets the message already masked, and the severity joins the text as its number, 2
  // for Warning.
  EXPECT_EQ(Eval("CrashReportAgent.initialized and got[1]"), "retry password=***/2");
  EXPECT_EQ(CrashReportAgent::userData().at("token"), "abc123");  // kept, but never written out
  // Calls are recorded in order with their arguments as text. The user data value is masked whole,
  // while in the log message only the part after "password=" is.
  const std::vector<CrashReportAgent::Call> want = {{"RegisterLogCallback", {}},
                                                    {"Init", {"app-7", "false"}},
                                                    {"PutUserData", {"token", "***"}},
                                                    {"Log", {"2", "net", "retry password=***"}}};
  EXPECT_EQ(CrashReportAgent::calls(), want);
  for (auto& rec : rt.log().records()) EXPECT_EQ(rec.message.find("hunter2"), std::string::npos) << rec.message;
  // Without this the loop above would pass on an empty log.
  EXPECT_FALSE(rt.log().records().empty());
  CrashReportAgent::Reset();
}

TEST_F(ModulesTest, WebViewStandInReportsPagesAndRefusesOtherSchemes) {
  auto* o = engine::SceneObject::Create("Web");
  auto* panel = o->AddComponent<engine::stubs::WebViewPanel>();
  vm.SetGlobal("w", Value(panel));
  // OnShouldClose reads the global allow each time it is asked. It is not set yet during this
  // script; the Close() checks further down set it first.
  vm.DoString(R"(
    log = {}
    local P = WebViewPlugin
    local function text(what) return function(p, s) log[#log + 1] = what .. ' ' .. s end end
    w.OnPageStarted = P.OnPageStarted(text('started'))
    w.OnPageFinished = P.OnPageFinished(text('finished'))
    w.OnPageError = P.OnPageError(function(p, code, m) log[#log + 1] = 'error ' .. code .. ' ' .. m end)
    w.OnShouldClose = P.OnShouldClose(function(p) return allow end)
    w.ChangeTop = P.ChangeTop(function(p, top) log[#log + 1] = 'top ' .. top end)
    w:LoadURL('https://example.test/a')
    w:LoadURL('file:///etc/passwd')
    w:SetMargins(0, 40, 0, 0)
    w:EvaluateJS('1+1', Core.Action_WebViewNativeResult(function(r) log[#log + 1] = 'js ' .. tostring(r.succeed) end))
  )");
  // Five entries are due: started, finished, the refused address, the new top margin and the
  // script result. Stepping allows for those that arrive in a later frame.
  ASSERT_TRUE(rt.StepUntil([&] { return Eval("#log") == "5"; }, 20));
  EXPECT_EQ(Eval("table.concat(log, '|')"),
            "started https://example.test/a|finished https://example.test/a|"
            "error -10 unsupported address: file:///etc/passwd|top 40|js false");
  // The refused address did not replace the loaded page, and it added nothing to go back to.
  EXPECT_EQ(Eval("w.Url .. ' ' .. tostring(w:CanGoBack())"), "https://example.test/a false");
  vm.DoString("allow = false");
  // Close() asks OnShouldClose first; a false answer keeps the page, while a true one closes it
  // and empties Url.
  EXPECT_EQ(Eval("w:Close()"), "false");
  vm.DoString("allow = true");
  EXPECT_EQ(Eval("w:Close() and w.Url == ''"), "true");
  EXPECT_EQ(panel->calls().front(), "LoadURL https://example.test/a");
  EXPECT_EQ(panel->calls().back(), "Close");
}

TEST_F(ModulesTest, FishListsIndexAndTakeFunctionsOrClassLibraryCallbacks) {
  for (int id = 1; id <= 3; ++id) {
    auto* f = engine::SceneObject::Create("f" + std::to_string(id))->AddComponent<fish::FishAttr>();
    f->fishId = id;
    // The pointer goes in as its base type, yet the scripts read fishId from it, so the value has
    // to be exposed by the object's real class.
    vm.SetGlobal("f" + std::to_string(id), Value(static_cast<engine::Object*>(f)));
  }
  vm.DoString("G = Core.Collections.Generic; l = G.List_FishAttr.New(); l:Add(f1); l:Add(f2); l:Add(f3)");
  // The cases share the list l and run in this order. FindIndex finds f3 at 2 only before Sort
  // turns the fish into 3, 2, 1. ForEach sums 3 + 2 + 1 = 6 before l[2] = f2 replaces fish 1;
  // after that the sum would be 7.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tostring(List_FishAttr) .. tostring(List_FishAttr2D)", "nilnil"},  // not at the root
      {"l:FindAll(Core.Predicate_FishAttr(function(f) return f.fishId > 1 end)).Count", "2"},
      {"l:FindAll(function(f) return f.fishId > 1 end).Count", "2"},
      {"l:FindIndex(Core.Predicate_FishAttr(function(f) return f == f3 end))", "2"},
      {"(function() l:Sort(Core.Comparison_FishAttr(function(a, b) return b.fishId - a.fishId end)) "
       "return l[0].fishId .. l[1].fishId .. l[2].fishId end)()",
       "321"},
      {"(function() local n = 0 l:ForEach(Core.Action_FishAttr(function(f) n = n + f.fishId end)) return n end)()",
       "6"},
      {"(function() l[2] = f2 return l[2] == f2 and l.Count end)()", "3"},
      {"G.List_FishAttr2D.New():Exists(Core.Predicate_FishAttr2D(function() return true end))", "false"},
  };
  for (auto& [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
  EXPECT_THAT(Error("l:Find(nil)"), HasSubstr("a function is expected"));
  // Lua itself treats 1 as true, but a predicate must return a real boolean.
  EXPECT_THAT(Error("l:Find(Core.Predicate_FishAttr(function() return 1 end))"), HasSubstr("boolean expected"));
  // With three entries index 3 is one past the end, and assigning there is refused instead of
  // growing the list.
  EXPECT_THAT(Error("l[3] = f1"), HasSubstr("out of range"));
  // The bomb panel is a scene component by name, without a class of its own for the scripts.
  auto* panel = engine::SceneObject::Create("panel");
  // The cast shows that the name produced the concrete class and not just some component.
  EXPECT_NE(dynamic_cast<fish::HeBoomPanelCtrl*>(engine::meta::AddComponent(*panel, "HeBoomPanelCtrl")), nullptr);
  EXPECT_EQ(Eval("tostring(HeBoomPanelCtrl)"), "nil");
}

}  // namespace
