/*
 * Keeps a process-wide list of shaders, looked up by exact name.
 */
#include "engine/render/shader.h"

#include <memory>

namespace engine {

namespace {
// Held by pointer, so a growing list does not move shaders that Find has handed out.
std::vector<std::unique_ptr<Shader>>& Library() {
  static std::vector<std::unique_ptr<Shader>> shaders;
  return shaders;
}
}  // namespace

const Shader* Shader::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const auto& s : Library())
    if (s->name == name) return s.get();
  return nullptr;
}

void Shader::Register(Shader shader) {
  for (auto& s : Library())
    if (s->name == shader.name) {
      *s = std::move(shader);
      return;
    }
  Library().push_back(std::make_unique<Shader>(std::move(shader)));
}

// Pointers from Find dangle after this.
void Shader::Clear() { Library().clear(); }

}  // namespace engine
