/*
 * Each recording method appends one record to a public vector, so the order of the calls is the
 * order of the list. All kinds share one record layout, and `kind` tells how to read it: `a` is a
 * texture or property name, `b` a second name where there is one, `value` the numbers.
 */
#pragma once
// A camera command buffer as data: the commands it would run, in order, as readable records.

#include <string>
#include <vector>

namespace engine {

enum class CameraEvent { BeforeForwardOpaque = 0, AfterSkybox = 1 };

// Recording methods fill this by position in braces, so reordering or inserting fields changes
// what they write.
struct RenderCommand {
  enum class Kind { GetTemporaryRT, ReleaseTemporaryRT, Blit, SetGlobalFloat, SetGlobalVector, SetGlobalTexture };
  Kind kind;
  std::string a, b;       // names: texture (and destination / material)
  int width = 0, height = 0;
  float value[4] = {0, 0, 0, 0};
  // Compares every field whatever the kind, so fields a kind does not use must keep their defaults
  // or equal commands would differ. Floats compare exactly, and a NaN makes a record unequal even
  // to itself.
  bool operator==(const RenderCommand& o) const {
    return kind == o.kind && a == o.a && b == o.b && width == o.width && height == o.height &&
           value[0] == o.value[0] && value[1] == o.value[1] && value[2] == o.value[2] && value[3] == o.value[3];
  }
};

class CommandBuffer {
 public:
  std::string name;
  std::vector<RenderCommand> commands;
  void GetTemporaryRT(std::string id, int w, int h) {
    commands.push_back({RenderCommand::Kind::GetTemporaryRT, std::move(id), {}, w, h, {}});
  }
  void ReleaseTemporaryRT(std::string id) { commands.push_back({RenderCommand::Kind::ReleaseTemporaryRT, std::move(id), {}, 0, 0, {}}); }
  // `through` names the material, empty for a plain copy.
  void Blit(std::string from, std::string to, std::string through = {}) {
    RenderCommand c{RenderCommand::Kind::Blit, std::move(from), std::move(to), 0, 0, {}};
    c.value[0] = through.empty() ? 0.0f : 1.0f;
    commands.push_back(std::move(c));
  }
  void SetGlobalFloat(std::string n, float v) {
    RenderCommand c{RenderCommand::Kind::SetGlobalFloat, std::move(n), {}, 0, 0, {}};
    c.value[0] = v;
    commands.push_back(std::move(c));
  }
  void SetGlobalVector(std::string n, float x, float y, float z, float w) {
    RenderCommand c{RenderCommand::Kind::SetGlobalVector, std::move(n), {}, 0, 0, {}};
    c.value[0] = x, c.value[1] = y, c.value[2] = z, c.value[3] = w;
    commands.push_back(std::move(c));
  }
  void SetGlobalTexture(std::string n, std::string tex) {
    commands.push_back({RenderCommand::Kind::SetGlobalTexture, std::move(n), std::move(tex), 0, 0, {}});
  }
};

}  // namespace engine
