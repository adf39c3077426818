#pragma once
// Shaders as named parameter sets: what content declares (its property names) and whether the
// device runs it. Lookup by name; an unknown name is no shader.

#include <string>
#include <string_view>
#include <vector>

namespace engine::render {

struct ShaderInfo {
  std::string name;
  bool isSupported = true;
  std::vector<std::string> properties;
};

class Shader {
 public:
  // Null for a name nobody registered.
  static const ShaderInfo* Find(std::string_view name);
  // Adds or replaces the shader of that name.
  static void Register(ShaderInfo info);
  static void Clear();
};

}  // namespace engine::render
