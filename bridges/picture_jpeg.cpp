/*
 * Turns textures and raw pixels into JPEG bytes in memory with TurboJPEG. TextureToJpeg chains the
 * other two functions: DecodeTextureRgb supplies the RGB rows and their size, and EncodeJpeg
 * compresses them.
 */
#include "bridges/picture_jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/res/assets.h"

namespace bridges {

namespace {

using TjHandle = std::unique_ptr<void, int (*)(tjhandle)>;

}  // namespace

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  // Widening to size_t before multiplying avoids int overflow. A 4 by 2 picture needs 4 * 2 * 3 =
  // 24 bytes.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    throw std::runtime_error("picture: no pixels to encode");
  TjHandle tj(tjInitCompress(), tjDestroy);
  if (!tj) throw std::runtime_error("picture: no JPEG encoder");
  // A null buffer makes tjCompress2 allocate the output itself, so it has to be released with
  // tjFree, on the failure path too.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A quality outside 1..100 would be refused by the encoder: hold it to the range.
  const int q = std::clamp(quality, 1, 100);
  // The 0 after the width is the pitch: rows follow each other without padding, width * 3 bytes
  // apart.
  if (tjCompress2(tj.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, q, 0) != 0) {
    tjFree(out);
    throw std::runtime_error(std::string("picture: ") + tjGetErrorStr2(tj.get()));
  }
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  return jpeg;
}

std::vector<uint8_t> DecodeTextureRgb(const std::string& format, const std::string& encoded, int* width,
                                      int* height) {
  return engine::res::DecodeImageRgb(format, encoded, width, height);
}

std::vector<uint8_t> TextureToJpeg(const engine::res::Texture2D& texture, int quality) {
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = DecodeTextureRgb(texture.format, texture.encoded, &w, &h);
  return EncodeJpeg(rgb, w, h, quality);
}

}  // namespace bridges
