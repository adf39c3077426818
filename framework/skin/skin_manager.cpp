/*
 * Loads skin sprites into a cache keyed by skin path and repaints images when the skin number
 * changes. Init attaches a behaviour to the shared manager; OnEnable then paints from the cache
 * alone, while Start loads what is missing. Replace stores the new number and passes it to the
 * attached behaviours, which load through the manager again. The load path must be set before a
 * sprite can load.
 */
#include "framework/skin/skin_manager.h"

#include <algorithm>

#include "engine/io/log.h"
#include "framework/core/lua_helper.h"
#include "framework/resource/resource_manager.h"

namespace framework {

using engine::Ref;
using engine::res::Sprite;

namespace {
// Looked up at each load and not kept, so the ResourceManager may be registered after the skin
// manager is made.
ResourceManager* Resources() { return dynamic_cast<ResourceManager*>(LuaHelper::GetResourceManager()); }

// The size test comes first because the subtraction would wrap around for a string shorter than
// the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

std::shared_ptr<SkinManager> SkinManager::GetInstance() {
  static std::shared_ptr<SkinManager> instance = std::make_shared<SkinManager>();
  return instance;
}

SkinManager::SkinManager() {
  loadTexture = [](const std::string& path) -> engine::res::Texture* {
    ResourceManager* res = Resources();
    if (!res) {
      engine::Log::Error("skin manager : no ResourceManager to load " + path);
      return nullptr;
    }
    return res->LoadAssetTexture(path);
  };
  loadSprite = [](const std::string& path) -> Sprite* {
    ResourceManager* res = Resources();
    if (!res) {
      engine::Log::Error("skin manager : no ResourceManager to load " + path);
      return nullptr;
    }
    return res->LoadAssetSprite(path);
  };
}

bool SkinManager::LoadSprite(const std::string& path, engine::SceneObject* go) {
  if (loadpath.empty()) {
    engine::Log::Error("skin manager : load path is null");
    return false;
  }
  // With load path "ui", skin 2 and path "skin2_btn" the file is "ui/skin2/skin2_btn.png". The
  // folder takes the manager's number and the path already carries the behaviour's, so the two
  // must change together.
  const std::string folder = loadpath + "/skin" + std::to_string(skinIndex) + "/";
  if (EndsWith(path, "background")) {
    auto* texture = dynamic_cast<engine::res::Texture2D*>(loadTexture ? loadTexture(folder + path + ".jpg") : nullptr);
    if (texture) {
      // Backgrounds load as textures, so a sprite spanning the whole picture is made here: 1920 by
      // 1080 gives the rectangle 0, 0, 1920, 1080.
      auto sprite = std::make_unique<Sprite>();
      sprite->set_name(texture->name());
      sprite->texture = Ref<engine::res::Texture2D>(texture);
      sprite->rect[0] = 0;
      sprite->rect[1] = 0;
      sprite->rect[2] = static_cast<float>(texture->width);
      sprite->rect[3] = static_cast<float>(texture->height);
      sprite->pivot[0] = sprite->pivot[1] = 0.5f;
      // The cache takes its reference before the move empties the pointer. made_ owns the sprite,
      // and Clear leaves made_ alone.
      skins[path] = Ref<Sprite>(sprite.get());
      made_.push_back(std::move(sprite));
      return true;
    }
  } else if (Sprite* sprite = loadSprite ? loadSprite(folder + path + ".png") : nullptr) {
    skins[path] = Ref<Sprite>(sprite);
    return true;
  }
  // Both kinds of failed load end here with nothing cached, so a later call tries again.
  engine::Log::Error("load skin error " + path);
  if (go) engine::Log::Error("load skin error " + go->name());
  return false;
}

Sprite* SkinManager::GetSprite(const std::string& path) const {
  auto it = skins.find(path);
  return it == skins.end() ? nullptr : it->second.get();
}

void SkinManager::AttachBehaviour(SkinBehaviour* skin) { skinBehaviours.emplace_back(skin); }

void SkinManager::DetachBehaviour(SkinBehaviour* skin) {
  auto it = std::find(skinBehaviours.begin(), skinBehaviours.end(), Ref<SkinBehaviour>(skin));
  if (it != skinBehaviours.end()) skinBehaviours.erase(it);
}

// Behaviours still alive hear of no further Replace until they are attached again, and Init does
// not do that while their manager is set.
void SkinManager::Clear() {
  skins.clear();
  skinBehaviours.clear();
}

void SkinManager::Replace(int index) {
  if (index == skinIndex) return;
  // Stored before the loop because LoadSprite builds its folder from skinIndex.
  skinIndex = index;
  const auto list = skinBehaviours;  // a behaviour may detach itself meanwhile
  for (const Ref<SkinBehaviour>& b : list)
    if (SkinBehaviour* s = b.get()) s->ReplaceSkin(index);
}

// ---------------------------------------------------------------- SkinBehaviour

std::string SkinBehaviour::SkinPathOf(const std::string& name, int skin) {
  const std::string with = "skin" + std::to_string(skin);
  std::string out;
  size_t from = 0;
  // The search goes on behind the four letters just replaced: in skin 3 "skin/skin_btn" becomes
  // "skin3/skin3_btn". Names must be kept without a number, since "skin2_btn" would become
  // "skin32_btn".
  for (size_t p = name.find("skin"); p != std::string::npos; p = name.find("skin", from)) {
    out.append(name, from, p - from).append(with);
    from = p + 4;
  }
  return out.append(name, from, std::string::npos);
}

// May run more than once: the manager test keeps the behaviour from being attached twice. The skin
// number is taken on attaching, so an object made after a skin change starts in the current skin.
void SkinBehaviour::Init() {
  if (!manager) {
    manager = SkinManager::GetInstance();
    currentSkin = manager->skinIndex;
    manager->AttachBehaviour(this);
  }
  if (!skinObject) skinObject = Ref<engine::ui::Image>(GetComponent<engine::ui::Image>());
}

bool SkinBehaviour::HasSprite() const { return skinObject && skinObject->sprite(); }

void SkinBehaviour::Show(Sprite* sprite) {
  if (engine::ui::Image* image = skinObject.get()) image->set_sprite(sprite);
}

void SkinBehaviour::OnEnable() {
  if (HasSprite() || !manager) return;
  if (Sprite* s = manager->GetSprite(SkinPathOf(skinName, currentSkin))) Show(s);
}

void SkinBehaviour::Start() {
  // If OnEnable has already painted from the cache, the image has a sprite and nothing is loaded.
  if (HasSprite() || !manager) return;
  const std::string path = SkinPathOf(skinName, currentSkin);
  if (manager->LoadSprite(path, sceneObject())) Show(manager->GetSprite(path));
}

void SkinBehaviour::ReplaceSkin(int index) {
  if (index == currentSkin) return;
  // The number is kept even when no sprite can be loaded; the image then goes on showing its old
  // one.
  currentSkin = index;
  std::shared_ptr<SkinManager> m = manager ? manager : SkinManager::GetInstance();
  const std::string path = SkinPathOf(skinName, currentSkin);
  if (!m->GetSprite(path)) m->LoadSprite(path, sceneObject());
  if (Sprite* s = m->GetSprite(path)) Show(s);
}

void SkinBehaviour::ReplaceSkin(const std::string& skinPath) {
  Init();
  if (skinName == skinPath) return;
  const std::string path = SkinPathOf(skinPath, currentSkin);
  if (!manager->GetSprite(path)) manager->LoadSprite(path, sceneObject());
  // The new name is stored only once its sprite is there. After a failed load the old name and
  // picture stay, and the same call can be repeated.
  if (Sprite* s = manager->GetSprite(path)) {
    skinName = skinPath;
    Show(s);
  }
}

void SkinBehaviour::OnDestroy() {
  if (manager) manager->DetachBehaviour(this);
}

std::unique_ptr<engine::Component> SkinBehaviour::Clone() const {
  // The manager is left unset on purpose of Init: with it copied, Init would skip AttachBehaviour
  // and the copy would miss skin changes.
  auto c = std::make_unique<SkinBehaviour>();
  c->skinName = skinName;
  c->skinObject = skinObject;
  c->currentSkin = currentSkin;
  c->set_enabled(enabled());
  return c;
}

// Until this runs, a copy's skinObject still refers to the image of the original.
void SkinBehaviour::RemapReferences(const engine::ReferenceMap& map) { skinObject = engine::Remap(map, skinObject); }

}  // namespace framework
