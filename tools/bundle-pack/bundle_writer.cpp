/*
 * Collects asset specs in memory and turns them into a zip archive held in a byte vector. Adding
 * an asset only appends to a list; a build derives the manifest from that list, rejects clashing
 * entry names, lets libzip write into a memory buffer and then reads the buffer back. The
 * scrambled variant runs the plain build first and changes the finished bytes in place. The
 * dependency manifest is itself a plain bundle with a single JSON asset.
 */
#include "tools/bundle-pack/bundle_writer.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "engine/io/file_system.h"
#include "engine/res/assets.h"
#include "engine/res/scramble.h"

namespace tools::bundle_pack {

using nlohmann::json;

namespace {
// Fixed entry time, so the same sources always give the same bytes.
constexpr time_t kEntryTime = 1262304000;  // 2010-01-01

[[noreturn]] void ZipFail(const std::string& what, zip_error_t* err) {
  std::string msg = what + ": " + (err ? zip_error_strerror(err) : "libzip error");
  throw std::runtime_error(msg);
}
}  // namespace

// The returned reference points into the vector, so a later Add can reallocate and leave it
// dangling; finish changing one asset before adding the next. An empty file falls back to the
// asset name, which then also names the zip entry.
AssetSpec& BundleWriter::Add(AssetSpec spec) {
  if (spec.file.empty()) spec.file = spec.name;
  assets_.push_back(std::move(spec));
  return assets_.back();
}

AssetSpec& BundleWriter::Add(std::string name, std::string type, std::string file, std::string bytes) {
  AssetSpec s;
  s.name = std::move(name);
  s.type = std::move(type);
  s.file = std::move(file);
  s.bytes = std::move(bytes);
  return Add(std::move(s));
}

json BundleWriter::Manifest() const {
  json assets = json::array();
  for (const AssetSpec& a : assets_) {
    json e = {{"name", a.name}, {"type", a.type}, {"file", a.file}};
    if (!a.meta.is_null()) e["meta"] = a.meta;
    if (!a.subs.empty()) {
      json subs = json::array();
      for (const SubAssetSpec& s : a.subs) {
        json se = {{"name", s.name}, {"type", s.type}};
        if (!s.meta.is_null()) se["meta"] = s.meta;
        subs.push_back(std::move(se));
      }
      e["sub"] = std::move(subs);
    }
    assets.push_back(std::move(e));
  }
  return {{"name", name_}, {"assets", std::move(assets)}, {"dependencies", deps_}};
}

// The default nlohmann json type keeps object keys sorted, so equal specs give equal manifest
// text.
std::vector<uint8_t> BundleWriter::Build() const { return BuildWithManifest(Manifest().dump(1)); }

std::vector<uint8_t> BundleWriter::BuildWithManifest(const std::string& manifest) const {
  // Entries are added with ZIP_FL_OVERWRITE, which would let a second asset silently replace the
  // first, so duplicates must be caught here. The comparison is case-sensitive: "a.png" and
  // "A.png" can sit side by side.
  std::set<std::string> files;
  for (const AssetSpec& a : assets_) {
    if (a.file == "manifest.json" || !files.insert(a.file).second)
      throw std::runtime_error("bundle " + name_ + ": file name used twice: " + a.file);
  }
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!out) ZipFail("bundle " + name_, &err);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!za) {
    zip_source_free(out);
    ZipFail("bundle " + name_, &err);
  }
  // zip_close drops the archive's own reference to the buffer. This extra one keeps the written
  // bytes readable afterwards, and the guard releases it on every way out.
  zip_source_keep(out);
  std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> outGuard(out, zip_source_free);

  auto add = [&](const std::string& entry, const std::string& data) {
    // The final 0 tells libzip not to take ownership of the memory, and it reads the data as late
    // as zip_close. The strings passed in must therefore outlive that call, as the manifest
    // parameter and the assets' bytes do.
    zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!s) {
      zip_discard(za);
      throw std::runtime_error("bundle " + name_ + ": cannot add " + entry);
    }
    const zip_int64_t idx = zip_file_add(za, entry.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // The archive owns the source only once the add succeeds; after a failure it is still ours to
    // free.
    if (idx < 0) {
      zip_source_free(s);
      zip_discard(za);
      throw std::runtime_error("bundle " + name_ + ": cannot add " + entry);
    }
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), kEntryTime, 0);
  };
  // manifest.json first: a bundle then always starts with its local header.
  add("manifest.json", manifest);
  for (const AssetSpec& a : assets_) add(a.file, a.bytes);
  if (zip_close(za) != 0) {
    // A failed close leaves the archive open, so the message is copied out before the discard
    // destroys it.
    std::string msg = zip_strerror(za);
    zip_discard(za);
    throw std::runtime_error("bundle " + name_ + ": " + msg);
  }

  std::vector<uint8_t> bytes;
  if (zip_source_open(out) != 0) throw std::runtime_error("bundle " + name_ + ": cannot read archive back");
  zip_source_seek(out, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  bytes.resize(static_cast<size_t>(size));
  const zip_int64_t got = size ? zip_source_read(out, bytes.data(), bytes.size()) : 0;
  zip_source_close(out);
  if (got != size) throw std::runtime_error("bundle " + name_ + ": cannot read archive back");
  return bytes;
}

std::vector<uint8_t> BundleWriter::BuildScrambled(std::string_view key) const {
  std::vector<uint8_t> bytes = Build();
  if (!engine::res::Scramble(std::span<uint8_t>(bytes), key))
    throw std::runtime_error("the bundle scramble key is empty");
  return bytes;
}

std::vector<uint8_t> BuildDependencyManifestBundle(
    const std::string& bundleName, const std::vector<std::pair<std::string, std::vector<std::string>>>& direct) {
  // For example, the pair "res/a.bnd" with the list "res/b.bnd" becomes {"res/a.bnd":
  // ["res/b.bnd"]} under "bundles". A name given twice keeps its last list.
  json bundles = json::object();
  for (const auto& [name, deps] : direct) bundles[name] = deps;
  BundleWriter w(bundleName);
  w.Add("DependencyManifest", engine::res::asset_type::kManifest, "dependencies.manifest.json",
        json{{"bundles", bundles}, {"variants", json::array()}}.dump(1));
  return w.Build();
}

void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  // The engine:: qualifier matters, since the bare name would find this function first. The
  // wrapper turns a false result into an exception carrying the engine's error text.
  if (!engine::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error))
    throw std::runtime_error(error);
}

}  // namespace tools::bundle_pack
