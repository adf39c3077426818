/*
 * Turns parsed JSON into trees of plain scene nodes, checking the type of each known member before
 * reading it. One recursive function does the work for both templates and scene files, and any
 * mismatch throws, so no partial tree is returned. The builder that makes real objects is only
 * stored here and is never called by the parser.
 */
#include "engine/res/scene_file.h"

#include <stdexcept>

namespace engine::res {

namespace {
using nlohmann::json;

[[noreturn]] void Bad(const std::string& what) { throw std::runtime_error("scene file: " + what); }

// Members that are absent keep the SceneNode defaults, and unknown keys are skipped without an
// error. The depth test comes first, so the recursion stops before it reads a node that lies too
// deep.
SceneNode ParseNode(const json& j, int depth) {
  if (depth > kMaxSceneDepth) Bad("objects nested too deeply");
  if (!j.is_object()) Bad("scene object is not an object");
  SceneNode n;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    if (k == "name") {
      if (!v.is_string()) Bad("'name' is not text");
      n.name = v.get<std::string>();
    } else if (k == "tag") {
      if (!v.is_string()) Bad("'tag' is not text");
      n.tag = v.get<std::string>();
    } else if (k == "layer") {
      // Only whole numbers pass: 3 is accepted, 3.0 is refused.
      if (!v.is_number_integer()) Bad("'layer' is not an integer");
      n.layer = v.get<int>();
    } else if (k == "active") {
      if (!v.is_boolean()) Bad("'active' is not a boolean");
      n.active = v.get<bool>();
    } else if (k == "transform") {
      if (!v.is_object()) Bad("'transform' is not an object");
      n.transform = v;
    } else if (k == "components") {
      if (!v.is_array()) Bad("'components' is not a list");
      for (const json& c : v) {
        // The order matters: indexing a const json object with a missing key is undefined, so
        // contains() must come first.
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
          Bad("component without a type name");
        // Without "values" the spec holds an empty object, so its reader always finds an object
        // there.
        ComponentSpec spec{c["type"].get<std::string>(), json::object()};
        if (c.contains("values")) {
          if (!c["values"].is_object()) Bad("'values' of " + spec.type + " is not an object");
          spec.values = c["values"];
        }
        n.components.push_back(std::move(spec));
      }
    } else if (k == "children") {
      if (!v.is_array()) Bad("'children' is not a list");
      for (const json& c : v) n.children.push_back(ParseNode(c, depth + 1));
    }
  }
  return n;
}

SceneBuilder& Builder() {
  static SceneBuilder builder;
  return builder;
}
}  // namespace

// The root counts as depth 0 here but as 1 in a scene file, so a template may hold 65 levels and a
// scene file 64.
SceneNode ParseSceneNode(const nlohmann::json& j) { return ParseNode(j, 0); }

SceneFile ParseSceneFile(const nlohmann::json& j) {
  SceneFile f;
  // The "roots" key alone picks the form. {"name": "Cube"} has none, so it becomes one root and
  // the file is named "Cube" too; a non-object also takes the second branch and is refused by
  // ParseNode.
  if (j.is_object() && j.contains("roots")) {
    if (j.contains("name")) {
      if (!j["name"].is_string()) Bad("'name' is not text");
      f.name = j["name"].get<std::string>();
    }
    if (!j["roots"].is_array()) Bad("'roots' is not a list");
    for (const auto& r : j["roots"]) f.roots.push_back(ParseNode(r, 1));
  } else {
    f.roots.push_back(ParseNode(j, 1));
    f.name = f.roots.back().name;
  }
  return f;
}

// Replaces the stored function in place, so a reference obtained earlier from GetSceneBuilder sees
// the new one.
void SetSceneBuilder(SceneBuilder builder) { Builder() = std::move(builder); }
const SceneBuilder& GetSceneBuilder() { return Builder(); }

}  // namespace engine::res
