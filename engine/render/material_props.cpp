/*
 * Stores each property as a tagged JSON object under "properties" in the material's data, for
 * example {"kind": "float", "v": 0.5}. Setters go through Slot, which creates what is absent;
 * getters go through Find, which checks the tag, and throw through Missing. A name has one slot,
 * so setting it with another kind replaces the old value.
 */
#include "engine/render/material_props.h"

#include <stdexcept>

#include "engine/render/shader.h"

namespace engine::render {

namespace {
const nlohmann::json* Find(const res::Material& m, std::string_view name, const char* kind) {
  // On JSON that is not an object, find gives end(), so a material with null data leaves here too.
  auto props = m.data.find("properties");
  if (props == m.data.end() || !props->is_object()) return nullptr;
  auto it = props->find(std::string(name));
  if (it == props->end() || !it->is_object() || it->value("kind", "") != kind) return nullptr;
  // Points into the material's own JSON: use it before the data changes.
  return &*it;
}
[[noreturn]] void Missing(const res::Material& m, std::string_view name) {
  throw std::out_of_range("material \"" + m.name() + "\" has no property \"" + std::string(name) + "\"");
}
nlohmann::json& Slot(res::Material& m, std::string_view name) {
  // Indexing an array or a number by a string key throws, so such data is replaced by an empty
  // object first.
  if (!m.data.is_object()) m.data = nlohmann::json::object();
  return m.data["properties"][std::string(name)];
}
}  // namespace

bool HasProperty(const res::Material& m, std::string_view name) {
  auto props = m.data.find("properties");
  if (props != m.data.end() && props->is_object() && props->contains(std::string(name))) return true;
  // Or one its shader declares.
  if (const Shader* s = Shader::Find(m.shader))
    for (const std::string& p : s->properties)
      if (p == name) return true;
  return false;
}

void SetFloat(res::Material& m, std::string_view name, float v) { Slot(m, name) = {{"kind", "float"}, {"v", v}}; }

void SetVector(res::Material& m, std::string_view name, Vector4 v) {
  Slot(m, name) = {{"kind", "vector"}, {"v", {v.x, v.y, v.z, v.w}}};
}

void SetTexture(res::Material& m, std::string_view name, std::string texture) {
  Slot(m, name) = {{"kind", "texture"}, {"v", std::move(texture)}};
}

float GetFloat(const res::Material& m, std::string_view name) {
  const nlohmann::json* p = Find(m, name, "float");
  if (!p) Missing(m, name);
  return p->at("v").get<float>();
}

Vector4 GetVector(const res::Material& m, std::string_view name) {
  const nlohmann::json* p = Find(m, name, "vector");
  if (!p) Missing(m, name);
  const auto& v = p->at("v");
  return {v.at(0).get<float>(), v.at(1).get<float>(), v.at(2).get<float>(), v.at(3).get<float>()};
}

std::string GetTexture(const res::Material& m, std::string_view name) {
  const nlohmann::json* p = Find(m, name, "texture");
  if (!p) Missing(m, name);
  return p->at("v").get<std::string>();
}

}  // namespace engine::render
