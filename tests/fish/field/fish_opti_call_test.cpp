// FishOptiCall: the plain-number transform calls, from C++ (the rotation helpers' values) and
// from Lua (several results per call, exact arity, a missing object, degenerate input).

#include "fish/field/fish_opti_call.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"

namespace fish {
namespace {

namespace lua = engine::lua;
// Checks the transform calls that pass vectors and rotations as separate numbers. The first test
// calls the C++ helpers directly: x is the return value and the other results come back through
// reference arguments. The Lua tests use a fixture that registers the bindings and exposes a
// parent and its child as globals, then run chunks whose own asserts do the checking. In those
// chunks x == x is the test for NaN, which never equals itself. The constant is the sine and
// cosine of 45 degrees, the half angle of a quarter turn.
constexpr float kHalf = 0.70710678f;

TEST(FishOptiCall, LookRotationAndEulerAnglesInPlainNumbers) {
  struct Look {
    float x, y, z;
    float qx, qy, qz, qw;
  };
  // The expected rotation is the roll about z that carries the up axis onto the given direction.
  // For (1, 0, 0) that is -90 degrees, so z = sin(-45) = -kHalf and w = cos(-45) = kHalf.
  const Look looks[] = {
      {0, 1, 0, 0, 0, 0, 1},           // up is up: no roll
      {1, 0, 0, 0, 0, -kHalf, kHalf},  // a quarter roll about the forward axis
      {0, -1, 0, 0, 0, 1, 0},          // upside down: a half roll
      {0, 0, 1, 0, 0, 0, 1},           // along the forward axis itself: no roll
      {0, 0, 0, 0, 0, 0, 1},           // no direction: no roll
  };
  for (const Look& c : looks) {
    // y and z carry the direction in and the rotation out, so they are copies of the row. w is
    // output only; it starts at -9, which no unit quaternion contains, so a call that failed to
    // write it would be caught.
    float y = c.y, z = c.z, w = -9;
    const float x = FishOptiCall::LookRotaionQuaternion(c.x, y, z, w);
    // Only w and z enter the sign because the expected x and y are 0 in each row. If the half roll
    // came back as z = -1, the sum would be -1 and the expected values would be negated to match.
    const float sign = (c.qw * w + c.qz * z) < 0 ? -1.f : 1.f;  // q and -q are one rotation
    EXPECT_NEAR(x, sign * c.qx, 1e-5f) << c.x << ',' << c.y << ',' << c.z;
    EXPECT_NEAR(y, sign * c.qy, 1e-5f) << c.x << ',' << c.y << ',' << c.z;
    EXPECT_NEAR(z, sign * c.qz, 1e-5f) << c.x << ',' << c.y << ',' << c.z;
    EXPECT_NEAR(w, sign * c.qw, 1e-5f) << c.x << ',' << c.y << ',' << c.z;
  }
  struct Euler {
    float x, y, z, w;
    float ex, ey, ez;
  };
  const Euler eulers[] = {
      {0, 0, 0, 1, 0, 0, 0},
      {0, kHalf, 0, kHalf, 0, 90, 0},    // a quarter turn about the up axis
      {0, -kHalf, 0, kHalf, 0, 270, 0},  // the other way round: still from 0 up to 360
      {0, 0, kHalf, kHalf, 0, 0, 90},
  };
  for (const Euler& c : eulers) {
    float y = c.y, z = c.z;
    // Here w is an input, unlike in the call above, and only y and z are overwritten with angles,
    // in degrees.
    const float ex = FishOptiCall::GetQuaternionEulerAngles(c.x, y, z, c.w);
    EXPECT_NEAR(ex, c.ex, 1e-3f);
    EXPECT_NEAR(y, c.ey, 1e-3f);
    EXPECT_NEAR(z, c.ez, 1e-3f);
  }
  // Not a rotation at all: defined angles, no NaN.
  float y = 0, z = 0;
  const float ex = FishOptiCall::GetQuaternionEulerAngles(0, y, z, 0);
  EXPECT_TRUE(std::isfinite(ex) && std::isfinite(y) && std::isfinite(z));
}

struct FishOptiCallLua : ::testing::Test {
  engine::TestRuntime rt{1.0 / 45.0};
  lua::LuaVm vm;
  // Members are constructed in order of declaration, so the runtime exists before these
  // initializers create objects in it.
  engine::SceneObject* parent = engine::SceneObject::Create("P");
  engine::SceneObject* obj = engine::SceneObject::Create("O");

  void SetUp() override {
    lua::Registry r(&vm);
    engine::core_lua::RegisterObjectLua(r);
    engine::core_lua::RegisterComponentLua(r);
    engine::core_lua::RegisterSceneObjectLua(r);
    RegisterFishOptiCallLua(r);
    obj->transform()->SetParent(parent->transform(), false);
    vm.SetGlobal("obj", lua::Value(obj));
    vm.SetGlobal("parent", lua::Value(parent));
  }
  // A failed Lua assert arrives as an exception and is reported with the whole chunk.
  // ASSERT_NO_THROW returns from this helper only, so the calling test carries on with its next
  // line.
  void Run(const std::string& chunk) { ASSERT_NO_THROW(vm.DoString(chunk)) << chunk; }
};

TEST_F(FishOptiCallLua, GettersReturnEveryComponentAndSettersTakePlainNumbers) {
  // With the parent at x = 10, local and world values differ: local x 1 reads as world 11, and
  // setting world x to 0 gives local -10. The nil or 0 arguments in the getters stand in the
  // places of the C++ reference arguments; the results arrive as return values.
  parent->transform()->set_localPosition({10, 0, 0});
  Run(R"(
    local F = FishOptiCall
    F.SetTransformLocalPos(obj, 1, 2, 3)
    local n = select('#', F.GetTransformLocalPos(obj, nil, nil))
    assert(n == 3, n)
    local x, y, z = F.GetTransformLocalPos(obj, nil, nil)
    assert(x == 1 and y == 2 and z == 3, x .. ',' .. y .. ',' .. z)
    x, y, z = F.GetTransformPos(obj, 0, 0)
    assert(x == 11 and y == 2 and z == 3)
    F.SetTransformPos(obj, 0, 0, 0)
    x = F.GetTransformLocalPos(obj, nil, nil)
    assert(x == -10)
    F.SetTransformEuler(obj, 0, 0, 90)
    x, y, z = F.GetTransformUp(obj, nil, nil)
    assert(math.abs(x + 1) < 1e-5 and math.abs(y) < 1e-5 and z == z, x .. ',' .. y)
    F.SetTransformUp(obj, 0, 0, 1)
    x, y, z = F.GetTransformUp(obj, nil, nil)
    assert(math.abs(z - 1) < 1e-5, z)
    F.SetTransformUp(obj, 0, 0, 0)  -- no direction: left as it was
    x, y, z = F.GetTransformUp(obj, nil, nil)
    assert(math.abs(z - 1) < 1e-5, z)
    F.SetTransformRotation(obj, 0, 0, 0, 1)
    F.SetTransformLocalRotation(obj, 0, 0, 0, 2)  -- unit length is the transform's business
    x, y, z = F.GetTransformUp(obj, nil, nil)
    assert(math.abs(y - 1) < 1e-5, y)
    local qx, qy, qz, qw = F.LookRotaionQuaternion(0, 1, 0, nil)
    assert(qx == 0 and qy == 0 and qz == 0 and qw == 1)
    local ex, ey, ez = F.GetQuaternionEulerAngles(0, 0, 0, 1)
    assert(ex == 0 and ey == 0 and ez == 0)
  )");
  // TransformTranslate: along the object's own up axis, speed × frame time.
  Run("FishOptiCall.SetTransformLocalPos(obj, 0, 0, 0) FishOptiCall.SetTransformEuler(obj, 0, 0, -90)");
  // One step gives the frame a length of 1/45 s, so a speed of 45 moves the object by exactly one
  // unit. The -90 degree roll has turned its up axis to +x, hence the expected (1, 0).
  rt.Step();
  Run("FishOptiCall.TransformTranslate(obj, 45)");
  const engine::Vector3 p = obj->transform()->localPosition();
  EXPECT_NEAR(p.x, 1, 1e-4f);
  EXPECT_NEAR(p.y, 0, 1e-4f);
}

TEST_F(FishOptiCallLua, WrongArgumentsMissingObjectAndZeroScaleAreDefined) {
  struct Bad {
    const char* call;
    const char* error;  // part of the script's error text
  };
  // The getters want a placeholder for each reference argument, so one argument or four is refused
  // where three are due, before the object is looked at. With the right count, a nil object gets
  // its own message. The w of GetQuaternionEulerAngles is a real input, so nil is refused there.
  // The last row looks only for the function's name in the text.
  const Bad bad[] = {
      {"FishOptiCall.GetTransformLocalPos(obj)", "invalid arguments to method: FishOptiCall.GetTransformLocalPos"},
      {"FishOptiCall.GetTransformPos(obj, nil, nil, nil)", "invalid arguments to method: FishOptiCall.GetTransformPos"},
      {"FishOptiCall.GetTransformUp(1, nil, nil)", "invalid arguments to method: FishOptiCall.GetTransformUp"},
      {"FishOptiCall.GetQuaternionEulerAngles(0, 0, 0, nil)",
       "invalid arguments to method: FishOptiCall.GetQuaternionEulerAngles"},
      {"FishOptiCall.LookRotaionQuaternion(0, 1, 0)", "invalid arguments to method: FishOptiCall.LookRotaionQuaternion"},
      {"FishOptiCall.GetTransformLocalPos(nil, nil, nil)", "the scene object is missing"},
      {"FishOptiCall.SetTransformPos(nil, 1, 2, 3)", "the scene object is missing"},
      {"FishOptiCall.SetTransformLocalScale(obj, 'a', 1, 1)", "FishOptiCall.SetTransformLocalScale"},
  };
  for (const Bad& b : bad) {
    try {
      vm.DoString(b.call);
      // Reached only when the call returned normally. An exception of another type is not caught
      // below and also fails the test.
      ADD_FAILURE() << b.call << " did not fail";
    } catch (const lua::LuaError& e) {
      EXPECT_NE(std::string(e.what()).find(b.error), std::string::npos) << b.call << ": " << e.what();
    }
  }
  // After eight failed calls the Lua stack must be back at its starting height; values left by an
  // error path would pile up over a session.
  EXPECT_EQ(lua_gettop(vm.L()), 0);
  // A parent squashed to zero: positions set through it stay finite.
  Run(R"(
    FishOptiCall.SetTransformLocalScale(parent, 0, 0, 0)
    FishOptiCall.SetTransformPos(obj, 5, 6, 7)
    local x, y, z = FishOptiCall.GetTransformPos(obj, nil, nil)
    assert(x == x and y == y and z == z and math.abs(x) < math.huge)
    FishOptiCall.TransformTranslate(obj, 10)
    x, y, z = FishOptiCall.GetTransformLocalPos(obj, nil, nil)
    assert(x == x and y == y and z == z)
  )");
  // Destroyed: the script's handle reads as nil, and the call fails cleanly.
  vm.DoString("held = obj");
  engine::Object::DestroyImmediate(obj);
  // Only the script's handle is under test from here on; the fixture's plain pointer would
  // otherwise keep pointing at a destroyed object.
  obj = nullptr;
  // Calls DoString directly, since Run would report the expected exception as a failure.
  EXPECT_THROW(vm.DoString("FishOptiCall.GetTransformLocalPos(held, nil, nil)"), lua::LuaError);
}

}  // namespace
}  // namespace fish
