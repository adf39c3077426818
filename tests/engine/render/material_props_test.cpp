/*
 * Checks that a material keeps its properties by kind, that asking for an absent one throws, and
 * that names declared by the material's shader count too. Shaders are registered by name in a
 * registry reached through static calls, so the test that fills it also clears it.
 */
#include <gtest/gtest.h>

#include "engine/render/material_props.h"
#include "engine/render/shader.h"

namespace engine::render {
namespace {

TEST(MaterialProps, KindsAreKeptApartAndMissingOnesAreCheckedErrors) {
  res::Material m;
  m.set_name("card");
  SetFloat(m, "_f", 1.5f);
  SetVector(m, "_v", {1, 2, 3, 4});
  SetTexture(m, "_MainTex_1", "back");
  EXPECT_TRUE(HasProperty(m, "_f"));
  EXPECT_FALSE(HasProperty(m, "_none"));
  EXPECT_FLOAT_EQ(GetFloat(m, "_f"), 1.5f);
  EXPECT_FLOAT_EQ(GetVector(m, "_v").w, 4);
  EXPECT_EQ(GetTexture(m, "_MainTex_1"), "back");
  // Caught by hand because the message text is compared as well; ADD_FAILURE covers the case where
  // nothing is thrown.
  try {
    GetFloat(m, "_none");
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "material \"card\" has no property \"_none\"");
  }
  EXPECT_THROW(GetFloat(m, "_v"), std::out_of_range);  // a vector is not a float
  res::Material copy;
  copy.data = m.data;  // an instance copy carries the properties
  EXPECT_EQ(GetTexture(copy, "_MainTex_1"), "back");
}

TEST(MaterialProps, PropertiesTheShaderDeclaresCountAsTheMaterials) {
  res::Material m;
  m.shader = "Glow";
  EXPECT_FALSE(HasProperty(m, "_Glow"));  // not registered yet
  Shader::Register({"Glow", true, {"_Glow", "_Tint"}});
  EXPECT_TRUE(HasProperty(m, "_Glow"));
  EXPECT_FALSE(HasProperty(m, "_Other"));
  // The material itself is not touched here, so its answers must follow whatever is registered
  // under the shader name at the time of the call.
  Shader::Register({"Glow", false, {"_Other"}});  // same name: replaced
  EXPECT_FALSE(HasProperty(m, "_Glow"));
  EXPECT_TRUE(HasProperty(m, "_Other"));
  ASSERT_NE(Shader::Find("Glow"), nullptr);
  EXPECT_FALSE(Shader::Find("Glow")->isSupported);
  EXPECT_EQ(Shader::Find(""), nullptr);
  Shader::Clear();
  EXPECT_EQ(Shader::Find("Glow"), nullptr);
  EXPECT_FALSE(HasProperty(m, "_Other"));
}

}  // namespace
}  // namespace engine::render
