#pragma once
// Named material properties (floats, vectors, texture names) kept in the material's data, so a
// copied material carries them. Reading a property the material does not have is a checked
// error, never a silent zero.

#include <string>
#include <string_view>

#include "engine/math/vector4.h"
#include "engine/res/assets.h"

namespace engine::render {

// True for a property set on the material or declared by its shader.
bool HasProperty(const res::Material& m, std::string_view name);
void SetFloat(res::Material& m, std::string_view name, float v);
void SetVector(res::Material& m, std::string_view name, Vector4 v);
void SetTexture(res::Material& m, std::string_view name, std::string texture);
// Throw std::out_of_range naming the property when it is missing or of another kind.
float GetFloat(const res::Material& m, std::string_view name);
Vector4 GetVector(const res::Material& m, std::string_view name);
std::string GetTexture(const res::Material& m, std::string_view name);

}  // namespace engine::render
