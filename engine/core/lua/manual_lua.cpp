/*
 * Adds hand-written members to the Transform and Component script classes, which must already be
 * registered because they are reopened, not declared. Each member reads its arguments from a
 * ManualCall, resolves the object to act on and throws when there is none. Transform members can
 * be redirected to a descendant by a child path, while Component members act on their own scene
 * object.
 */
#include "engine/core/lua/manual_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/core/transform.h"
#include "engine/lua/bind.h"

namespace engine::core_lua {

using lua::ManualCall;

namespace {

Transform* SelfTransform(ManualCall& c) {
  Transform* t = c.Self<Transform>();
  if (!t) throw std::runtime_error("attempt to index " + c.name + " on a nil value");
  return t;
}

// The transform itself, or the descendant named by the child path in argument 2.
Transform* Target(ManualCall& c, int values) {
  Transform* self = SelfTransform(c);
  // SetActive has one value: t:SetActive(true) is 2 arguments and acts on t, while
  // t:SetActive("a/b", true) is 3 and acts on the child. Hide has none, so a second argument is
  // already a path.
  if (c.ArgsCount() <= values + 1) return self;
  bool is_null = false;
  const std::string path = c.Vstring(2, &is_null);
  // A nil or empty path means the transform itself, not an error.
  if (is_null || path.empty()) return self;
  Transform* found = self->Find(path);
  if (!found) throw std::runtime_error("no child at path " + path);
  return found;
}

Component* ComponentNamed(SceneObject* so, const std::string& name) {
  const meta::TypeInfo* want = meta::Registry::Get().FindByName(name);
  if (!want)
    for (auto* t : meta::Registry::Get().All())
      if (t->bare_name == name && t->is_object) {
        want = t;
        break;
      }
  if (!want || !so) return nullptr;
  // The first component of the wanted type or of a type derived from it.
  for (Component* comp : so->GetAllComponents()) {
    const meta::TypeInfo* t = meta::Registry::Get().FindForObject(comp);
    if (t && t->DerivesFrom(want)) return comp;
  }
  return nullptr;
}

// A type given as a class table or as a type name.
std::string TypeNameArg(ManualCall& c, int pos) {
  // The class table is tried first; anything else is read as text.
  if (const meta::TypeInfo* t = lua::ClassTableType(c.L, pos)) return t->name;
  return c.Vstring(pos);
}

// A component without a scene object is treated like nil, so callers can use sceneObject()
// untested.
Component* SelfComponent(ManualCall& c) {
  Component* comp = c.Self<Component>();
  if (!comp || !comp->sceneObject()) throw std::runtime_error("attempt to index " + c.name + " on a nil value");
  return comp;
}

void SetAxis(ManualCall& c, int axis) {
  Transform* t = SelfTransform(c);
  Vector3 p = t->localPosition();
  // Index -1 is the last argument, the assigned value. Writing y = 5 at (1, 2, 3) stores (1, 5,
  // 3).
  p[axis] = c.Vfloat(-1);
  t->set_localPosition(p);
}

}  // namespace

Transform* ManualTarget(ManualCall& c, int values) { return Target(c, values); }
Component* ManualSelfComponent(ManualCall& c) { return SelfComponent(c); }

void RegisterManualLua(lua::Registry& r) {
  const std::string module = r.ModulePath();
  // AddComponent reuses a matching component before creating one. The type is read at ArgsCount(),
  // the last position, so it is found with or without a path. SubGet passes on null when nothing
  // matches.
  r.Reopen<Transform>()
      .Manual("SetActive", [](ManualCall& c) { Target(c, 1)->sceneObject()->SetActive(c.Vbool(-1)); })
      .Manual("AddComponent", [](ManualCall& c) {
        SceneObject* so = Target(c, 1)->sceneObject();
        const std::string name = TypeNameArg(c, c.ArgsCount());
        Component* comp = ComponentNamed(so, name);
        if (!comp) comp = dynamic_cast<Component*>(meta::AddComponent(*so, name));
        if (!comp) throw std::runtime_error("cannot add component " + name);
        c.Out(static_cast<Object*>(comp));
      })
      .Manual("SubGet", [](ManualCall& c) {
        Component* comp = ComponentNamed(Target(c, 1)->sceneObject(), TypeNameArg(c, c.ArgsCount()));
        c.Out(static_cast<Object*>(comp));
      })
      .Manual("Hide", [](ManualCall& c) { Target(c, 0)->sceneObject()->SetActive(false); })
      .Manual("Show", [](ManualCall& c) { Target(c, 0)->sceneObject()->SetActive(true); })
      .ManualVar("x", [](ManualCall& c) { c.Out(SelfTransform(c)->localPosition().x); },
                 [](ManualCall& c) { SetAxis(c, 0); })
      .ManualVar("y", [](ManualCall& c) { c.Out(SelfTransform(c)->localPosition().y); },
                 [](ManualCall& c) { SetAxis(c, 1); })
      .ManualVar("z", [](ManualCall& c) { c.Out(SelfTransform(c)->localPosition().z); },
                 [](ManualCall& c) { SetAxis(c, 2); });
  // These take no path.
  r.Reopen<Component>()
      .Manual("SetActive", [](ManualCall& c) { SelfComponent(c)->sceneObject()->SetActive(c.Vbool(-1)); })
      .Manual("Hide", [](ManualCall& c) { SelfComponent(c)->sceneObject()->SetActive(false); })
      .Manual("Show", [](ManualCall& c) { SelfComponent(c)->sceneObject()->SetActive(true); })
      .ManualVar("activeSelf", [](ManualCall& c) { c.Out(SelfComponent(c)->sceneObject()->activeSelf()); }, nullptr);
}

}  // namespace engine::core_lua
