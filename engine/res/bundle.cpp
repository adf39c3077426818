/*
 * Opens a zip archive held in memory as a bundle, checks its manifest.json up front and decodes
 * each asset on first request. OpenFile and OpenScrambled both end in Open, which builds the
 * entries. The loaders find entries by name, pass them through Decode and hand out raw pointers to
 * assets that owned_ holds. Unload closes the archive and either destroys those assets or moves
 * them to the Loose list, where they stay until UnloadUnusedAssets. LoadAssetAsync only queues;
 * the work happens inside PumpAsyncLoads, on its caller's thread. The Pending and Loose lists are
 * shared by all bundles and take no lock.
 */
#include "engine/res/bundle.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <set>

#include "engine/res/asset_decode.h"
#include "engine/res/bundle_names.h"
#include "engine/res/scramble.h"

namespace engine::res {

using nlohmann::json;

// Owns the archive bytes for as long as libzip reads from them.
struct ResourceBundle::Archive {
  std::vector<uint8_t> bytes;
  zip_t* zip = nullptr;
  // This body runs before the members are destroyed, so the zip handle closes while bytes still
  // exists.
  ~Archive() {
    if (zip) zip_discard(zip);
  }
  bool Read(const std::string& entry, std::string* out, std::string* error) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      *error = "missing entry " + entry;
      return false;
    }
    // Checked before the buffer is allocated, so a false size in the archive cannot demand huge
    // memory. For a 1000-byte archive the limit is 1000 * 1032 + 65536 = 1097536 bytes.
    if (st.size > bytes.size() * 1032ull + 65536) {  // beyond what deflate can expand to
      *error = "entry " + entry + " claims an impossible size";
      return false;
    }
    zip_file_t* f = zip_fopen(zip, entry.c_str(), 0);
    if (!f) {
      *error = "cannot open entry " + entry;
      return false;
    }
    out->assign(static_cast<size_t>(st.size), '\0');
    zip_int64_t got = out->empty() ? 0 : zip_fread(f, out->data(), out->size());
    // libzip checks the CRC when a read reaches the end, so read on past the last byte.
    char extra;
    const bool ended = got == static_cast<zip_int64_t>(out->size()) && zip_fread(f, &extra, 1) == 0;
    // zip_fclose stands first in the condition so that it runs even when the read fell short.
    const bool ok = (zip_fclose(f) == 0) && ended;
    if (!ok) *error = "entry " + entry + " is damaged";
    return ok;
  }
};

namespace {

// The bundle is held by Ref, not owned, so a queued load does not keep it alive; PumpAsyncLoads
// checks for null.
struct PendingLoad {
  Ref<ResourceBundle> bundle;
  std::string name;
  AssetTypeTest isA;
  std::shared_ptr<AssetRequest> request;
};

std::vector<PendingLoad>& Pending() {
  static std::vector<PendingLoad> pending;
  return pending;
}

// Assets whose bundle was unloaded without destroying them.
std::vector<std::unique_ptr<Asset>>& Loose() {
  static std::vector<std::unique_ptr<Asset>> loose;
  return loose;
}

// A missing key gives the fallback, but a value of the wrong type throws, which Open turns into
// its error text.
std::string TextMember(const json& j, const char* key, const std::string& fallback = "") {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_string()) throw std::runtime_error(std::string("'") + key + "' is not text");
  return it->get<std::string>();
}

}  // namespace

ResourceBundle::~ResourceBundle() {
  // Assets already handed out outlive the bundle: they move to Loose rather than being destroyed.
  if (!unloaded_) Unload(false);
}

std::unique_ptr<ResourceBundle> ResourceBundle::Open(std::vector<uint8_t> bytes, std::string* error) {
  std::string localError;
  if (!error) error = &localError;
  // A zip archive starts with a local header; checking it first rejects wrong keys cheaply.
  if (bytes.size() < 22 || bytes[0] != 'P' || bytes[1] != 'K' || bytes[2] != 3 || bytes[3] != 4) {
    *error = "not a bundle (no archive header)";
    return nullptr;
  }
  auto archive = std::make_unique<Archive>();
  // The bytes must reach their final owner before the source is made, because libzip reads from
  // this buffer without copying it; the 0 below tells it not to free the buffer either.
  archive->bytes = std::move(bytes);
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &zerr);
  if (!src) {
    *error = std::string("not a bundle: ") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return nullptr;
  }
  archive->zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
  if (!archive->zip) {
    *error = std::string("not a bundle: ") + zip_error_strerror(&zerr);
    // The source still belongs to the caller when opening fails; on success the archive takes it
    // over.
    zip_source_free(src);
    zip_error_fini(&zerr);
    return nullptr;
  }
  zip_error_fini(&zerr);

  std::string manifestText;
  if (!archive->Read("manifest.json", &manifestText, error)) {
    *error = "not a bundle: " + *error;
    return nullptr;
  }
  std::unique_ptr<ResourceBundle> b(new ResourceBundle());
  // Any throw below abandons the half-built bundle, so a caller gets either a fully checked bundle
  // or null.
  try {
    const json m = json::parse(manifestText);
    if (!m.is_object()) throw std::runtime_error("manifest is not an object");
    b->bundleName_ = TextMember(m, "name");
    b->set_name(b->bundleName_);
    if (m.contains("dependencies")) {
      if (!m["dependencies"].is_array()) throw std::runtime_error("'dependencies' is not a list");
      for (const json& d : m["dependencies"]) {
        if (!d.is_string()) throw std::runtime_error("a dependency is not text");
        b->dependencies_.push_back(d.get<std::string>());
      }
    }
    if (!m.contains("assets") || !m["assets"].is_array()) throw std::runtime_error("no asset list");
    // Uniqueness is per lower-cased name and type: "Icon" and "icon" may both be listed as long as
    // their types differ.
    std::set<std::pair<std::string, std::string>> seen;
    for (const json& a : m["assets"]) {
      if (!a.is_object()) throw std::runtime_error("an asset entry is not an object");
      Entry e;
      e.name = TextMember(a, "name");
      e.type = TextMember(a, "type");
      // Defaults chain: file falls back to name, and data, the zip entry to read, falls back to
      // file. An asset given only as "icon" is read from entry "icon".
      e.file = TextMember(a, "file", e.name);
      e.data = TextMember(a, "data", e.file);
      if (e.name.empty()) throw std::runtime_error("an asset has no name");
      if (!IsKnownAssetType(e.type)) throw std::runtime_error("asset " + e.name + " has unknown type '" + e.type + "'");
      if (!seen.insert({ToLowerAscii(e.name), e.type}).second)
        throw std::runtime_error("asset " + e.name + " listed twice");
      // Only the entry's presence is checked here; damaged contents show up later, in Decode.
      if (zip_name_locate(archive->zip, e.data.c_str(), 0) < 0)
        throw std::runtime_error("asset " + e.name + " has no file " + e.data);
      if (a.contains("meta")) e.meta = a["meta"];
      if (a.contains("sub")) {
        if (!a["sub"].is_array()) throw std::runtime_error("'sub' of " + e.name + " is not a list");
        for (const json& s : a["sub"]) {
          if (!s.is_object()) throw std::runtime_error("a sub-asset of " + e.name + " is not an object");
          SubEntry se{TextMember(s, "name"), TextMember(s, "type"), s.contains("meta") ? s["meta"] : json()};
          if (se.type != asset_type::kSprite || e.type != asset_type::kTexture)
            throw std::runtime_error("only textures hold sub-assets, and only sprites");
          e.subs.push_back(std::move(se));
        }
      }
      b->entries_.push_back(std::move(e));
    }
  } catch (const std::exception& ex) {
    *error = std::string("not a bundle: manifest.json: ") + ex.what();
    return nullptr;
  }
  b->archive_ = std::move(archive);
  return b;
}

std::unique_ptr<ResourceBundle> ResourceBundle::OpenScrambled(std::vector<uint8_t> bytes, std::string_view key,
                                                              std::string* error) {
  // Unscrambles in place. A wrong key is not noticed here but in Open, where the archive header
  // fails to match.
  if (!Scramble(std::span<uint8_t>(bytes), key)) {
    if (error) *error = "the bundle scramble key is empty";
    return nullptr;
  }
  return Open(std::move(bytes), error);
}

std::unique_ptr<ResourceBundle> ResourceBundle::OpenFile(const std::string& path, std::optional<std::string_view> key,
                                                         std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  // No key at all means a plain bundle. A key that is present but empty still takes the scrambled
  // path and is refused there.
  return key ? OpenScrambled(std::move(bytes), *key, error) : Open(std::move(bytes), error);
}

bool ResourceBundle::Decode(Entry& e) {
  if (e.decoded) return e.main != nullptr;
  // Set before the work starts, so a failed asset is logged once and later requests get null
  // without another try.
  e.decoded = true;
  if (unloaded_ || !archive_) return false;
  std::string bytes, error;
  if (!archive_->Read(e.data, &bytes, &error)) {
    ResLogBundleError(bundleName_, e.name, error);
    return false;
  }
  std::unique_ptr<Asset> asset = DecodeAsset(e.type, std::move(bytes), e.meta, &error);
  if (!asset) {
    ResLogBundleError(bundleName_, e.name, error);
    return false;
  }
  asset->set_name(e.name);
  asset->set_file(e.file);
  // The raw pointer stays valid as owned_ grows, since only the unique_ptrs move, not the assets.
  e.main = asset.get();
  owned_.push_back(std::move(asset));
  if (auto* tex = dynamic_cast<Texture2D*>(e.main)) {
    for (const SubEntry& s : e.subs) {
      auto sprite = MakeSprite(*tex, s.meta, &error);
      if (!sprite) {
        ResLogBundleError(bundleName_, s.name, error);
        // A bad sprite is logged and left out; the texture and its other sprites still load.
        continue;
      }
      sprite->set_name(s.name);
      sprite->set_file(e.file);
      e.subAssets.push_back(sprite.get());
      owned_.push_back(std::move(sprite));
    }
  }
  return true;
}

// Name or file may match, ignoring case, and several entries can qualify because names may repeat
// across types. The pointers refer into entries_, which does not change after Open.
std::vector<ResourceBundle::Entry*> ResourceBundle::Matches(std::string_view name) {
  std::vector<Entry*> out;
  for (Entry& e : entries_)
    if (EqualsIgnoreCase(e.name, name) || EqualsIgnoreCase(e.file, name)) out.push_back(&e);
  return out;
}

Asset* ResourceBundle::LoadAsset(std::string_view name, AssetTypeTest isA) {
  if (unloaded_) return nullptr;
  std::vector<Entry*> found = Matches(name);
  if (found.empty()) return nullptr;
  // Counts requests that matched a name, even if no asset of the wanted type comes out.
  ++loadCount_;
  // Main assets of every match are tried before any sub-asset. Reaching the second loop means each
  // match has been through Decode, so its sprites are in place. Asking for a Sprite called "icon"
  // thus skips the texture "icon" and returns its first sprite.
  for (Entry* e : found)
    if (Decode(*e) && isA(e->main)) return e->main;
  for (Entry* e : found)
    for (Asset* s : e->subAssets)
      if (isA(s)) return s;
  return nullptr;
}

// Unlike LoadAsset, this looks only at the first matching entry. No value means the name is
// unknown or the bundle is unloaded; an empty list means the name exists but nothing fits the type
// or decoding failed.
std::optional<std::vector<Asset*>> ResourceBundle::LoadAssetWithSubAssets(std::string_view name, AssetTypeTest isA) {
  if (unloaded_) return std::nullopt;
  std::vector<Entry*> found = Matches(name);
  if (found.empty()) return std::nullopt;
  ++loadCount_;
  std::vector<Asset*> out;
  Entry* e = found.front();
  if (Decode(*e)) {
    if (isA(e->main)) out.push_back(e->main);
    for (Asset* s : e->subAssets)
      if (isA(s)) out.push_back(s);
  }
  return out;
}

std::shared_ptr<AssetRequest> ResourceBundle::LoadAssetAsync(std::string_view name, AssetTypeTest isA) {
  auto req = std::make_shared<AssetRequest>();
  Pending().push_back({Ref<ResourceBundle>(this), std::string(name), isA, req});
  return req;
}

void ResourceBundle::Unload(bool unloadAllLoadedObjects) {
  if (unloaded_) return;
  unloaded_ = true;
  archive_.reset();
  if (unloadAllLoadedObjects) {
    owned_.clear();  // destroying an asset clears every handle to it
  } else {
    for (auto& a : owned_) Loose().push_back(std::move(a));
    owned_.clear();
  }
  // The entries hold bare pointers, which must not outlast the bundle's ownership of the assets.
  for (Entry& e : entries_) {
    e.main = nullptr;
    e.subAssets.clear();
  }
}

std::vector<std::string> ResourceBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) out.push_back(e.name);
  return out;
}

std::string ResourceBundle::ToString() const { return bundleName_ + " (ResourceBundle)"; }

void PumpAsyncLoads() {
  std::vector<PendingLoad> due;
  // Swapping empties the shared list first, so a request queued while these loads run waits for
  // the next pump and cannot disturb the loop.
  due.swap(Pending());
  for (PendingLoad& p : due) {
    ResourceBundle* b = p.bundle.get();
    p.request->asset = b ? Ref<Asset>(b->LoadAsset(p.name, p.isA)) : Ref<Asset>();
    // Set even when the bundle is gone or the load failed, so a waiting caller finishes and finds
    // a null asset.
    p.request->isDone = true;
  }
}

size_t PendingAsyncLoads() { return Pending().size(); }

// Destroys what Unload(false) set aside; assets of bundles still loaded are not in this list.
void UnloadUnusedAssets() { Loose().clear(); }

}  // namespace engine::res
