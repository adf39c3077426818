#pragma once
// The pictures the WeChat bridge hands to the Android side: screen pixels and texture assets
// written as JPEG files.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/res/picture.h"

namespace bridges {

// Largest side of a texture turned into a share picture: a header claiming more is refused
// before any pixel memory is taken.
inline constexpr int kMaxPictureSide = engine::res::kMaxPictureSide;

// JPEG of 24-bit RGB rows, top row first; the quality is held to 1..100. Throws on failure.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality);

// The texture's PNG or JPEG bytes as 24-bit RGB rows (an alpha channel is dropped). Throws
// std::runtime_error with a fixed text when the bytes do not decode.
std::vector<uint8_t> DecodeTextureRgb(const std::string& format, const std::string& encoded, int* width,
                                      int* height);

// The texture as JPEG of this quality.
std::vector<uint8_t> TextureToJpeg(const engine::res::Texture2D& texture, int quality);

}  // namespace bridges
