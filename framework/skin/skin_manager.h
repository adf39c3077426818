#pragma once
// Numbered skins of the interface. The manager keeps the current skin number, the folder the
// skin folders are in and a cache of skin sprites, and tells every registered behaviour when the
// skin changes; a behaviour paints its image with the sprite of its skin name in its skin.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/res/assets.h"
#include "engine/ui/graphic.h"

namespace framework {

class SkinBehaviour;

class SkinManager {
 public:
  static std::shared_ptr<SkinManager> GetInstance();

  int skinIndex = 1;
  std::map<std::string, engine::Ref<engine::res::Sprite>> skins;
  std::vector<engine::Ref<SkinBehaviour>> skinBehaviours;
  std::string loadpath;

  // The typed loads of a texture and a sprite by resource path; they default to the registry's
  // ResourceManager.
  std::function<engine::res::Texture*(const std::string&)> loadTexture;
  std::function<engine::res::Sprite*(const std::string&)> loadSprite;

  void SetLoadPath(const std::string& resPath) { loadpath = resPath; }
  bool LoadSprite(const std::string& path, engine::SceneObject* go);
  engine::res::Sprite* GetSprite(const std::string& path) const;
  void AttachBehaviour(SkinBehaviour* skin);
  void DetachBehaviour(SkinBehaviour* skin);
  void Clear();
  void Replace(int index);

  SkinManager();

 private:
  // Sprites made from background textures; kept while images may show them.
  std::vector<std::unique_ptr<engine::res::Sprite>> made_;
};

class SkinBehaviour : public engine::Behaviour {
 public:
  std::string skinName;
  engine::Ref<engine::ui::Image> skinObject;
  int currentSkin = 1;
  std::shared_ptr<SkinManager> manager;

  void Init();
  void ReplaceSkin(int index);
  void ReplaceSkin(const std::string& skinPath);

  // The name with every "skin" followed by the skin number ("skin_btn" in skin 2: "skin2_btn").
  static std::string SkinPathOf(const std::string& name, int skin);

  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override;

 protected:
  void Awake() override { Init(); }
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Show(engine::res::Sprite* sprite);
  bool HasSprite() const;
};

}  // namespace framework
