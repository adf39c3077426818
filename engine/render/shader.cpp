#include "engine/render/shader.h"

#include <algorithm>
#include <memory>

namespace engine::render {

namespace {
std::vector<std::unique_ptr<ShaderInfo>>& Library() {
  static std::vector<std::unique_ptr<ShaderInfo>> shaders;
  return shaders;
}
}  // namespace

const ShaderInfo* Shader::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const auto& s : Library())
    if (s->name == name) return s.get();
  return nullptr;
}

void Shader::Register(ShaderInfo info) {
  for (auto& s : Library())
    if (s->name == info.name) {
      *s = std::move(info);
      return;
    }
  Library().push_back(std::make_unique<ShaderInfo>(std::move(info)));
}

void Shader::Clear() { Library().clear(); }

}  // namespace engine::render
