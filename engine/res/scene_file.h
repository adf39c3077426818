#pragma once
// Object templates and scene files: JSON trees of scene objects with their components and the
// member values set on them. Parsing is separate from instantiation, which belongs to whoever
// owns the scene graph (see SetSceneBuilder).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class Object;
}

namespace engine::res {

struct ComponentSpec {
  std::string type;         // type name known to the run-time type registry
  nlohmann::json values;    // member name -> value, as set in the scene (object)
};

struct SceneNode {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  nlohmann::json transform;  // object (may be empty): localPosition, localRotation, localScale, ...
  std::vector<ComponentSpec> components;
  std::vector<SceneNode> children;
};

struct SceneFile {
  std::string name;
  std::vector<SceneNode> roots;
};

// Nesting deeper than this is rejected rather than recursed into.
inline constexpr int kMaxSceneDepth = 64;

// Parses one node tree; throws std::runtime_error naming the offending member on bad input.
SceneNode ParseSceneNode(const nlohmann::json& j);

// A scene file: {"name": text, "roots": [node, ...]}, or a single node (one root).
SceneFile ParseSceneFile(const nlohmann::json& j);

// Creates the objects of a node tree under parent (null: the scene root) and returns the new
// root object. Installed by the scene graph's owner; without one, instantiation yields null.
using SceneBuilder = std::function<Object*(const SceneNode& node, Object* parent)>;
void SetSceneBuilder(SceneBuilder builder);
const SceneBuilder& GetSceneBuilder();

}  // namespace engine::res
