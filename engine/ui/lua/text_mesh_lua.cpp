/*
 * Gives Lua the screen-point helpers for rectangles, the padding and text placement types, the
 * text mesh, and constructors for the engine's callback delegates. The rect helpers read their
 * arguments by hand through RectArg and CameraArg, since the camera is optional and two of them
 * return two values. The callbacks have two halves that must agree on signatures:
 * RegisterEngineCallbacksLua creates the script-side constructors in nested modules, and
 * RegisterEngineCallbackTypes enters the same signatures in the delegate table under their full
 * names. Signatures that other modules share are handled separately in both halves, so that the
 * first name given to them stays.
 */
#include "engine/ui/lua/text_mesh_lua.h"

#include <string>
#include <vector>

#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/render/camera.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_mesh.h"

namespace engine::ui_lua {

using lua::Registry;
using lua::Static;
namespace ui = engine::ui;

namespace {
// The rect helpers take the rectangle and the camera (nil for a screen-space overlay).
const ui::RectTransform* RectArg(lua::ManualCall& c, int pos) {
  // A value that does not convert to a RectTransform is reported as a type error that names its
  // argument position, so a wrong call shows up at the script's call site.
  auto* rt = lua::Traits<ui::RectTransform*>::Get(c.L, pos);
  if (!rt) c.TypeError(pos, "RectTransform");
  return rt;
}
// An absent argument counts the same as nil, so scripts may leave the camera out altogether for an
// overlay canvas.
const Camera* CameraArg(lua::ManualCall& c, int pos) {
  return lua_isnoneornil(c.L, pos) ? nullptr : lua::Traits<Camera*>::Get(c.L, pos);
}
}  // namespace

// These are registered as manual calls because an ordinary binding has one result and fixed
// arguments, while here the camera may be missing and the out parameters become extra results.
void RegisterRectTransformUtilityLua(Registry& r) {
  r.Class<ui::RectTransformUtility>("RectTransformUtility")
      .Manual("RectangleContainsScreenPoint",
              [](lua::ManualCall& c) {
                c.Out(ui::RectTransformUtility::RectangleContainsScreenPoint(
                    RectArg(c, 1), lua::Traits<Vector2>::Get(c.L, 2), CameraArg(c, 3)));
              },
              true)
      // Two results, as the out parameter forms give them: whether the point hit the plane, and
      // the point.
      .Manual("ScreenPointToLocalPointInRectangle",
              [](lua::ManualCall& c) {
                Vector2 local;
                // The local point goes to the script even when the call reports a miss, so a
                // script must test the first result before it uses the second.
                const bool ok = ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(
                    RectArg(c, 1), lua::Traits<Vector2>::Get(c.L, 2), CameraArg(c, 3), &local);
                c.Out(ok);
                lua::Traits<Vector2>::Push(c.L, local);
                // Two values are on the stack by now, the flag first and then the point, and the
                // count has to match them or the script would not receive both.
                c.ret = 2;
              },
              true)
      .Manual("ScreenPointToWorldPointInRectangle",
              [](lua::ManualCall& c) {
                Vector3 world;
                // Same shape as the local form above, but the second result is a Vector3 in world
                // space instead of a Vector2 in the rectangle's space.
                const bool ok = ui::RectTransformUtility::ScreenPointToWorldPointInRectangle(
                    RectArg(c, 1), lua::Traits<Vector2>::Get(c.L, 2), CameraArg(c, 3), &world);
                c.Out(ok);
                lua::Traits<Vector3>::Push(c.L, world);
                c.ret = 2;
              },
              true);
}

void RegisterRectOffsetLua(Registry& r) {
  // The four-argument constructor takes left, right, top, bottom in that order. The two sums have
  // a getter and no setter, as they are computed on each read: RectOffset(4, 6, 1, 2) gives
  // horizontal 10 and vertical 3.
  r.Class<ui::RectOffset>("RectOffset")
      .CtorWith([] { return ui::RectOffset{}; },
                [](int l, int rt, int t, int b) { return ui::RectOffset{l, rt, t, b}; })
      .Field("left", &ui::RectOffset::left)
      .Field("right", &ui::RectOffset::right)
      .Field("top", &ui::RectOffset::top)
      .Field("bottom", &ui::RectOffset::bottom)
      .Property("horizontal", [](const ui::RectOffset& o) { return o.left + o.right; })
      .Property("vertical", [](const ui::RectOffset& o) { return o.top + o.bottom; });
}

void RegisterTextAnchorLua(Registry& r) {
  using A = ui::TextAnchor;
  // The string names are what scripts write, so renaming a C++ enumerator leaves scripts working
  // as long as its string stays.
  r.Enum<A>("TextAnchor")
      .Value("UpperLeft", A::UpperLeft)
      .Value("UpperCenter", A::UpperCenter)
      .Value("UpperRight", A::UpperRight)
      .Value("MiddleLeft", A::MiddleLeft)
      .Value("MiddleCenter", A::MiddleCenter)
      .Value("MiddleRight", A::MiddleRight)
      .Value("LowerLeft", A::LowerLeft)
      .Value("LowerCenter", A::LowerCenter)
      .Value("LowerRight", A::LowerRight);
}

void RegisterHorizontalWrapModeLua(Registry& r) {
  r.Enum<ui::HorizontalWrapMode>("HorizontalWrapMode")
      .Value("Wrap", ui::HorizontalWrapMode::Wrap)
      .Value("Overflow", ui::HorizontalWrapMode::Overflow);
}

// Overflow exists in both wrap enums, but they are registered as separate types, so each axis has
// its own value.
void RegisterVerticalWrapModeLua(Registry& r) {
  r.Enum<ui::VerticalWrapMode>("VerticalWrapMode")
      .Value("Truncate", ui::VerticalWrapMode::Truncate)
      .Value("Overflow", ui::VerticalWrapMode::Overflow);
}

void RegisterTextMeshLua(Registry& r) {
  // Everything here binds straight to a member, so a write from a script stores the value and runs
  // no setter.
  r.Class<ui::TextMesh>("TextMesh")
      .Base<Component>()
      .Field("text", &ui::TextMesh::text)
      .Field("fontSize", &ui::TextMesh::fontSize)
      .Field("characterSize", &ui::TextMesh::characterSize)
      .Field("lineSpacing", &ui::TextMesh::lineSpacing)
      .Field("offsetZ", &ui::TextMesh::offsetZ)
      .Field("color", &ui::TextMesh::color)
      .Field("anchor", &ui::TextMesh::anchor)
      .Field("richText", &ui::TextMesh::richText);
}

namespace {
// The engine's callback types. Signatures another module names first (no arguments; one
// integer) keep that module's type name.
using CameraCallback = void(Camera*);
using AdvertisingIdentifierCallback = void(std::string, bool, std::string);
using LogCallback = void(std::string, std::string, int);
using PCMReaderCallback = void(std::vector<float>);
using ReapplyDrivenProperties = void(ui::RectTransform*);
}  // namespace

void RegisterEngineCallbacksLua(Registry& r) {
  r.Module("Camera", [](Registry& m) { lua::DelegateCtor<CameraCallback>(m, "CameraCallback"); });
  r.Module("Application", [](Registry& m) {
    // The false keeps this constructor from naming the delegate type. The signature void() is also
    // used by WillRenderCanvases and FontTextureRebuildCallback below and by EngineAction among
    // the event types, so none of them can claim it.
    lua::DelegateCtor<void()>(m, "LowMemoryCallback", false);
    lua::DelegateCtor<AdvertisingIdentifierCallback>(m, "AdvertisingIdentifierCallback");
    lua::DelegateCtor<LogCallback>(m, "LogCallback");
  });
  r.Module("AudioClip", [](Registry& m) {
    lua::DelegateCtor<PCMReaderCallback>(m, "PCMReaderCallback");
    // The void(int) signature is shared too, so its type name is left to the module that names it
    // first.
    lua::DelegateCtor<void(int)>(m, "PCMSetPositionCallback", false);
  });
  r.Module("RectTransform",
           [](Registry& m) { lua::DelegateCtor<ReapplyDrivenProperties>(m, "ReapplyDrivenProperties"); });
  r.Module("Canvas", [](Registry& m) { lua::DelegateCtor<void()>(m, "WillRenderCanvases", false); });
  r.Module("Font", [](Registry& m) { lua::DelegateCtor<void()>(m, "FontTextureRebuildCallback", false); });
}

// Each name is the module, the nested module and the callback joined by dots, so a module "M"
// yields "M.Camera.CameraCallback". The nested parts have to match the modules that
// RegisterEngineCallbacksLua creates.
void RegisterEngineCallbackTypes(const std::string& module) {
  using Table = lua::DelegateFactory;
  Table::Register<CameraCallback>(module + ".Camera.CameraCallback");
  Table::Register<AdvertisingIdentifierCallback>(module + ".Application.AdvertisingIdentifierCallback");
  Table::Register<LogCallback>(module + ".Application.LogCallback");
  Table::Register<PCMReaderCallback>(module + ".AudioClip.PCMReaderCallback");
  Table::Register<ReapplyDrivenProperties>(module + ".RectTransform.ReapplyDrivenProperties");
  // A signature has one entry here, whatever the number of callbacks that use it. The lookup
  // leaves an earlier registration alone, so the order in which modules register decides which
  // name void() and void(int) carry.
  if (!Table::Find(typeid(void()))) Table::Register<void()>(module + ".Application.LowMemoryCallback");
  if (!Table::Find(typeid(void(int)))) Table::Register<void(int)>(module + ".AudioClip.PCMSetPositionCallback");
}

}  // namespace engine::ui_lua
