/*
 * Builds an object tree from a parsed scene node in three passes, so that no component wakes half
 * set. Create makes the objects inactive and fills two lists, one of member values still to set
 * and one of wanted active states. BuildSceneTree then sets the values, by which time the whole
 * tree exists for references to search, and last applies the active states. An error in the first
 * two passes destroys what was built and goes on to the caller.
 */
#include "framework/startup/scene_builder.h"

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/core/transform.h"
#include "engine/meta/type_info.h"

namespace framework {

namespace {

using engine::SceneObject;
using engine::res::SceneNode;
using nlohmann::json;

struct PendingValue {
  engine::Object* component;
  std::string where;  // "object/Component.member" for error texts
  std::string member;
  json value;
};

// Integers pass as well as fractions: [0, 1, 2.5] gives (0, 1, 2.5), while [0, 1] throws.
engine::Vector3 Vec(const json& j, const std::string& what) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
    throw std::runtime_error(what + " is not three numbers");
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// A value left out keeps what the new object has; an unknown key throws, so a misspelt one is
// reported.
void ApplyTransform(engine::Transform& t, const json& j, const std::string& where) {
  for (const auto& [k, v] : j.items()) {
    if (k == "localPosition") t.set_localPosition(Vec(v, where + ".localPosition"));
    else if (k == "localEulerAngles") t.set_localEulerAngles(Vec(v, where + ".localEulerAngles"));
    else if (k == "localScale") t.set_localScale(Vec(v, where + ".localScale"));
    else throw std::runtime_error(where + ": unknown transform value \"" + k + "\"");
  }
}

SceneObject* Create(const SceneNode& node, engine::Transform* parent, std::vector<PendingValue>& values,
                    std::vector<std::pair<SceneObject*, bool>>& actives, const std::string& path) {
  SceneObject* o = SceneObject::Create(node.name);
  // Built inactive: components wake only once every value of the tree is in place.
  o->SetActive(false);
  // Parents are recorded before their children and before the calls below can throw. The first
  // entry is thus the tree's top, which the clean-up needs when Create fails without returning it.
  actives.emplace_back(o, node.active);
  if (parent) o->transform()->SetParent(parent, false);
  o->set_tag(node.tag);
  o->set_layer(node.layer);
  ApplyTransform(*o->transform(), node.transform, path);
  for (const auto& c : node.components) {
    engine::Object* comp = engine::meta::AddComponent(*o, c.type);
    if (!comp) throw std::runtime_error(path + ": unknown component type \"" + c.type + "\"");
    // Only queued here, since a reference may name an object that comes later in the tree.
    for (const auto& [member, value] : c.values.items())
      values.push_back({comp, path + "/" + c.type + "." + member, member, value});
  }
  for (const auto& child : node.children)
    Create(child, o->transform(), values, actives, path + "/" + child.name);
  return o;
}

SceneObject* Resolve(SceneObject* root, const std::string& path) {
  if (path == "." || path.empty()) return root;
  engine::Transform* t = root->transform()->Find(path);
  return t ? t->sceneObject() : nullptr;
}

// A reference names an object; a member of a component type takes that object's component.
void SetReference(engine::Object& component, const std::string& member, SceneObject& target) {
  // The object itself is tried first, then its components in order until one fits. If none does,
  // the bare throw passes on the first error, not the last component's.
  try {
    engine::meta::SetMember(component, member, engine::lua::Value(engine::Ref<engine::Object>(&target)));
    return;
  } catch (const std::exception&) {
    for (engine::Component* c : target.GetAllComponents()) {
      try {
        engine::meta::SetMember(component, member, engine::lua::Value(engine::Ref<engine::Object>(c)));
        return;
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}

}  // namespace

SceneObject* BuildSceneTree(const SceneNode& node, engine::Transform* parent) {
  std::vector<PendingValue> values;
  std::vector<std::pair<SceneObject*, bool>> actives;
  SceneObject* root = nullptr;
  try {
    root = Create(node, parent, values, actives, node.name);
    for (const PendingValue& v : values) {
      try {
        // A $ref that is not a string gives no target and fails like a path that finds nothing.
        if (v.value.is_object() && v.value.contains("$ref")) {
          const json& ref = v.value["$ref"];
          SceneObject* target = ref.is_string() ? Resolve(root, ref.get<std::string>()) : nullptr;
          if (!target) throw std::runtime_error("reference " + ref.dump() + " names no object");
          SetReference(*v.component, v.member, *target);
        } else {
          engine::meta::SetMember(*v.component, v.member, v.value);
        }
      } catch (const std::exception& e) {
        throw std::runtime_error(v.where + ": " + e.what());
      }
    }
  } catch (...) {
    if (root) engine::Object::DestroyImmediate(root);
    else if (!actives.empty()) engine::Object::DestroyImmediate(actives.front().first);
    throw;
  }
  // Children first, then the root, so the whole tree wakes in one go when the root turns on.
  for (auto it = actives.rbegin(); it != actives.rend(); ++it) it->first->SetActive(it->second);
  return root;
}

// The parent may come as a transform or as a scene object; null or another type builds at the
// active scene's root.
void InstallSceneBuilder() {
  engine::res::SetSceneBuilder([](const SceneNode& node, engine::Object* parent) -> engine::Object* {
    auto* p = dynamic_cast<engine::Transform*>(parent);
    if (!p)
      if (auto* so = dynamic_cast<SceneObject*>(parent)) p = so->transform();
    return BuildSceneTree(node, p);
  });
}

}  // namespace framework
