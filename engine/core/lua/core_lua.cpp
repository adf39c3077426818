/*
 * Binds the engine's core classes and enums to scripts through builder chains that pair a script
 * name with a C++ member or a small lambda. Value types come first, then the object classes, where
 * each names its parent with Base so that scripts see inherited members. Components are looked up
 * and added by type name through two helpers here that consult the meta registry.
 * RegisterEngineCoreLua runs the class registrations and Space in order; key codes and wrap modes
 * are registered by separate calls.
 */
#include "engine/core/lua/core_lua.h"

#include "engine/core/behaviour.h"
#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/math/animation_curve.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine::core_lua {

using lua::Registry;
using lua::Static;

// The coordinates are bound as fields and the lengths as getters without setters, so a script
// changes a length only by changing x or y.
void RegisterVector2Lua(Registry& r) {
  r.Class<Vector2>("Vector2")
      .Ctor<>()
      .Ctor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Property("magnitude", &Vector2::magnitude)
      .Property("sqrMagnitude", &Vector2::sqrMagnitude)
      .Method("Distance", &Vector2::Distance)
      .Method("Dot", &Vector2::Dot)
      .Method("Lerp", &Vector2::Lerp);
}

// Add, Sub, Mul and Equals put the C++ operators under plain method names. They take their first
// operand as const and return a new value, so a:Add(b) leaves a as it was; with a = (1, 2, 3) and
// b = (1, 0, 0) it gives (2, 2, 3). Mul scales by one number, not by another vector.
void RegisterVector3Lua(Registry& r) {
  r.Class<Vector3>("Vector3")
      .Ctor<>()
      .Ctor<float, float>()
      .Ctor<float, float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", &Vector3::magnitude)
      .Property("normalized", &Vector3::normalized)
      .Method("Normalize", &Vector3::Normalize)
      .Method("Distance", &Vector3::Distance)
      .Method("Add", [](const Vector3& a, Vector3 b) { return a + b; })
      .Method("Sub", [](const Vector3& a, Vector3 b) { return a - b; })
      .Method("Mul", [](const Vector3& a, float s) { return a * s; })
      .Method("Equals", [](const Vector3& a, Vector3 b) { return a == b; })
      .StaticProperty("zero", &Vector3::zero)
      .StaticProperty("one", &Vector3::one)
      .StaticProperty("up", &Vector3::up)
      .StaticProperty("right", &Vector3::right)
      .StaticProperty("forward", &Vector3::forward);
}

// There is no two- or three-number constructor here, unlike Vector3: scripts give all four parts
// or none.
void RegisterVector4Lua(Registry& r) {
  r.Class<Vector4>("Vector4")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .Method("Dot", &Vector4::Dot);
}

// Euler is overloaded in C++, so its bare address would be ambiguous; the casts pick the
// three-float form and the Vector3 form, and both are offered under one script name. A further C++
// overload needs its own cast here to reach scripts. eulerAngles has a getter only, so a rotation
// is built from angles through Euler, not by assigning them.
void RegisterQuaternionLua(Registry& r) {
  r.Class<Quaternion>("Quaternion")
      .Ctor<>()
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Property("eulerAngles", &Quaternion::eulerAngles)
      .Overloads("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler),
                 static_cast<Quaternion (*)(Vector3)>(&Quaternion::Euler))
      .Method("AngleAxis", &Quaternion::AngleAxis)
      .Method("Inverse", &Quaternion::Inverse)
      .StaticProperty("identity", &Quaternion::identity);
}

// The three-number constructor leaves alpha to the Color class; the four-number one sets it from
// the script.
void RegisterColorLua(Registry& r) {
  r.Class<Color>("Color")
      .Ctor<>()
      .Ctor<float, float, float>()
      .Ctor<float, float, float, float>()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Method("Lerp", &Color::Lerp);
}

// The Destroy lambdas give each argument count its own entry: without a delay the C++ declaration
// decides the rest, with one the script's number is passed on. They take a pointer, not a
// reference, and hand it on untested, so a null object is left to Object::Destroy to deal with.
// The same holds for DestroyImmediate.
void RegisterObjectLua(Registry& r) {
  r.Class<Object>("Object")
      .Property("name", [](const Object& o) { return o.name(); }, [](Object& o, std::string n) { o.set_name(std::move(n)); })
      .Method("GetInstanceID", &Object::GetInstanceID)
      .Method("ToString", &Object::ToString)
      .Overloads("Destroy", [](Object* o) { Object::Destroy(o); }, [](Object* o, float delay) { Object::Destroy(o, delay); })
      .Method("DestroyImmediate", [](Object* o) { Object::DestroyImmediate(o); });
}

namespace {
// Component of a scene object by registered type name (bare or full), or null.
Component* ComponentByName(const SceneObject* so, const std::string& name) {
  // Lets callers pass a component's sceneObject() straight in without testing it.
  if (!so) return nullptr;
  const meta::TypeInfo* want = meta::Registry::Get().FindByName(name);
  // Fallback for a bare name that the direct lookup did not resolve. The first object type in
  // registry order wins, so two types sharing a bare name can be told apart only by their full
  // names. Types that are not objects are passed over, since they cannot be components.
  if (!want)
    for (auto* t : meta::Registry::Get().All())
      if (t->bare_name == name && t->is_object) {
        want = t;
        break;
      }
  // An unknown type name gives null just like a component that is not there; scripts get no error
  // for a misspelt name.
  if (!want) return nullptr;
  for (Component* c : so->GetAllComponents()) {
    const meta::TypeInfo* t = meta::Registry::Get().FindForObject(c);
    // Derived types count as a match: asking for "Behaviour" returns the first component whose
    // class descends from it. The order of GetAllComponents decides between several matches, and a
    // component without registered type information is skipped.
    if (t && t->DerivesFrom(want)) return c;
  }
  return nullptr;
}

// Returns the component already there, if one matches, instead of adding a second; a component of
// a derived type is enough. So adding "Behaviour" to an object that has some derived behaviour
// returns that one and creates nothing. The object must not be null, because it is dereferenced
// once the lookup finds nothing.
Component* AddByName(SceneObject* so, const std::string& name) {
  if (Component* c = ComponentByName(so, name)) return c;
  Object* added = meta::AddComponent(*so, name);
  if (!added) throw std::runtime_error("cannot add component " + name);
  return dynamic_cast<Component*>(added);
}
}  // namespace

// These members are also what Transform and Behaviour inherit through Base. GetComponent searches
// the whole scene object that owns the component, so it can return the very component it was
// called on, and gives null when there is no owner.
void RegisterComponentLua(Registry& r) {
  r.Class<Component>("Component")
      .Base<Object>()
      .Property("sceneObject", &Component::sceneObject)
      .Property("transform", &Component::transform)
      .Property("tag", &Component::tag)
      .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .Method("CompareTag", [](const Component& c, const std::string& t) { return c.CompareTag(t); })
      .Method("GetComponent", [](const Component& c, const std::string& n) { return ComponentByName(c.sceneObject(), n); });
}

// The enum is nested in Transform in C++ but gets a script name of its own, beside the classes.
void RegisterSpaceLua(Registry& r) {
  r.Enum<Transform::Space>("Space").Value("World", Transform::Space::World).Value("Self", Transform::Space::Self);
}

// Properties given two accessors can be written; lossyScale, the direction vectors, root and
// childCount have a getter only. Overloads pairs a short lambda with the full member for
// Translate, Rotate and LookAt: a pointer to a member function carries no default arguments, so
// the short call must be written out for C++ to fill them in. SetParent does the same with two
// lambdas, where the second lets the script choose the value of stays.
void RegisterTransformLua(Registry& r) {
  r.Class<Transform>("Transform")
      .Base<Component>()
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("forward", &Transform::forward)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("parent", &Transform::parent, &Transform::set_parent)
      .Property("root", &Transform::root)
      .Property("childCount", &Transform::childCount)
      .Overloads("SetParent", [](Transform& t, Transform* p) { t.SetParent(p); },
                 [](Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); })
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", [](const Transform& t, const std::string& path) { return t.Find(path); })
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("DetachChildren", &Transform::DetachChildren)
      .Overloads("Translate", [](Transform& t, Vector3 d) { t.Translate(d); }, &Transform::Translate)
      .Overloads("Rotate", [](Transform& t, Vector3 e) { t.Rotate(e); }, &Transform::Rotate)
      .Method("RotateAround", &Transform::RotateAround)
      .Overloads("LookAt", [](Transform& t, Vector3 p) { t.LookAt(p); }, &Transform::LookAt)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("GetPath", &Transform::GetPath);
}

// Adds just the enabled switch; isActiveAndEnabled comes from Component.
void RegisterBehaviourLua(Registry& r) {
  r.Class<Behaviour>("Behaviour")
      .Base<Component>()
      .Property("enabled", &Behaviour::enabled, &Behaviour::set_enabled);
}

// Scripts make scene objects through SceneObject::Create, with or without a name, not through a
// C++ constructor. Find, FindWithTag and Instantiate take no receiving object. GetComponent and
// AddComponent go through the helpers above, so adding a type that is already present returns the
// existing component. activeSelf and activeInHierarchy have no setter; SetActive is the way to
// change the state.
void RegisterSceneObjectLua(Registry& r) {
  r.Class<SceneObject>("SceneObject")
      .Base<Object>()
      .CtorWith([]() { return SceneObject::Create(); },
                [](const std::string& name) { return SceneObject::Create(name); })
      .Property("transform", &SceneObject::transform)
      .Property("activeSelf", &SceneObject::activeSelf)
      .Property("activeInHierarchy", &SceneObject::activeInHierarchy)
      .Property("tag", [](const SceneObject& o) { return o.tag(); }, [](SceneObject& o, std::string t) { o.set_tag(std::move(t)); })
      .Property("layer", &SceneObject::layer, &SceneObject::set_layer)
      .Method("SetActive", &SceneObject::SetActive)
      .Method("CompareTag", [](const SceneObject& o, const std::string& t) { return o.CompareTag(t); })
      .Method("GetComponent", [](const SceneObject& o, const std::string& n) { return ComponentByName(&o, n); })
      .Method("AddComponent", [](SceneObject& o, const std::string& n) { return AddByName(&o, n); })
      .Method("Find", [](const std::string& path) { return SceneObject::Find(path); })
      .Method("FindWithTag", [](const std::string& tag) { return SceneObject::FindWithTag(tag); })
      .Overloads("Instantiate", [](SceneObject* original) { return SceneObject::Instantiate(original); },
                 [](SceneObject* original, Transform* parent) { return SceneObject::Instantiate(original, parent); })
      .Method("KeepAcrossLoads", &SceneObject::KeepAcrossLoads);
}

// Key codes as the input queue reads them (the root object's key events name them too).
void RegisterKeyCodeLua(Registry& r) {
  using K = KeyCode;
  // Scripts see each enumerator under its C++ name, so a new key in KeyCode stays unknown to them
  // until it gets a line here. RegisterEngineCoreLua does not call this function; it needs its own
  // call.
  r.Enum<K>("KeyCode")
      .Value("None", K::None)
      .Value("Backspace", K::Backspace)
      .Value("Tab", K::Tab)
      .Value("Return", K::Return)
      .Value("Escape", K::Escape)
      .Value("Space", K::Space)
      .Value("Alpha0", K::Alpha0)
      .Value("Alpha1", K::Alpha1)
      .Value("Alpha2", K::Alpha2)
      .Value("Alpha3", K::Alpha3)
      .Value("Alpha4", K::Alpha4)
      .Value("Alpha5", K::Alpha5)
      .Value("Alpha6", K::Alpha6)
      .Value("Alpha7", K::Alpha7)
      .Value("Alpha8", K::Alpha8)
      .Value("Alpha9", K::Alpha9)
      .Value("A", K::A)
      .Value("B", K::B)
      .Value("C", K::C)
      .Value("D", K::D)
      .Value("E", K::E)
      .Value("F", K::F)
      .Value("G", K::G)
      .Value("H", K::H)
      .Value("I", K::I)
      .Value("J", K::J)
      .Value("K", K::K)
      .Value("L", K::L)
      .Value("M", K::M)
      .Value("N", K::N)
      .Value("O", K::O)
      .Value("P", K::P)
      .Value("Q", K::Q)
      .Value("R", K::R)
      .Value("S", K::S)
      .Value("T", K::T)
      .Value("U", K::U)
      .Value("V", K::V)
      .Value("W", K::W)
      .Value("X", K::X)
      .Value("Y", K::Y)
      .Value("Z", K::Z)
      .Value("Delete", K::Delete)
      .Value("UpArrow", K::UpArrow)
      .Value("DownArrow", K::DownArrow)
      .Value("RightArrow", K::RightArrow)
      .Value("LeftArrow", K::LeftArrow)
      .Value("Home", K::Home)
      .Value("End", K::End)
      .Value("PageUp", K::PageUp)
      .Value("PageDown", K::PageDown)
      .Value("F1", K::F1)
      .Value("F2", K::F2)
      .Value("F3", K::F3)
      .Value("F4", K::F4)
      .Value("F5", K::F5)
      .Value("F6", K::F6)
      .Value("F7", K::F7)
      .Value("F8", K::F8)
      .Value("F9", K::F9)
      .Value("F10", K::F10)
      .Value("F11", K::F11)
      .Value("F12", K::F12)
      .Value("RightShift", K::RightShift)
      .Value("LeftShift", K::LeftShift)
      .Value("RightControl", K::RightControl)
      .Value("LeftControl", K::LeftControl)
      .Value("RightAlt", K::RightAlt)
      .Value("LeftAlt", K::LeftAlt)
      .Value("Menu", K::Menu)
      .Value("Mouse0", K::Mouse0)
      .Value("Mouse1", K::Mouse1)
      .Value("Mouse2", K::Mouse2)
      .Value("Mouse3", K::Mouse3)
      .Value("Mouse4", K::Mouse4)
      .Value("Mouse5", K::Mouse5)
      .Value("Mouse6", K::Mouse6);
}

// How an animation curve or clip behaves past its ends.
void RegisterWrapModeLua(Registry& r) {
  // Like the key codes, this is not part of RegisterEngineCoreLua and is registered by a call of
  // its own.
  r.Enum<WrapMode>("WrapMode")
      .Value("Default", WrapMode::Default).Value("Once", WrapMode::Once).Value("Loop", WrapMode::Loop)
      .Value("PingPong", WrapMode::PingPong).Value("ClampForever", WrapMode::ClampForever);
}

// Parents are registered before the classes that name them in Base: Object before Component and
// SceneObject, Component before Transform and Behaviour. Keep that order when adding a class.
void RegisterEngineCoreLua(Registry& r) {
  RegisterVector2Lua(r);
  RegisterVector3Lua(r);
  RegisterVector4Lua(r);
  RegisterQuaternionLua(r);
  RegisterColorLua(r);
  RegisterObjectLua(r);
  RegisterComponentLua(r);
  RegisterSpaceLua(r);
  RegisterTransformLua(r);
  RegisterBehaviourLua(r);
  RegisterSceneObjectLua(r);
}

}  // namespace engine::core_lua
