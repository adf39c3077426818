/*
 * Exposes ResourceManager to scripts, translating between script values and the C++ loader types.
 * Asset lists become script lists of engine objects, script functions become the callbacks the
 * batch loads expect, and template results are narrowed to transforms. The small helpers above the
 * registration do these conversions, and the bound lambdas pass the remaining arguments straight
 * through.
 */
#include "framework/resource/resource_lua.h"

#include "engine/core/transform.h"
#include "engine/lua/bind.h"
#include "framework/resource/resource_manager.h"

namespace framework {

namespace {
using engine::lua::LuaCallback;
using engine::lua::Value;
using engine::lua::ValueList;
namespace res = engine::res;

// Empty references are kept as entries, so in a list from a batch routine a failed asset still
// holds its place.
ValueList ToList(const std::vector<Ref<Asset>>& assets) {
  ValueList out;
  for (const Ref<Asset>& a : assets) out.emplace_back(Ref<engine::Object>(a.get()));
  return out;
}

// A missing script function yields an empty callback rather than a wrapper, because the loader
// tests the callback before calling it. The wrapper holds a copy of the function, which a batch
// needs since it can finish long after the script call returned.
AssetListCallback ListCallback(LuaCallback cb) {
  if (!cb) return nullptr;
  return [cb](const std::vector<Ref<Asset>>& assets) { cb.Call(ToList(assets)); };
}

// Keeps failure and emptiness apart: no list becomes nil, while a loaded list without entries
// becomes an empty script list.
template <class T>
Value ListOrNil(const std::optional<std::vector<Ref<T>>>& list) {
  if (!list) return Value();
  ValueList out;
  for (const Ref<T>& a : *list) out.emplace_back(Ref<engine::Object>(a.get()));
  return Value(std::move(out));
}

// A null input, or an object that is not a transform, gives null, so scripts see a failed template
// load as no object.
engine::Transform* AsTransform(engine::Object* o) { return dynamic_cast<engine::Transform*>(o); }
}  // namespace

void RegisterResourceManagerLua(engine::lua::Registry& r) {
  using RM = ResourceManager;
  r.Class<RM>("ResourceManager")
      .Base<Manager>()
      .Method("Initialize", [](RM& m) { m.Initialize(); })
      .Method("LoadManifest", [](RM& m, const std::string& uri, bool isNode) { return m.LoadManifest(uri, isNode).get(); })
      .Method("SwitchNodeManifest", [](RM& m, const std::string& uri) { m.SwitchNodeManifest(uri); })
      .Method("GetAssetBundName", [](RM& m, const std::string& fileName) { return m.GetAssetBundName(fileName); })
      .Method("LoadAssetBundle", [](RM& m, const std::string& abname) { return m.LoadAssetBundle(abname); })
      .Method("UnLoadResBundle", [](RM& m, const std::string& name) { m.UnLoadResBundle(name); })
      .Method("UnLoadRes", [](RM& m, const std::string& name) { m.UnLoadRes(name); })
      .Method("RemoveResBundByGame", [](RM& m, const std::string& gameName) { m.RemoveResBundByGame(gameName); })
      .Method("LoadAssetSprite", [](RM& m, const std::string& p) { return m.LoadAssetSprite(p); })
      .Method("LoadAssetSprites", [](RM& m, const std::string& p) { return ListOrNil(m.LoadAssetSprites(p)); })
      .Method("LoadAssetTexture", [](RM& m, const std::string& p) { return m.LoadAssetTexture(p); })
      .Method("LoadFontAssetBundle", [](RM& m, const std::string& p) { return m.LoadFontAssetBundle(p); })
      .Method("LoadTemplate", [](RM& m, const std::string& n) { return AsTransform(m.LoadTemplate(n)); })
      .Method("LoadTemplateOnly", [](RM& m, const std::string& n) { return AsTransform(m.LoadTemplateOnly(n)); })
      .Method("LoadSkeletonDataAsset", [](RM& m, const std::string& n) { return m.LoadSkeletonDataAsset(n); })
      .Method("LoadMaterial", [](RM& m, const std::string& n) { return m.LoadMaterial(n); })
      .Method("LoadController", [](RM& m, const std::string& n) { return m.LoadController(n); })
      .Method("LoadTemplates",
              [](RM& m, const std::string& abName, std::vector<std::string> names, LuaCallback func) {
                // The script function runs before LoadTemplates returns, and failed names are
                // missing from its list.
                m.LoadTemplates(abName, names, ListCallback(std::move(func)));
              })
      .Method("LoadTemplatesAsync",
              [](RM& m, const std::string& abName, std::vector<std::string> names, LuaCallback finish) {
                m.LoadTemplatesAsync(abName, names, ListCallback(std::move(finish)));
              })
      .Method("PreLoadTemplatesAsync", [](RM& m, const std::string& abName, std::vector<std::string> names,
                                          LuaCallback finish, LuaCallback oneFinish) {
        AssetCallback one;
        // one stays empty when the script passes no function, so the batch step skips the
        // per-asset call. Otherwise it runs for each asset that arrives through a request, with a
        // null object if that request found nothing.
        if (oneFinish) one = [oneFinish](const Ref<Asset>& a) { oneFinish.Call(Ref<engine::Object>(a.get())); };
        m.PreLoadTemplatesAsync(abName, names, ListCallback(std::move(finish)), std::move(one));
      });
}

}  // namespace framework
