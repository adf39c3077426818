#include "bridges/picture_jpeg.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/res/assets.h"

namespace bridges {

namespace {

using TjHandle = std::unique_ptr<void, int (*)(tjhandle)>;

void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    throw std::runtime_error("picture: size out of range");
}

std::vector<uint8_t> DecodePng(const std::string& bytes, int* width, int* height) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    throw std::runtime_error("picture: not a readable PNG");
  std::unique_ptr<png_image, void (*)(png_image*)> guard(&img, png_image_free);
  CheckSize(static_cast<int>(std::min<png_uint_32>(img.width, kMaxPictureSide + 1)),
            static_cast<int>(std::min<png_uint_32>(img.height, kMaxPictureSide + 1)));
  // Read with alpha and drop it, so colours stay as stored rather than blended onto a background.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr))
    throw std::runtime_error("picture: not a readable PNG");
  const size_t pixels = static_cast<size_t>(img.width) * img.height;
  std::vector<uint8_t> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
  *width = static_cast<int>(img.width);
  *height = static_cast<int>(img.height);
  return rgb;
}

std::vector<uint8_t> DecodeJpeg(const std::string& bytes, int* width, int* height) {
  TjHandle tj(tjInitDecompress(), tjDestroy);
  if (!tj) throw std::runtime_error("picture: no JPEG decoder");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int w = 0, h = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(tj.get(), data, bytes.size(), &w, &h, &sub, &space) != 0)
    throw std::runtime_error("picture: not a readable JPEG");
  CheckSize(w, h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  if (tjDecompress2(tj.get(), data, bytes.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0)
    throw std::runtime_error("picture: not a readable JPEG");
  *width = w;
  *height = h;
  return rgb;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    throw std::runtime_error("picture: no pixels to encode");
  TjHandle tj(tjInitCompress(), tjDestroy);
  if (!tj) throw std::runtime_error("picture: no JPEG encoder");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A quality outside 1..100 would be refused by the encoder: hold it to the range.
  const int q = std::clamp(quality, 1, 100);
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
  if (format == "png") return DecodePng(encoded, width, height);
  if (format == "jpeg") return DecodeJpeg(encoded, width, height);
  throw std::runtime_error("picture: unknown texture format");
}

std::vector<uint8_t> TextureToJpeg(const engine::res::Texture2D& texture, int quality) {
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = DecodeTextureRgb(texture.format, texture.encoded, &w, &h);
  return EncodeJpeg(rgb, w, h, quality);
}

}  // namespace bridges
