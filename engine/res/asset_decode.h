#pragma once
// Turns an asset file's bytes into its typed asset. Textures read only their image header; audio
// reads only the WAV header (its length); nothing else is decoded.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/res/assets.h"

namespace engine::res {

// Null with *error when the bytes do not fit the type.
std::unique_ptr<Asset> DecodeAsset(const std::string& type, std::string bytes, const nlohmann::json& meta,
                                   std::string* error);

// A sprite over tex; meta may give "rect" [x, y, w, h], "pivot" [x, y] and "pixelsPerUnit"
// (defaults: the whole texture, the centre, 100).
std::unique_ptr<Sprite> MakeSprite(Texture2D& tex, const nlohmann::json& meta, std::string* error);

// Image size from PNG or JPEG bytes; false when neither header reads.
bool ReadImageSize(const std::string& bytes, int* width, int* height, std::string* format);

// Length and format from a RIFF/WAVE header; false when it is not one.
bool ReadWavHeader(const std::string& bytes, AudioClip* clip);

void ResLogBundleError(const std::string& bundle, const std::string& asset, const std::string& error);

}  // namespace engine::res
