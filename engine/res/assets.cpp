/*
 * Names assets, maps source files to type tags, walks bundle dependencies and keeps run-time
 * objects alive. The file rules sit in one ordered table that both AssetTypeForFile and
 * AssetNameForFile consult through RuleFor, so a file's type and its name come from the same rule.
 * KeepUntilDestroyed holds the only state that changes, a list shared by all its callers.
 */
#include "engine/res/assets.h"

#include <functional>
#include <set>

#include "engine/core/runtime.h"
#include "engine/res/bundle_names.h"

namespace engine::res {

std::string Asset::ToString() const { return name() + " (" + TypeName() + ")"; }

Object* KeepUntilDestroyed(std::unique_ptr<Object> object) {
  // Allocated once and never freed, so the list has no destructor to run at program exit.
  static auto& kept = *new std::vector<std::unique_ptr<Object>>;
  for (auto& o : kept) {
    // The sweep happens only on a call, before the new object is added. Passing null just sweeps
    // and returns null.
    if (!o->IsDestroyed()) continue;
    if (Runtime* rt = Runtime::Current()) rt->Bury(std::move(o));
    else o.reset();
  }
  std::erase(kept, nullptr);
  if (!object) return nullptr;
  kept.push_back(std::move(object));
  return kept.back().get();
}

std::vector<std::string> DependencyManifest::GetDirectDependencies(const std::string& name) const {
  auto it = direct.find(name);
  return it == direct.end() ? std::vector<std::string>{} : it->second;
}

// With A needing B and C, and B needing C, the walk finishes C, then B, and then finds C already
// seen, giving C, B. The starting name is in seen from the outset and its frame is skipped on
// output, so a cycle back to it does not list it.
std::vector<std::string> DependencyManifest::GetAllDependencies(const std::string& name) const {
  std::vector<std::string> out;
  std::set<std::string> seen{name};
  // Post-order walk with an explicit stack: deep chains cannot overflow, cycles stop at `seen`.
  struct Frame {
    const std::vector<std::string>* deps;
    size_t next;
    std::string name;
  };
  std::vector<Frame> stack;
  static const std::vector<std::string> kNone;
  auto depsOf = [&](const std::string& n) -> const std::vector<std::string>* {
    auto it = direct.find(n);
    return it == direct.end() ? &kNone : &it->second;
  };
  stack.push_back({depsOf(name), 0, name});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.deps->size()) {
      // Advance next before the push: push_back may move the frames and leave f dangling. d stays
      // valid because it refers into the manifest's own lists.
      const std::string& d = (*f.deps)[f.next++];
      if (seen.insert(d).second) stack.push_back({depsOf(d), 0, d});
      continue;
    }
    if (stack.size() > 1) out.push_back(f.name);
    stack.pop_back();
  }
  return out;
}

namespace {
bool EndsWithI(const std::string& s, std::string_view suffix) {
  // The size test must come first, or the subtraction would wrap for names shorter than the
  // suffix.
  return s.size() >= suffix.size() && EqualsIgnoreCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

struct Rule {
  std::string_view suffix;
  const char* type;
  bool keepSuffix;  // the suffix stays part of the asset name
};
// The first match wins, so longer suffixes must stand before the shorter ones they end in:
// "hero.mat.json" is a material named "hero", but would become text if ".json" came earlier.
const Rule kRules[] = {
    {".lua.bytes", asset_type::kText, true},
    {".template.json", asset_type::kTemplate, false},
    {".scene.json", asset_type::kScene, false},
    {".mat.json", asset_type::kMaterial, false},
    {".controller.json", asset_type::kAnimator, false},
    {".skel.json", asset_type::kSkeleton, false},
    {".asset.json", asset_type::kData, false},
    {".manifest.json", asset_type::kManifest, false},
    {".json", asset_type::kText, false},
    {".txt", asset_type::kText, false},
    {".xml", asset_type::kText, false},
    {".bytes", asset_type::kText, false},
    {".png", asset_type::kTexture, false},
    {".jpg", asset_type::kTexture, false},
    {".jpeg", asset_type::kTexture, false},
    {".wav", asset_type::kAudio, false},
    {".ogg", asset_type::kAudio, false},
    {".mp3", asset_type::kAudio, false},
    {".ttf", asset_type::kFont, false},
    {".otf", asset_type::kFont, false},
    {".fontsettings", asset_type::kFont, false},
};

// A file name that is nothing but a suffix, such as ".png", gets no rule, so stripping cannot
// leave an empty name.
const Rule* RuleFor(const std::string& fileName) {
  for (const Rule& r : kRules)
    if (EndsWithI(fileName, r.suffix) && fileName.size() > r.suffix.size()) return &r;
  return nullptr;
}
}  // namespace

bool IsKnownAssetType(const std::string& type) {
  for (const char* t : {asset_type::kText, asset_type::kTexture, asset_type::kSprite, asset_type::kAudio,
                        asset_type::kFont, asset_type::kMaterial, asset_type::kAnimator, asset_type::kSkeleton,
                        asset_type::kData, asset_type::kTemplate, asset_type::kScene, asset_type::kManifest})
    if (type == t) return true;
  return false;
}

std::string AssetTypeForFile(const std::string& fileName) {
  const Rule* r = RuleFor(fileName);
  return r ? r->type : "";
}

std::string AssetNameForFile(const std::string& fileName) {
  const Rule* r = RuleFor(fileName);
  if (!r) return AssetStem(fileName);
  if (r->keepSuffix) return fileName;
  return fileName.substr(0, fileName.size() - r->suffix.size());
}

}  // namespace engine::res
