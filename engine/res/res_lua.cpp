/*
 * Declares the asset classes and the bundle class to the script registry, so that scripts see the
 * same inheritance as C++. Each class is declared after the base it names, and a new one should
 * keep that order. Members are bound either directly or through small lambdas where the C++
 * signature does not suit a script call.
 */
#include "engine/res/res_lua.h"

#include "engine/lua/bind.h"
#include "engine/res/bundle.h"

namespace engine::res {

void RegisterResLua(engine::lua::Registry& r) {
  {
    auto c = r.Class<Asset>("Asset");
    // The base link is made only when engine::Object already has a type entry, so registering that
    // class later leaves Asset without it.
    if (meta::TypeOf<engine::Object>()) c.Base<engine::Object>();
    c.Property("name", [](const Asset& a) { return a.name(); }).Property("file", [](const Asset& a) { return a.file(); });
  }
  // The bytes go over as pointer and length, so their size does not hang on a terminating zero.
  r.Class<TextAsset>("TextAsset")
      .Base<Asset>()
      .Property("text", [](const TextAsset& a) { return a.text(); })
      .Property("bytes", [](const TextAsset& a) { return engine::lua::LuaBytes(a.bytes().data(), a.bytes().size()); });
  r.Class<Texture>("Texture").Base<Asset>().Field("width", &Texture::width, true).Field("height", &Texture::height, true);
  r.Class<Texture2D>("Texture2D").Base<Texture>();
  // Hands out the plain pointer held by the sprite's Ref, not the Ref itself.
  r.Class<Sprite>("Sprite")
      .Base<Asset>()
      .Property("texture", [](const Sprite& s) { return s.texture.get(); })
      .Field("pixelsPerUnit", &Sprite::pixelsPerUnit, true);
  r.Class<AudioClip>("AudioClip")
      .Base<Asset>()
      .Field("length", &AudioClip::length, true)
      .Field("channels", &AudioClip::channels, true)
      .Field("frequency", &AudioClip::frequency, true)
      .Field("samples", &AudioClip::samples, true);
  r.Class<Font>("Font").Base<Asset>();
  r.Class<JsonAsset>("JsonAsset").Base<Asset>();
  r.Class<Material>("Material").Base<JsonAsset>().Field("shader", &Material::shader, true);
  r.Class<AnimatorController>("AnimatorController").Base<JsonAsset>();
  r.Class<DataAsset>("DataAsset").Base<JsonAsset>();
  r.Class<ObjectTemplate>("ObjectTemplate").Base<Asset>();
  // The lambda for GetVariantBundles fixes the script call to no arguments.
  r.Class<DependencyManifest>("DependencyManifest")
      .Base<Asset>()
      .Method("GetAllDependencies", &DependencyManifest::GetAllDependencies)
      .Method("GetDirectDependencies", &DependencyManifest::GetDirectDependencies)
      .Method("GetVariantBundles",
              [](const DependencyManifest& m) { return m.GetVariantBundles(); });
  {
    auto c = r.Class<ResourceBundle>("ResourceBundle");
    if (meta::TypeOf<engine::Object>()) c.Base<engine::Object>();
    // Scripts cannot pass a C++ type, so the test is for Asset, which any decoded asset passes:
    // the first name match is returned whatever its kind, or null when none matches. Unload keeps
    // its flag, and passing true destroys the assets that scripts loaded from this bundle.
    c.Method("LoadAsset", [](ResourceBundle& b, const std::string& name) { return b.LoadAsset<Asset>(name); })
        .Method("GetAllAssetNames", &ResourceBundle::GetAllAssetNames)
        .Method("Unload", &ResourceBundle::Unload);
  }
}

}  // namespace engine::res
