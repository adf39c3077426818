#pragma once
// Typed assets loaded from bundles. The exact (most derived) type matters to the asset caches:
// a loaded texture is always a Texture2D, never the general Texture, and every asset is more
// specific than Asset.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/res/scene_file.h"

namespace engine::res {

class Asset : public Object {
 public:
  // The asset's file name inside its bundle, extension included.
  const std::string& file() const { return file_; }
  void set_file(std::string f) { file_ = std::move(f); }
  std::string ToString() const override;
  virtual const char* TypeName() const = 0;

 protected:
  Asset() = default;

 private:
  std::string file_;
};

// Text and raw bytes (.txt, .json, .xml, .bytes, .lua.bytes).
class TextAsset final : public Asset {
 public:
  explicit TextAsset(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& text() const { return bytes_; }
  const std::string& bytes() const { return bytes_; }
  const char* TypeName() const override { return "TextAsset"; }

 private:
  std::string bytes_;
};

// The general texture type; never the exact type of a loaded asset.
class Texture : public Asset {
 public:
  int width = 0;
  int height = 0;

 protected:
  Texture() = default;
};

class Texture2D final : public Texture {
 public:
  std::string format;   // "png" or "jpeg"
  std::string encoded;  // the file's bytes, undecoded
  const char* TypeName() const override { return "Texture2D"; }
};

class Sprite final : public Asset {
 public:
  Ref<Texture2D> texture;
  float rect[4] = {0, 0, 0, 0};  // x, y, width, height in texture pixels
  float pivot[2] = {0.5f, 0.5f};
  float pixelsPerUnit = 100.0f;
  const char* TypeName() const override { return "Sprite"; }
};

class AudioClip final : public Asset {
 public:
  float length = 0;  // seconds
  int channels = 0;
  int frequency = 0;
  int samples = 0;
  std::string data;  // encoded audio, not decoded
  const char* TypeName() const override { return "AudioClip"; }
};

class Font final : public Asset {
 public:
  std::string data;
  const char* TypeName() const override { return "Font"; }
};

// JSON-backed data assets: materials, animator controllers, skeleton data, other data assets.
class JsonAsset : public Asset {
 public:
  nlohmann::json data;
};

class Material final : public JsonAsset {
 public:
  std::string shader;
  const char* TypeName() const override { return "Material"; }
};

class AnimatorController final : public JsonAsset {
 public:
  const char* TypeName() const override { return "AnimatorController"; }
};

class SkeletonDataAsset final : public JsonAsset {
 public:
  const char* TypeName() const override { return "SkeletonDataAsset"; }
};

class DataAsset final : public JsonAsset {
 public:
  std::string dataType;  // the data class the content names, e.g. a line table type
  const char* TypeName() const override { return "DataAsset"; }
};

class ObjectTemplate final : public Asset {
 public:
  SceneNode root;
  const char* TypeName() const override { return "ObjectTemplate"; }
};

class SceneAsset final : public Asset {
 public:
  SceneFile scene;
  const char* TypeName() const override { return "SceneAsset"; }
};

// Which bundles each bundle needs, by "res/" + bundle file name.
class DependencyManifest final : public Asset {
 public:
  std::map<std::string, std::vector<std::string>> direct;
  std::vector<std::string> variants;

  // Every bundle that name needs, directly or not, dependencies before their dependants, each
  // once. Cycles end the walk instead of recursing; an unknown name needs nothing.
  std::vector<std::string> GetAllDependencies(const std::string& name) const;
  std::vector<std::string> GetDirectDependencies(const std::string& name) const;
  const std::vector<std::string>& GetVariantBundles() const { return variants; }
  const char* TypeName() const override { return "DependencyManifest"; }
};

// Type tag written in manifest.json for each asset kind.
namespace asset_type {
inline constexpr const char* kText = "Text";
inline constexpr const char* kTexture = "Texture2D";
inline constexpr const char* kSprite = "Sprite";
inline constexpr const char* kAudio = "AudioClip";
inline constexpr const char* kFont = "Font";
inline constexpr const char* kMaterial = "Material";
inline constexpr const char* kAnimator = "AnimatorController";
inline constexpr const char* kSkeleton = "SkeletonData";
inline constexpr const char* kData = "DataAsset";
inline constexpr const char* kTemplate = "ObjectTemplate";
inline constexpr const char* kScene = "Scene";
inline constexpr const char* kManifest = "DependencyManifest";
}  // namespace asset_type

// Keeps an object made at run time for the scripts (a downloaded picture, archive or clip) until
// it is destroyed, however many refer to it, and returns it. Destroyed ones are let go at the
// next call (through the frame loop's graveyard when one runs, so memory outlasts the frame).
Object* KeepUntilDestroyed(std::unique_ptr<Object> object);
template <class T>
T* KeepUntilDestroyed(std::unique_ptr<T> object) {
  return static_cast<T*>(KeepUntilDestroyed(std::unique_ptr<Object>(std::move(object))));
}

// True for the type tags above.
bool IsKnownAssetType(const std::string& type);

// The type tag a packer gives a source file, by its extension; empty for files it skips.
// ".template.json" and ".scene.json" are trees, ".mat.json" materials, ".controller.json"
// animators, ".skel.json" skeleton data, ".asset.json" data assets, ".manifest.json" dependency
// manifests; other .json, .txt, .xml and .bytes are text.
std::string AssetTypeForFile(const std::string& fileName);

// The asset name for a source file: the file name without the extension its type claims
// ("icon.png" -> "icon", "LoginPanel.template.json" -> "LoginPanel", "Message.lua.bytes" keeps
// its full name so the Lua loader finds it by file name).
std::string AssetNameForFile(const std::string& fileName);

}  // namespace engine::res
