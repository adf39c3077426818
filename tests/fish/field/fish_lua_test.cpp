// The fish classes driven from Lua on a 2D field: a room opened from a script id table, a hit
// and its flash, death, a list filtered by a Lua predicate, room records from script tables,
// local waves played by the local fish-out, and a fish's position in plain numbers.

#include <gtest/gtest.h>

#include "engine/anim/lua/animation_types_lua.h"
#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/render/camera.h"
#include "fish/field/fish_list_lua.h"
#include "fish/field/fish_lua.h"
#include "fish/field/fish_model_lua.h"
#include "fish/field/fish_opti_call.h"
#include "fish/field/fish_out_local.h"
#include "tests/fish/field/manager_fixture.h"
#include "tests/fish/log_capture.h"

namespace fish {
namespace {

// The base fixture supplies the runtime, the 2D manager and the model. The tests drive these
// through scripts and then check the same objects from C++, so a wrong binding shows as a
// difference between the two sides.
struct FishLua : test::Manager<Fish2D> {
  // As a member of the derived class, the VM is destroyed before the base fixture's members.
  engine::lua::LuaVm vm;

  void SetUp() override {
    test::Manager<Fish2D>::SetUp();
    // The registry is needed only while the bindings are added; afterwards the scripts work with
    // the VM alone.
    engine::lua::Registry r(&vm);
    engine::core_lua::RegisterVector3Lua(r);
    engine::core_lua::RegisterObjectLua(r);
    engine::core_lua::RegisterComponentLua(r);
    engine::core_lua::RegisterTransformLua(r);
    engine::core_lua::RegisterBehaviourLua(r);
    engine::core_lua::RegisterSceneObjectLua(r);
    RegisterFishModelLua(r);
    RegisterFishLua(r);
    RegisterFishOptiCallLua(r);
    RegisterFishListsLua(r);
    engine::anim_lua::PreloadAnimationLua(r, "Engine");
  }
  // A failed Lua assert arrives as an exception, and the chunk is printed with it. ASSERT_NO_THROW
  // returns only from this helper, so the calling test goes on after a failed chunk.
  void Run(const std::string& chunk) { ASSERT_NO_THROW(vm.DoString(chunk)) << chunk; }
  // The error text of a chunk that must fail.
  std::string Error(const std::string& chunk) {
    auto res = vm.DoString("local ok, err = pcall(function() " + chunk + " end) return ok, tostring(err)");
    // A chunk that succeeds gives the marker "(no error)" instead of an empty text, so a search
    // for an expected message fails clearly.
    if (res.size() != 2 || !res[0].is<bool>() || std::get<bool>(res[0].v)) return "(no error)";
    return std::get<std::string>(res[1].v);
  }
};

TEST_F(FishLua, ScriptOpensARoomHitsKillsAndFilters) {
  test::LogCapture log;
  // The ids come as a string, an integer and a float, and cbAlive as text or number, because
  // script tables may hold any of these. Fish 1002 is marked not alive, so three entries yield two
  // fish.
  Run(R"(
    m = FishManager2D.Instance
    FishModel2D.Instance.roomTime = 0
    m:MakerFishsFormLua(0, "c", 0, {{dwFishUniqueID = "1001", cbAlive = "1"}, {dwFishUniqueID = 1002, cbAlive = 0},
                                   {dwFishUniqueID = 1003.0, cbAlive = 1}}, 10, 0, 501)
  )");
  rt.Step(4);
  Run(R"(
    assert(m.CurFishNum == 2, m.CurFishNum)
    assert(m:getFishByFishId(1002) == nil)
    fish = m.FishList[1001]
    assert(fish.fishId == 1001 and fish.fishType == "c" and fish.fishBlood == 10 and not fish.IsDie)
    fish:TakeDamage(true)
    local x, y, z = FishOptiCall.GetTransformLocalPos(fish.sceneObject, nil, nil)
    assert(type(x) == "number" and type(y) == "number" and type(z) == "number")
    assert(select('#', FishOptiCall.GetTransformLocalPos(fish.sceneObject, nil, nil)) == 3)
  )");
  auto* fish = mgr->getFishByFishId(1001)->GetComponent<FishAttr2D>();
  EXPECT_EQ(fish->hurtColor(), kHurtTint);
  // The flash has to end without further calls: once isTakeDamage() turns false, the tint must be
  // back to plain white.
  ASSERT_TRUE(rt.StepUntil([&] { return !fish->isTakeDamage(); }, 100));
  EXPECT_EQ(fish->hurtColor(), (FishColor{255, 255, 255, 255}));
  // List positions start at 0, unlike Lua's own tables, so fish 1003 in second place has index 1.
  // The sort function returns a number whose sign gives the order, and b - a puts the largest id
  // first. Die() without its argument must raise an error that names the method.
  Run(R"(
    local all = List_FishAttr2D.New()
    for _, f in ipairs(m.FishList.Values) do all:Add(f) end
    assert(all.Count == 2)
    local big = all:FindAll(function(f) return f.fishId > 1002 end)
    assert(big.Count == 1 and big:get_Item(0).fishId == 1003)
    assert(all:Exists(function(f) return f.fishId == 1001 end))
    assert(all:FindIndex(function(f) return f.fishId == 1003 end) == 1)
    all:Sort(function(a, b) return b.fishId - a.fishId end)
    assert(all:get_Item(0).fishId == 1003)
    assert(not pcall(function() all:get_Item(5) end))
    local ok, err = pcall(function() fish:Die() end)
    assert(not ok and tostring(err):find("FishAttr2D.Die"), tostring(err))
    fish:Die(0)
    assert(fish.IsDie and m.CurFishNum == 1 and m:getFishByFishId(1001) == nil)
    ok, err = pcall(function() m:removeFish(nil) end)
    assert(not ok)
  )");
  // Death has two stages: the fish leaves the registry at once, as the script has just checked,
  // while its object stays active for a while longer.
  EXPECT_TRUE(fish->sceneObject()->activeSelf());  // the 2D death waits 1.5 s
  EXPECT_TRUE(rt.StepUntil([&] { return !fish->sceneObject()->activeSelf(); }, 200));
  // A bad id table: one line, nothing spawned.
  const size_t before = log.lines.size();
  Run(R"(m:MakerFishsFormLua(0, "c", 0, {{dwFishUniqueID = "x1", cbAlive = 1}}, 10, 0, 501))");
  ASSERT_EQ(log.lines.size(), before + 1);
  // rfind with position 0 tests only for a prefix, so the rest of the message may vary.
  EXPECT_EQ(log.lines.back().second.rfind("Exception:", 0), 0u) << log.lines.back().second;
  // Road 999 is not in the table. This is reported in the log and not as a Lua error, so Run still
  // succeeds.
  Run(R"(m:MakerFishsFormLua(0, "c", 0, {}, 10, 0, 999))");
  EXPECT_EQ(log.lines.back().second, "鱼线配置文件错误，请重新进入房间");
}

TEST_F(FishLua, FishListIsTheRegistryKeyedByFishIdInRegistryOrder) {
  Run(R"(
    m = FishManager2D.Instance
    FishModel2D.Instance.roomTime = 0
    m:MakerFishsFormLua(0, "c", 0, {{dwFishUniqueID = 1001, cbAlive = 1}, {dwFishUniqueID = 1002, cbAlive = 1},
                                   {dwFishUniqueID = 1003, cbAlive = 1}}, 10, 0, 501)
  )");
  ASSERT_TRUE(rt.StepUntil([&] { return mgr->CurFishNum == 3; }, 20));
  // The spare fish is created outside the manager, so it enters the registry only where a step
  // below puts it there.
  auto* spare = engine::SceneObject::Create("spare")->AddComponent<FishAttr2D>();
  vm.SetGlobal("spare", engine::lua::Value(static_cast<engine::Object*>(spare)));
  // The map is fetched once and kept in a global. The later steps use this same object, so it must
  // go on showing the manager's registry as it changes.
  Run(R"(
    map = m.FishList
    f2 = map[1002]
    function keys() return table.concat(map.Keys, ",") end
  )");
  struct Case {
    const char* step;  // run first (may be empty)
    const char* expr;
    const char* want;
  };
  // The cases build on each other and must keep their order. Removing 1002 leaves 1001,1003;
  // adding 2000 fills the gap to give 1001,2000,1003; removing 2000 opens it again, and 7 takes
  // it.
  const Case cases[] = {
      {"", "map.Count .. ' ' .. keys()", "3 1001,1002,1003"},
      {"", "map[1002].fishId .. ' ' .. tostring(map[9]) .. ' ' .. tostring(map:ContainsKey(1003))", "1002 nil true"},
      {"", "select('#', map:TryGetValue(1003, nil)) .. ' ' .. tostring(map:TryGetValue(1003, nil))", "2 true"},
      {"", "tostring(select(2, map:TryGetValue(1003, nil)) == map[1003]) .. ' ' .. tostring(map:TryGetValue(9, nil))",
       "true false"},
      {"", "(function() local n = 0 for _, f in ipairs(map.Values) do n = n + f.fishId end return n end)()", "3006"},
      // The map is the manager's registry: a removal shows in a map taken before it.
      {"m:removeFish(f2)", "map.Count .. ' ' .. keys() .. ' ' .. m.FishList.Count", "2 1001,1003 2"},
      // An add after a removal takes the freed place; a replacement keeps its place.
      {"map[2000] = spare", "keys() .. ' ' .. tostring(m:getFishByFishId(2000) == spare.sceneObject)",
       "1001,2000,1003 true"},
      {"map[1001] = spare", "keys() .. ' ' .. tostring(map[1001] == spare)", "1001,2000,1003 true"},
      {"", "tostring(map:Remove(2000)) .. tostring(map:Remove(2000)) .. ' ' .. keys()", "truefalse 1001,1003"},
      {"map:Add(7, spare)", "keys()", "1001,7,1003"},
      {"m.FishList = map", "keys()", "1001,7,1003"},
      {"map:Clear()", "map.Count .. ' ' .. m.FishList.Count .. ' ' .. tostring(m:getFishByFishId(1003))", "0 0 nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " / " + c.expr);
    if (*c.step) Run(c.step);
    // The expression is evaluated after its step, and tostring uses only its first argument, so an
    // expression returning two values, such as TryGetValue, gives just the first as text.
    auto res = vm.DoString(std::string("return tostring(") + c.expr + ")");
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(std::get<std::string>(res[0].v), c.want);
  }
  // Clear() was the last case, so the first add of key 1 succeeds and only the second one is a
  // duplicate.
  Run("map:Add(1, spare)");
  EXPECT_NE(Error("map:Add(1, spare)").find("An item with the same key has already been added."), std::string::npos);
  EXPECT_NE(Error("map[2] = nil").find("a fish is expected"), std::string::npos);
  EXPECT_NE(Error("m.FishList = nil").find("FishList cannot be nil"), std::string::npos);
  // None of the three refused writes may leave a trace, so the single entry from the first add
  // remains.
  EXPECT_EQ(mgr->FishList.size(), 1u);
}

TEST_F(FishLua, FishFieldsScriptsKeepRewardsAnimationsLinesAndTheCatalogueLayer) {
  auto* o = engine::SceneObject::Create("fish3d");
  auto* anim = o->AddComponent<engine::Animation>();
  // The Animation is added before the fish, on the same object, and the script then finds it as
  // tAnima. The 2D fish has no such component and reports nil.
  auto* f3 = o->AddComponent<FishAttr>();  // no animator: the legacy clip player
  auto* shown = engine::SceneObject::Create("shown");
  shown->transform()->SetParent(o->transform(), false);
  auto* hidden = engine::SceneObject::Create("hidden");
  hidden->transform()->SetParent(o->transform(), false);
  // This child is inactive so that the layer change can be seen to pass it over.
  hidden->SetActive(false);
  auto* box = shown->AddComponent<engine::physics::Collider>();
  f3->AllBox = {box};
  auto* f2 = engine::SceneObject::Create("fish2d")->AddComponent<FishAttr2D>();
  vm.SetGlobal("f3", engine::lua::Value(static_cast<engine::Object*>(f3)));
  vm.SetGlobal("f2", engine::lua::Value(static_cast<engine::Object*>(f2)));
  vm.SetGlobal("anim", engine::lua::Value(static_cast<engine::Object*>(anim)));
  // item_num is kept as text, so the number 5 given by the script comes back as "5", while
  // item_type stays a number.
  Run(R"(
    assert(f3.tAnima == anim and f2.tAnima == nil)
    assert(#f3.rewards == 0 and #f2.rewards == 0)
    f3.rewards = {{item_type = 1, item_num = "20"}, {item_type = 7, item_num = 5}}
    local r = f3.rewards
    assert(#r == 2 and r[1].item_type == 1 and r[1].item_num == "20" and r[2].item_type == 7 and r[2].item_num == "5")
    f3.TargetTrans = f2.transform
    assert(f3.TargetTrans == f2.transform)
    f3:SetFishWikiStatus()
  )");
  ASSERT_EQ(f3->rewards.size(), 2u);
  EXPECT_EQ(f3->rewards[1].item_num(), "5");
  EXPECT_EQ(f3->TargetTrans.get(), f2->transform());
  EXPECT_EQ(o->layer(), 10);
  EXPECT_EQ(shown->layer(), 10);
  EXPECT_EQ(hidden->layer(), 0);  // only active objects change
  // Catalogue status also switches off the hit boxes listed in AllBox.
  EXPECT_FALSE(box->enabled());
  // Without an argument the layer was 10; a number given by the script replaces that default.
  Run("f3:SetFishWikiStatus(5)");
  EXPECT_EQ(shown->layer(), 5);
  // A bad record is refused whole: the rewards stay as they were.
  for (const char* bad : {"f3.rewards = {{item_type = 1.5, item_num = 'x'}}", "f3.rewards = {{item_type = 2}}",
                          "f3.rewards = {3}"}) {
    // The three records fail for different reasons: a fraction as item_type, a missing item_num,
    // and an entry that is not a table.
    EXPECT_NE(Error(bad), "(no error)") << bad;
  }
  EXPECT_NE(Error("f3.rewards = {{item_type = 1.5, item_num = 'x'}}").find("item_type is not a 32-bit integer"),
            std::string::npos);
  EXPECT_NE(Error("f3.rewards = {{item_type = 2}}").find("item_num is not a text"), std::string::npos);
  EXPECT_EQ(f3->rewards.size(), 2u);
  // The manager's built-in lines in the shape of their asset, read as a copy and written whole.
  ASSERT_FALSE(mgr->FishData.empty());
  vm.SetGlobal("lines", engine::lua::Value(int64_t(mgr->FishData.size())));
  vm.SetGlobal("firstId", engine::lua::Value(int64_t(mgr->FishData[0].id)));
  // The second record has no road and is still accepted, with an empty text in its place. The
  // assignment replaces the whole list, so two lines remain.
  Run(R"(
    m = FishManager2D.Instance
    local d = m.FishData
    assert(#d.AllFishList == lines and d.AllFishList[1].id == firstId and type(d.AllFishList[1].road) == "string")
    m.FishData = {AllFishList = {{id = 3, road = "r"}, {id = 4}}}
  )");
  ASSERT_EQ(mgr->FishData.size(), 2u);
  EXPECT_EQ(mgr->FishData[0].road, "r");
  EXPECT_EQ(mgr->FishData[1].id, 4);
  EXPECT_EQ(mgr->FishData[1].road, "");
  EXPECT_NE(Error("m.FishData = {AllFishList = {{id = 'x'}}}").find("FishData.AllFishList[1].id is not a 32-bit integer"),
            std::string::npos);
  // Entry 1 is valid and entry 2 is not. The message counts from 1 as Lua does, and the valid
  // entry must not be stored either.
  EXPECT_NE(Error("m.FishData = {AllFishList = {{id = 1}, 5}}").find("FishData.AllFishList[2] is not a table"),
            std::string::npos);
  EXPECT_EQ(mgr->FishData.size(), 2u);
  // A table without AllFishList counts as an empty list, not as an error.
  Run("m.FishData = {}");
  EXPECT_TRUE(mgr->FishData.empty());
  Run("f3.tAnima = nil");
  EXPECT_FALSE(f3->tAnima);
  // Rewards belong to one life of the fish, so the reset must drop the two set earlier.
  f3->ResetFish();
  Run("assert(#f3.rewards == 0)");
}

TEST_F(FishLua, TouchAimingAndListIndexing) {
  rt.screen().SetResolution(1920, 1080);
  auto* camObj = engine::SceneObject::Create("Main Camera");
  camObj->transform()->set_position({0, 0, -100});
  auto* cam = camObj->AddComponent<engine::Camera>();
  cam->orthographic = true;
  // A half height of 540 units on a 1080 pixel screen makes one pixel one unit. The screen centre
  // is (960, 540), so the point (1260, 340) lies at (300, -200) in the world.
  cam->orthographicSize = 540;
  // A fish with one hit box at (300, -200), under screen point (1260, 340).
  auto* fishObj = engine::SceneObject::Create("aimed");
  fishObj->transform()->set_position({300, -200, 0});
  auto* fish = fishObj->AddComponent<FishAttr2D>();
  auto* box = engine::SceneObject::Create("hitbox");
  box->transform()->SetParent(fishObj->transform(), false);
  box->AddComponent<engine::physics::Collider>()->size = {100, 100, 100};
  // The collider sits on a child, and this component links it back to the fish it belongs to.
  box->AddComponent<FishBoxParent2D>()->FishParent = fish;
  auto* other = engine::SceneObject::Create("other")->AddComponent<FishAttr2D>();
  vm.SetGlobal("aimed", engine::lua::Value(static_cast<engine::Object*>(fish)));
  vm.SetGlobal("other", engine::lua::Value(static_cast<engine::Object*>(other)));
  vm.SetGlobal("hitbox", engine::lua::Value(static_cast<engine::Object*>(box->transform())));
  // The camera exists but has no tag yet, so asking for a touch position raises an error, while
  // looking for a touched fish just gives nil.
  Run(R"(
    m = FishManager2D.Instance
    local ok, err = pcall(function() return m:TouchThePos(nil, nil) end)
    assert(not ok and tostring(err):find("no main camera"), tostring(err))
    assert(m:FingerTouchTheFish() == nil)
  )");
  camObj->set_tag("MainCamera");
  rt.input().TouchDown(0, {1260, 340});
  // The mouse is put on the same point as the finger, so the result is the same whichever of the
  // two is read.
  rt.input().MoveMouse({1260, 340});
  rt.Step();
  // The z returned is the camera's own -100. The two nil arguments are required, as the call
  // without them is refused. The list accepts the same fish twice, and indexes outside 0 to Count
  // - 1 raise an error without changing it.
  Run(R"(
    local x, y, z = m:TouchThePos(nil, nil)
    assert(math.abs(x - 300) < 1e-3 and math.abs(y + 200) < 1e-3 and z == -100, x .. "," .. y .. "," .. z)
    assert(m:GetTouchCount() == 1)
    local ok, err = pcall(function() return m:TouchThePos() end)
    assert(not ok and tostring(err):find("invalid arguments to method: FishManager2D.TouchThePos"), tostring(err))
    local t = m:FingerTouchTheFish()
    assert(t == hitbox and t.name == "hitbox", tostring(t))
    assert(math.abs(t.position.x - 300) < 1e-3 and math.abs(t.position.y + 200) < 1e-3, tostring(t.position))

    local l = List_FishAttr2D.New()
    l:Add(aimed)
    l:Add(aimed)
    assert(l[0] == aimed and l[1] == aimed)
    l[1] = other
    assert(l[1] == other and l:get_Item(1) == other and l.Count == 2)
    assert(not pcall(function() return l[2] end))
    assert(not pcall(function() l[-1] = other end))
    assert(l.Count == 2)
  )");
}

TEST_F(FishLua, MakerFishsTakesRecordTables) {
  test::LogCapture log;
  // The road is given as a table with only a roadID, and the ids may be numbers or text. The empty
  // last table fills an argument that must not be left out.
  Run(R"(
    m = FishManager2D.Instance
    FishModel2D.Instance.roomTime = 0
    m:MakerFishs(0, "c", 1, {{fishId = 2001, fishAlive = 1}, {fishId = "2002", fishAlive = "1"}}, 7, 0,
                 {roadID = 502}, {})
  )");
  ASSERT_TRUE(rt.StepUntil([&] { return mgr->CurFishNum == 2; }, 20));
  // The new fish is looked up right after the call, with no frame between. Without the final true,
  // this test has to step the runtime before its fish appear.
  Run(R"(
    local f
    for _, x in ipairs(m.FishList.Values) do if x.fishId == 2002 then f = x end end
    assert(f.fishBlood == 7 and f.templateIndex == 1 and f.fishType == "c")
    -- Catch-up: with init, the fish already due are made at once.
    FishModel2D.Instance.roomTime = 1000
    m:MakerFishs(0, "e", 0, {{fishId = 3001, fishAlive = 1}}, 1, 0, {roadID = 501}, nil, true)
    assert(m:getFishByFishId(3001) ~= nil and m.CurFishNum == 3, m.CurFishNum)
  )");
  struct Bad {
    const char* call;
    const char* text;
  };
  // The first two calls have the right shape but a bad field, so the error names that field. The
  // third lacks its last argument and is refused before its tables matter.
  for (const Bad& b : {Bad{"m:MakerFishs(0, 'c', 0, {{fishId = 'x', fishAlive = 1}}, 1, 0, {roadID = 502}, {})",
                           "fishId_Lish[1].fishId is not a number"},
                       Bad{"m:MakerFishs(0, 'c', 0, {}, 1, 0, {}, {})", "road.roadID is not a number"},
                       Bad{"m:MakerFishs(0, 'c', 0, {}, 1, 0, {roadID = 502})",
                           "invalid arguments to method: FishManager2D.MakerFishs"}}) {
    SCOPED_TRACE(b.call);
    auto res = vm.DoString(std::string("local ok, err = pcall(function() ") + b.call + " end) return ok, tostring(err)");
    ASSERT_EQ(res.size(), 2u);
    EXPECT_EQ(std::get<bool>(res[0].v), false);
    EXPECT_NE(std::get<std::string>(res[1].v).find(b.text), std::string::npos) << std::get<std::string>(res[1].v);
  }
  // A letter without templates: the fish-out's own error line, nothing made.
  Run("m:MakerFishs(0, 'z', 0, {{fishId = 4001, fishAlive = 1}}, 1, 0, {roadID = 502}, {})");
  EXPECT_EQ(log.lines.back().second, "游戏发生错误,未知鱼类型: z");
  // The unknown type is only logged, so the Lua call succeeds and the missing fish is the second
  // sign that nothing was made.
  EXPECT_EQ(mgr->getFishByFishId(4001), nullptr);
}

TEST_F(FishLua, BulletTriggerReportsWhatItTouched) {
  struct Touch {
    const char* tag;
    int code;
  };
  for (const Touch& t : {Touch{"Fish", 3}, Touch{"BorderWidth", 2}, Touch{"BorderHigh", 1}, Touch{"Untagged", 0}}) {
    SCOPED_TRACE(t.tag);
    auto* bulletObj = engine::SceneObject::Create("bullet");
    auto* col = bulletObj->AddComponent<engine::physics::Collider>();
    col->isTrigger = true;
    col->shape = engine::physics::ShapeKind::Sphere;
    // The shape is changed after the collider was added, so the collider has to be told to take it
    // over.
    col->ShapeChanged();
    auto* trigger = bulletObj->AddComponent<BulletTrigger>();
    auto* other = engine::SceneObject::Create("other");
    other->set_tag(t.tag);
    // Half a unit lies inside both colliders at their default sizes, so the two overlap from the
    // start and no movement is needed.
    other->transform()->set_position({0.5f, 0, 0});
    other->AddComponent<engine::physics::Collider>();
    vm.SetGlobal("bullet", engine::lua::Value(static_cast<engine::Object*>(trigger)));
    // got is cleared first, as a code left from the previous case would end the wait below at
    // once. Adding nil leaves no callback, and adding a function makes it readable again.
    Run(R"(
      got = nil
      bullet:AddTriggerListener(nil)
      assert(bullet.TriggerCallback == nil)
      bullet:AddTriggerListener(function(code, other) got = code; assert(other.name == "other") end)
      assert(type(bullet.TriggerCallback) == "function")
    )");
    test::LogCapture log;
    // If the callback never sets got, the first captured log line is printed with the failure as a
    // hint to the cause.
    ASSERT_TRUE(rt.StepUntil([&] { return !vm.GetGlobal("got").is_nil(); }, 10))
        << (log.lines.empty() ? std::string() : log.lines[0].second);
    Run("assert(got == " + std::to_string(t.code) + ", tostring(got))");
    // Both objects are destroyed immediately, since the next case puts its pair in the same place
    // and would otherwise touch these.
    engine::Object::DestroyImmediate(bulletObj);
    engine::Object::DestroyImmediate(other);
  }
}

TEST_F(FishLua, RoomRecordsFromScriptTables) {
  // The records are deliberately not in time order, and one time is given as text. After
  // initRoomFish the clock stands at 2600, the latest record's time, and two of the three listed
  // fish are counted. A record without its other fields is refused, and the earlier table stays
  // assigned.
  Run(R"(
    local model = FishModel2D.Instance
    local recs = {
      {fishTime = 2600, fishType = "e_0", fishBlood = 5, delayTime = 0, road = {roadID = 501},
       fishIdList = {{fishId = 10, fishAlive = 1}}},
      {fishTime = "1000", fishType = "c_1", fishBlood = 5, delayTime = 500, road = {roadID = 502},
       fishIdList = {{fishId = 1, fishAlive = 1}, {fishId = 2, fishAlive = 1}},
       itemInfos = {{fishIdx = 0, rewards = {{item_type = 3, item_num = "20"}}}}},
    }
    model.roomFishs = recs
    assert(model.roomFishs == recs)
    FishManager2D.Instance:initRoomFish()
    assert(model.roomTime == 2600 and FishManager2D.Instance.CurFishNum == 2)
    local ok = pcall(function() model.roomFishs = {{fishType = "c_0"}} end)
    assert(not ok and model.roomFishs == recs)
  )");
  ASSERT_EQ(model->roomFishs.size(), 2u);
  // The item belongs to the second record, so this also shows that the records keep the script's
  // order.
  EXPECT_EQ(model->roomFishs[1].iteminfos(0).rewards(0).item_num(), "20");
}

TEST_F(FishLua, LocalFishOutPlaysTwoWaves) {
  test::LogCapture log;
  auto* local = engine::SceneObject::Create("local")->AddComponent<FishOutLocal>();
  auto& table = *model->fishlineMgr;
  // Wave 1: roads 12, 5, 9 in that order; wave 2: road 30.
  table.InitFishLine(12, test::ShortRoad(0), "c0", "1", "2", "1", "1", "1", "0");
  table.InitFishLine(5, test::ShortRoad(0), "c1", "1", "2", "1", "1", "1", "0");
  table.InitFishLine(9, test::ShortRoad(0), "e0", "1", "1", "1", "1", "1", "0");
  table.InitFishLine(30, test::ShortRoad(0), "c0", "1", "3", "1", "2", "1", "0");
  // At 0.02 s a frame, the limit of 20000 frames is 400 seconds of room time, enough to pass one
  // wave of 300 seconds.
  rt.SetFixedFrameTime(0.02);
  local->isLocalFishOut = true;
  local->StartFishOut();
  rt.Step(3);
  std::vector<std::string> warnings;
  for (auto& [l, s] : log.lines)
    if (l == test::LogLevel::Warning && (s.rfind("本地出鱼", 0) == 0 || s.rfind("获取新的鱼线，波数", 0) == 0))
      warnings.push_back(s);
  // The roads come out as 12, 5, 9, the order in which they were added and not the order of their
  // ids. The line with the wave's road count of 3 comes first.
  EXPECT_EQ(warnings, (std::vector<std::string>{"获取新的鱼线，波数：3", "本地出鱼，RoadID：12", "本地出鱼，RoadID：5",
                                                "本地出鱼，RoadID：9"}));
  // 300 s after the wave began: the rush, then the next wave's line on the following frame.
  ASSERT_TRUE(rt.StepUntil([&] { return local->roadIds.size() == 1; }, 20000));
  // The change of wave removes the old lines first, so there is one frame without any line before
  // road 30 gets its own.
  EXPECT_TRUE(mgr->FishLinelist.empty());
  rt.Step();
  EXPECT_TRUE(local->roadIds.empty());
  EXPECT_EQ(mgr->FishLinelist.size(), 1u);
  // Road 30 was entered with three fish, and they appear one after another, hence the wait.
  ASSERT_TRUE(rt.StepUntil([&] { return mgr->CurFishNum == 3; }, 500));
  EXPECT_GT(model->roomTime(), 300000.0f);
  // The last wave played: after its change local fish-out stops for good.
  ASSERT_TRUE(rt.StepUntil([&] { return !local->curFishLineWave.has_value(); }, 20000));
  EXPECT_GT(model->roomTime(), 600000.0f);
  // These frames, 1.2 seconds in all, give a wave that wrongly restarted time to show itself. The
  // registry, the live fish and the live lines must all stay at zero.
  rt.Step(60);
  EXPECT_TRUE(mgr->FishList.empty());
  EXPECT_EQ(LiveFish(), 0);
  EXPECT_EQ(LiveLines(), 0);
}

}  // namespace
}  // namespace fish
