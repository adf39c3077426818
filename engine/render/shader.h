#pragma once
// Shaders as named parameter sets: what content declares (its property names) and whether the
// device runs it. Content registers the shaders it ships; lookup is by name.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Shader {
 public:
  std::string name;
  bool isSupported = true;
  std::vector<std::string> properties;

  // The registered shader of that name; null for a name nobody registered.
  static const Shader* Find(std::string_view name);
  // Adds or replaces the shader of that name.
  static void Register(Shader shader);
  static void Clear();
};

}  // namespace engine
