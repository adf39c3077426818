#pragma once
// Pictures as pixels: PNG and JPEG bytes decoded to RGB rows, and textures made at run time from
// such bytes (a downloaded picture, for instance).

#include <cstdint>
#include <string>
#include <vector>

namespace engine::res {

class Texture2D;

// Largest side of a picture decoded to pixels: a header claiming more is refused before any pixel
// memory is taken.
inline constexpr int kMaxPictureSide = 4096;

// The PNG ("png") or JPEG ("jpeg") bytes as 24-bit RGB rows, top row first (an alpha channel is
// dropped). Throws std::runtime_error with a fixed text when the bytes do not decode.
std::vector<uint8_t> DecodeImageRgb(const std::string& format, const std::string& encoded, int* width, int* height);

// A new texture holding the picture in `bytes`, its format and size taken from them; every pixel
// is decoded once, so a cut-short or damaged picture gives null. The texture lives until it is
// destroyed (Object::Destroy), whoever still refers to it.
Texture2D* CreateTextureFromImage(std::string bytes);

}  // namespace engine::res
