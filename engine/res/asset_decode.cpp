/*
 * Builds typed assets from file bytes, choosing the branch by type tag. DecodeAsset is the entry
 * point: it takes the bytes by value and moves them into the kinds that keep them, after any
 * header reader has looked at them. The image and WAV readers report a plain false, while the JSON
 * kinds go through ParseJson and then pick out the fields they need. Sprites are made separately
 * by MakeSprite, which needs a Texture2D whose size is already known. Nothing here keeps state
 * between calls.
 */
#include "engine/res/asset_decode.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

#include "engine/io/log.h"

namespace engine::res {

using nlohmann::json;

namespace {

// The caller must make sure that b[at] to b[at + 3] exist. Going through uint8_t keeps a byte of
// 0x80 or more from sign-extending where char is signed. Bytes 44 AC 00 00 give 0xAC44, which is
// 44100.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A missing key, or meta that is no object, counts as success and leaves out as it was, so the
// caller's defaults stand. On failure the leading values may already be overwritten, so the caller
// has to drop the target.
bool ReadFloats(const json& meta, const char* key, float* out, size_t n, std::string* error) {
  if (!meta.is_object() || !meta.contains(key)) return true;
  const json& v = meta[key];
  if (!v.is_array() || v.size() != n) {
    *error = std::string("'") + key + "' must be a list of " + std::to_string(n) + " numbers";
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (!v[i].is_number()) {
      *error = std::string("'") + key + "' must be a list of numbers";
      return false;
    }
    out[i] = v[i].get<float>();
  }
  return true;
}

json ParseJson(const std::string& bytes, std::string* error, bool* ok) {
  // With exceptions turned off, malformed text comes back as a discarded value, which is what *ok
  // reports.
  json j = json::parse(bytes, nullptr, false);
  *ok = !j.is_discarded();
  if (!*ok) *error = "not valid JSON";
  return j;
}

}  // namespace

// The outputs are written only once a header has been read in full, so a false result leaves them
// untouched.
bool ReadImageSize(const std::string& bytes, int* width, int* height, std::string* format) {
  if (bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0) {
    png_image img;
    // libpng expects the struct zeroed and its version set before the first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return false;
    *width = static_cast<int>(img.width);
    *height = static_cast<int>(img.height);
    // No finish call follows the header read, so the reader's state has to be released here.
    png_image_free(&img);
    *format = "png";
    return true;
  }
  if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return false;
    int w = 0, h = 0, sub = 0, cs = 0;
    const int rc = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs);
    // Destroyed before rc is tested, so both outcomes release the handle.
    tjDestroy(tj);
    if (rc != 0) return false;
    *width = w;
    *height = h;
    *format = "jpeg";
    return true;
  }
  return false;
}

// Walks the RIFF chunks until "data", which must come after a usable "fmt " chunk. The clip is
// written only on success; DecodeAsset relies on that when it falls back to the manifest's values.
bool ReadWavHeader(const std::string& b, AudioClip* clip) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  size_t at = 12;
  int channels = 0, rate = 0, bits = 0;
  bool haveFmt = false;
  // A full 8-byte chunk header must fit, so body never passes the end of b and b.size() - body
  // below cannot wrap.
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint64_t size = Le32(b, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      channels = Le16(b, body + 2);
      rate = static_cast<int>(Le32(b, body + 4));
      bits = Le16(b, body + 14);
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt || channels <= 0 || rate <= 0 || bits <= 0) return false;
      // A truncated file counts only the sample bytes it holds.
      const uint64_t bytes = std::min<uint64_t>(size, b.size() - body);
      // Sample width rounds up to whole bytes, so 12 bits take 2. For 16-bit stereo at 44100 Hz a
      // frame is 2 * 2 = 4 bytes, and 176400 data bytes give 44100 samples, or 1 second. The check
      // above keeps the divisor from being zero.
      const uint64_t frame = static_cast<uint64_t>(channels) * ((bits + 7) / 8);
      clip->channels = channels;
      clip->frequency = rate;
      clip->samples = static_cast<int>(bytes / frame);
      clip->length = static_cast<float>(static_cast<double>(clip->samples) / rate);
      return true;
    }
    // RIFF pads odd-sized chunks to an even length: a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  return false;
}

std::unique_ptr<Sprite> MakeSprite(Texture2D& tex, const json& meta, std::string* error) {
  auto s = std::make_unique<Sprite>();
  s->texture = Ref<Texture2D>(&tex);
  // The texture's size goes in before meta is read, so a given "rect" replaces it and a missing
  // one leaves the whole texture.
  s->rect[2] = static_cast<float>(tex.width);
  s->rect[3] = static_cast<float>(tex.height);
  if (!ReadFloats(meta, "rect", s->rect, 4, error) || !ReadFloats(meta, "pivot", s->pivot, 2, error))
    return nullptr;
  if (meta.is_object() && meta.contains("pixelsPerUnit")) {
    if (!meta["pixelsPerUnit"].is_number() || meta["pixelsPerUnit"].get<float>() <= 0) {
      *error = "'pixelsPerUnit' must be a positive number";
      return nullptr;
    }
    s->pixelsPerUnit = meta["pixelsPerUnit"].get<float>();
  }
  return s;
}

std::unique_ptr<Asset> DecodeAsset(const std::string& type, std::string bytes, const json& meta, std::string* error) {
  bool ok = true;
  if (type == asset_type::kText) return std::make_unique<TextAsset>(std::move(bytes));
  if (type == asset_type::kTexture) {
    auto t = std::make_unique<Texture2D>();
    if (!ReadImageSize(bytes, &t->width, &t->height, &t->format)) {
      *error = "not a PNG or JPEG image";
      return nullptr;
    }
    t->encoded = std::move(bytes);
    return t;
  }
  if (type == asset_type::kAudio) {
    auto c = std::make_unique<AudioClip>();
    // A failed header read is no error for audio: the clip is still returned, with zeros for
    // whatever meta does not supply.
    if (!ReadWavHeader(bytes, c.get()) && meta.is_object()) {
      // Compressed clips carry their length in the manifest; nothing here decodes them.
      if (meta.contains("length") && meta["length"].is_number()) c->length = meta["length"].get<float>();
      if (meta.contains("channels") && meta["channels"].is_number_integer()) c->channels = meta["channels"].get<int>();
      if (meta.contains("frequency") && meta["frequency"].is_number_integer()) c->frequency = meta["frequency"].get<int>();
    }
    c->data = std::move(bytes);
    return c;
  }
  if (type == asset_type::kFont) {
    auto f = std::make_unique<Font>();
    f->data = std::move(bytes);
    return f;
  }
  if (type == asset_type::kTemplate || type == asset_type::kScene) {
    json j = ParseJson(bytes, error, &ok);
    if (!ok) return nullptr;
    // The scene parsers report bad content by throwing; it becomes a null result with the
    // exception's text here.
    try {
      if (type == asset_type::kTemplate) {
        auto t = std::make_unique<ObjectTemplate>();
        t->root = ParseSceneNode(j);
        return t;
      }
      auto s = std::make_unique<SceneAsset>();
      s->scene = ParseSceneFile(j);
      return s;
    } catch (const std::exception& e) {
      *error = e.what();
      return nullptr;
    }
  }
  if (type == asset_type::kManifest) {
    json j = ParseJson(bytes, error, &ok);
    if (!ok) return nullptr;
    auto m = std::make_unique<DependencyManifest>();
    if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_object()) {
      *error = "dependency manifest without a 'bundles' object";
      return nullptr;
    }
    // One malformed dependency list refuses the whole manifest, whereas "variants" is optional and
    // its non-text items are skipped.
    for (auto it = j["bundles"].begin(); it != j["bundles"].end(); ++it) {
      std::vector<std::string> deps;
      if (!it.value().is_array()) {
        *error = "dependencies of " + it.key() + " are not a list";
        return nullptr;
      }
      for (const json& d : it.value()) {
        if (!d.is_string()) {
          *error = "a dependency of " + it.key() + " is not text";
          return nullptr;
        }
        deps.push_back(d.get<std::string>());
      }
      m->direct[it.key()] = std::move(deps);
    }
    if (j.contains("variants") && j["variants"].is_array())
      for (const json& v : j["variants"])
        if (v.is_string()) m->variants.push_back(v.get<std::string>());
    return m;
  }
  // The JSON-backed kinds.
  json j = ParseJson(bytes, error, &ok);
  if (!ok) return nullptr;
  std::unique_ptr<JsonAsset> a;
  if (type == asset_type::kMaterial) {
    auto m = std::make_unique<Material>();
    if (j.is_object() && j.contains("shader") && j["shader"].is_string()) m->shader = j["shader"].get<std::string>();
    a = std::move(m);
  } else if (type == asset_type::kAnimator) {
    a = std::make_unique<AnimatorController>();
  } else if (type == asset_type::kSkeleton) {
    a = std::make_unique<SkeletonDataAsset>();
  } else if (type == asset_type::kData) {
    auto d = std::make_unique<DataAsset>();
    if (j.is_object() && j.contains("type") && j["type"].is_string()) d->dataType = j["type"].get<std::string>();
    a = std::move(d);
  } else {
    *error = "unknown asset type '" + type + "'";
    return nullptr;
  }
  // Moved last, because the branches above still read their fields from j.
  a->data = std::move(j);
  return a;
}

void ResLogBundleError(const std::string& bundle, const std::string& asset, const std::string& error) {
  Log::Error("bundle " + bundle + ": asset " + asset + ": " + error);
}

}  // namespace engine::res
